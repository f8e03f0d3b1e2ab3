#pragma once
// The store's way to the database: every statement and query on the documents
// connection, parameters bound, failures handed back as text (never shown here).

#include "core/sql/executor.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace zeter::db {
class Connection;
class Query;
class Transaction;
}  // namespace zeter::db

namespace zeter::scanning {

// The connection a store statement runs on: the given name, else documents_connection,
// else the default one.
QString store_connection(const QString& connection_name = {});
db::Connection* store_connection_object(const QString& connection_name = {});

// Texts bound into WIN1250 columns: a character the code page lacks becomes "?".
QString win1250_text(const QString& text);

// The ids as the list of an IN condition: "1,2,3".
QString id_list(const QList<int>& ids);

// An open read query, or nullptr with the reason in *error.
std::unique_ptr<db::Query> store_query(const QString& sql, const SqlParams& params = {},
                                       const QString& connection_name = {}, QString* error = nullptr);
// The reads of one command (every listed document's pages) in one read-only transaction:
// the engine writes the database's header page, with forced writes a synchronous disk
// write, as it starts a transaction, so one for the command instead of one per query.
// Inside an explicit transaction of the connection the queries read there, its changes
// seen. The transaction ends with this object.
class StoreReading {
public:
    explicit StoreReading(const QString& connection_name = {});
    ~StoreReading();
    StoreReading(const StoreReading&) = delete;
    StoreReading& operator=(const StoreReading&) = delete;

    // store_query of a SELECT (anything else refused) in the reading's transaction.
    std::unique_ptr<db::Query> query(const QString& sql, const SqlParams& params = {}, QString* error = nullptr);

private:
    QString connection_;
    std::unique_ptr<db::Transaction> transaction_;
};

// Runs one statement; false with the reason in *error. rows: rows it changed.
bool store_exec(const QString& sql, const SqlParams& params = {}, const QString& connection_name = {},
                QString* error = nullptr, qint64* rows = nullptr);

// One unit of work on a connection: statements run inside it; the first failure is kept
// and later steps are skipped; finish() commits, or rolls back after a failure.
class StoreTransaction {
public:
    explicit StoreTransaction(const QString& connection_name = {});
    // Inside the transaction the caller keeps open on the connection (a thread's own
    // connection): nothing is started or committed here, finish() only reports.
    struct CallersTransaction {};
    StoreTransaction(const QString& connection_name, CallersTransaction);
    // On a connection this thread opened for itself (a store thread's): begun and ended
    // here on the connection, outside the UI thread's registry of explicit transactions,
    // with the connection's update transaction parked meanwhile.
    struct ThreadsConnection {};
    StoreTransaction(const QString& connection_name, ThreadsConnection);
    ~StoreTransaction();  // rolls back when finish() was not called
    StoreTransaction(const StoreTransaction&) = delete;
    StoreTransaction& operator=(const StoreTransaction&) = delete;

    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    const QString& connection_name() const { return connection_; }
    bool exec(const QString& sql, const SqlParams& params = {}, qint64* rows = nullptr);
    std::unique_ptr<db::Query> query(const QString& sql, const SqlParams& params = {});
    void fail(const QString& error);
    // Runs work with the activity log's rows outside the transaction: as every explicit
    // transaction writes them, on the parked update transaction, so they outlive a
    // rollback (the executor does it itself for the registry's transactions).
    void beside(const std::function<void()>& work);
    // True when everything committed; else rolled back with the reason in error().
    bool finish();
    // On a thread's connection: the server's text when the commit itself failed (the
    // registry's transactions show it at once; the thread's caller shows it).
    const QString& commit_failure() const { return commit_failure_; }

private:
    QString connection_;
    db::Connection* connection_object_ = nullptr;
    QString error_;
    bool open_ = false;
    bool callers_ = false;
    bool threads_ = false;
    db::Transaction* parked_ = nullptr;
    QString commit_failure_;
    void end_threads(bool commit);
};

}  // namespace zeter::scanning
