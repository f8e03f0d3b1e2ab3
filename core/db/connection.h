#pragma once
// A named database connection: its definition (driver and "KEY=value" parameters, as
// the connection rules fill them), the attachment, and two transactions it owns: the
// default one and the update one that data-changing statements use.

#include <QString>
#include <QStringList>

#include <memory>
#include <set>

namespace Firebird {
class IAttachment;
}

namespace zeter::db {

class Connection;
class Transaction;
class Dataset;

// Shuts the in-process database engine down; the program's end calls it once.
void shutdown_engine();

// The client library shuts every attachment down by itself on SIGINT and SIGTERM, under
// the program's feet and while it is still running. A program that handles those
// signals itself and closes its databases on its own path calls this once: the
// library's shutdown for a signal is then refused. False when the library refused it.
bool keep_engine_on_signals();

// Told when a connection is closed or destroyed while its explicit transaction is open:
// the transaction has been rolled back. The layer that opens explicit transactions
// installs it to report the loss.
enum class ExplicitLoss { Closed, Destroyed };
using ExplicitLossHandler = void (*)(Connection& connection, ExplicitLoss kind, const QString& text);
void set_explicit_loss_handler(ExplicitLossHandler handler);

struct ConnectionDefinition {
    QString driver_name;   // "FB", "ORA", "STANDARD"
    QStringList params;    // "DATABASE=...", "USER_NAME=...", in definition order

    // Options of the connection.
    bool fetch_on_demand = true;
    bool empty_string_is_null = false;
    bool lock_wait = true;
    bool login_prompt = false;
    bool case_insensitive_sort = true;

    QString param(const QString& key) const;  // case-insensitive key; empty when absent
    void set_param(const QString& key, const QString& value);
    bool has_param(const QString& key) const;
    void clear() { *this = ConnectionDefinition{}; }
};

// How long an attach to a server, or to its services manager, waits for the server to
// answer, in seconds (0: the client library's own limit). Set once at the start.
void set_connect_timeout(int seconds);
int connect_timeout();

// How long an embedded open waits for a database's lock table that a killed process left
// unusable (the engine's lock manager error) before it gives up with that error.
inline constexpr int kLockTableWaitMs = 15000;

class Connection {
public:
    // A connection with a name is registered in the connection manager under that name;
    // a name another connection holds is refused and open() then fails.
    explicit Connection(const QString& name = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const QString& name() const { return name_; }
    void set_name(const QString& name);

    ConnectionDefinition& definition() { return def_; }
    const ConnectionDefinition& definition() const { return def_; }

    // Attaches (or creates with "OpenMode=Create"). Throws DbException.
    void open();
    // Ends the statements' transactions (committed, errors ignored), rolls back an open
    // explicit transaction (which is then lost, see Transaction), and detaches. Never throws.
    void close();
    bool connected() const { return handle_ != 0; }

    // Drops the attached database. Throws DbException.
    void drop_database();

    // The default transaction, or the explicit one while it is open.
    Transaction* transaction() const { return in_explicit_ ? explicit_.get() : transaction_.get(); }
    // Explicit transaction: begin starts it (a failure to start leaves it lost, so the
    // statements that follow fail); end commits or rolls it back and throws DbException
    // when that fails or the transaction was lost. Cursors of the default transaction are
    // not part of it.
    void begin_explicit();
    void end_explicit(bool commit);
    bool in_explicit() const { return in_explicit_; }
    // Whether the name was free when the connection took it.
    bool registered() const { return registered_; }
    void set_registered(bool on) { registered_ = on; }
    Transaction* update_transaction() const { return update_transaction_; }
    void set_update_transaction(Transaction* t) { update_transaction_ = t; }
    Transaction* own_update_transaction() const { return own_update_.get(); }

    int sql_dialect() const { return dialect_; }
    // True when the path has no server part: the file is opened in-process.
    bool embedded() const { return embedded_; }

    // Datasets that currently hold an open cursor on this connection.
    int open_dataset_count() const { return static_cast<int>(open_datasets_.size()); }
    void dataset_opened(Dataset* d) { open_datasets_.insert(d); }
    void dataset_closed(Dataset* d) { open_datasets_.erase(d); }

    // Differs for every attachment the process makes (0 when closed): prepared
    // statements belong to one attachment.
    unsigned long long attachment_serial() const { return connected() ? serial_ : 0; }

    // The attachment of the client's object interface (none when closed).
    Firebird::IAttachment* attachment() const { return attachment_; }
    // isc_db_handle of the same attachment, for the calls of the old interface (0 when closed).
    unsigned int native_handle() const { return handle_; }
    unsigned int* native_handle_ptr() { return &handle_; }

    // Whether a database path names a server ("host:path", "host/port:path", "\\host\...").
    static bool path_has_server(const QString& path);

private:
    QString name_;
    ConnectionDefinition def_;
    Firebird::IAttachment* attachment_ = nullptr;
    unsigned int handle_ = 0;
    int dialect_ = 3;
    bool embedded_ = true;
    std::unique_ptr<Transaction> transaction_;
    std::unique_ptr<Transaction> own_update_;
    std::unique_ptr<Transaction> explicit_;
    Transaction* update_transaction_ = nullptr;
    bool in_explicit_ = false;
    unsigned long long serial_ = 0;
    bool registered_ = false;
    void roll_back_explicit(ExplicitLoss kind);
    void attach(const QByteArray& file, const char* dpb, unsigned dpb_size, bool create);
    std::set<Dataset*> open_datasets_;
};

}  // namespace zeter::db
