#pragma once
// A Firebird transaction, read committed (snapshot when asked), on one connection. Statements outside an
// explicitly started transaction run in auto-commit mode: the transaction is started
// for them and committed when the statement (or the last open cursor) is done. A
// read-only transaction (reports, browses) is refused every change by the server.

#include <QString>

namespace Firebird {
class ITransaction;
}

namespace zeter::db {

class Connection;

class Transaction {
public:
    explicit Transaction(Connection* connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Connection* connection() const { return connection_; }

    // Read-only read committed (Firebird's isc_tpb_read); takes effect at the next start.
    void set_read_only(bool on) { read_only_ = on; }
    bool read_only() const { return read_only_; }
    // Snapshot (concurrency) instead of read committed; takes effect at the next start.
    void set_snapshot(bool on) { snapshot_ = on; }
    bool snapshot() const { return snapshot_; }

    void start();     // throws DbException
    void commit();    // throws; the transaction is ended even when the commit fails
    void rollback();  // throws
    void commit_retaining();
    bool active() const { return transaction_ != nullptr; }
    // Forgets the transaction without talking to the server (the attachment is gone, or a
    // statement ended it).
    void abandon() {
        transaction_ = nullptr;
        handle_ = 0;
        auto_users_ = 0;
        auto_started_ = false;
    }

    // An explicit transaction never starts itself for a statement: once it has ended
    // behind its owner's back (a lost link, a closed connection) every statement fails
    // with lost_reason() until the owner ends it, so no later work is committed alone.
    void set_explicit(bool on) { explicit_ = on; lost_reason_.clear(); }
    bool is_explicit() const { return explicit_; }
    void mark_lost(const QString& reason) { lost_reason_ = reason; }
    const QString& lost_reason() const { return lost_reason_; }

    // Auto-commit: a statement calls begin_auto before it runs and end_auto after;
    // only a transaction that begin_auto started is ended there.
    void begin_auto();
    void end_auto(bool success);
    bool auto_started() const { return auto_started_; }

    // The transaction of the client's object interface (none when not active).
    Firebird::ITransaction* client_transaction() const { return transaction_; }
    // Its isc_tr_handle, for the calls of the old interface (0 when not active).
    unsigned int* native_handle_ptr();

private:
    void forget();
    Connection* connection_;
    Firebird::ITransaction* transaction_ = nullptr;
    unsigned int handle_ = 0;  // made when first asked for
    bool auto_started_ = false;
    int auto_users_ = 0;
    bool explicit_ = false;
    bool read_only_ = false;
    bool snapshot_ = false;
    QString lost_reason_;
};

}  // namespace zeter::db
