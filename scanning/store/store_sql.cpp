/*
 * Runs the store's SQL and decides which connection and transaction it uses. store_query and
 * store_exec handle single statements and turn database exceptions or failures into a null or
 * false result with a message. StoreReading groups queries under one read-only transaction where
 * it can. StoreTransaction groups changes: it is constructed, given statements through exec and
 * query, and closed with finish(), and the first error stops the later statements. Depending on
 * the constructor, it opens a unit of its own, joins the caller's open transaction, or takes over
 * a thread's connection for a while.
 */
#include "scanning/store/store_sql.h"

#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/sql/db_error_log.h"
#include "core/sql/explicit_transactions.h"
#include "core/state/table_definitions.h"
#include "core/text/win1250.h"
#include "scanning/store/document_store.h"

namespace zeter::scanning {

QString store_connection(const QString& connection_name) {
    if (!connection_name.trimmed().isEmpty()) return connection_name.trimmed();
    // Refreshed on each unnamed call, so an attachments connection opened in the meantime is
    // picked up; the default connection is the last resort.
    refresh_documents_connection_name();
    if (!documents_connection().isEmpty()) return documents_connection();
    return default_connection_name();
}

db::Connection* store_connection_object(const QString& connection_name) {
    return db::find_connection(store_connection(connection_name));
}

QString win1250_text(const QString& text) {
    bool ok = true;
    const QByteArray bytes = to_win1250(text, &ok);
    // Text that fits the code page, such as "Račun", comes back unchanged. Otherwise the round
    // trip replaces it with what the converted bytes can express.
    return ok ? text : from_win1250(bytes);
}

namespace {

// A read query on the connection named (already resolved); in `reading` when given, which
// makes it a SELECT only.
std::unique_ptr<db::Query> open_store_query(const QString& sql, const SqlParams& params, const QString& connection,
                                            db::Transaction* reading, QString* error) {
    auto query = std::make_unique<db::Query>();
    query->set_connection_name(connection);
    if (reading) {
        query->set_transaction(reading);
        query->set_select_only(true);
    }
    query->set_param_create(true);
    query->set_sql(sql);
    // The first parameter decides for the whole list: if it has no name, the values are added in
    // order and later names are ignored. Named and positional parameters must therefore not be
    // mixed.
    bool positional = !params.empty() && params.front().name.isEmpty();
    for (const SqlParam& p : params) {
        if (positional) query->add_param(p.value);
        else query->set_param(p.name, p.value);
    }
    try {
        query->open();
    } catch (const db::DbException& e) {
        if (error) *error = e.message();
        return nullptr;
    }
    return query;
}

}  // namespace

std::unique_ptr<db::Query> store_query(const QString& sql, const SqlParams& params, const QString& connection_name,
                                       QString* error) {
    return open_store_query(sql, params, store_connection(connection_name), nullptr, error);
}

StoreReading::StoreReading(const QString& connection_name) : connection_(store_connection(connection_name)) {
    db::Connection* c = db::find_connection(connection_);
    // Without a connection, or inside an explicit transaction, no transaction of its own is
    // started and query() passes none.
    if (!c || c->in_explicit()) return;
    transaction_ = std::make_unique<db::Transaction>(c);
    transaction_->set_read_only(true);
    try {
        transaction_->start();
    } catch (const db::DbException&) {
        transaction_.reset();  // each query then reads as store_query does, and reports what fails
    }
}

StoreReading::~StoreReading() {
    if (!transaction_) return;
    try {
        // An exception must not leave a destructor, as that would end the program.
        transaction_->commit();
    } catch (const db::DbException&) {
        // Nothing was changed: the transaction is ended whatever the server answered.
    }
}

std::unique_ptr<db::Query> StoreReading::query(const QString& sql, const SqlParams& params, QString* error) {
    // The query keeps a plain pointer to the transaction owned by this object, so it has to be
    // released before the StoreReading goes out of scope.
    return open_store_query(sql, params, connection_, transaction_.get(), error);
}

bool store_exec(const QString& sql, const SqlParams& params, const QString& connection_name, QString* error,
                qint64* rows) {
    SqlResult result;
    const bool ok = execute_sql_params(sql, params, store_connection(connection_name), false, 0, &result);
    // The statement itself stands in for a missing message, because callers recognise a failure by
    // a text that is not empty.
    if (!ok && error) *error = result.error.isEmpty() ? sql : result.error;
    if (rows) *rows = result.rows_affected;
    return ok;
}

StoreTransaction::StoreTransaction(const QString& connection_name)
    : connection_(store_connection(connection_name)), connection_object_(db::find_connection(connection_)) {
    if (!connection_object_) {
        error_ = "Povezava " + connection_ + " ne obstaja.";
        return;
    }
    // Statements fail at once, and finish() is false, when no transaction opens.
    if (!start_unit_transaction(connection_object_, &error_)) return;
    open_ = true;
}

StoreTransaction::StoreTransaction(const QString& connection_name, CallersTransaction)
    : connection_(store_connection(connection_name)), connection_object_(db::find_connection(connection_)),
      callers_(true) {
    // open_ is not set here, so neither the destructor nor finish() ends the transaction; that
    // remains the caller's task.
    if (!connection_object_ || !connection_object_->in_explicit()) error_ = "Povezava " + connection_ + " nima odprte transakcije.";
}

StoreTransaction::StoreTransaction(const QString& connection_name, ThreadsConnection)
    : connection_(store_connection(connection_name)), connection_object_(db::find_connection(connection_)),
      threads_(true) {
    if (!connection_object_ || !connection_object_->connected()) {
        error_ = "Povezava " + connection_ + " ne obstaja.";
        return;
    }
    // The connection's own update transaction is set aside while the explicit one runs, and
    // end_threads puts it back.
    parked_ = connection_object_->update_transaction();
    connection_object_->set_update_transaction(nullptr);
    // Set before begin_explicit, so that the parked transaction is restored even if beginning
    // fails.
    open_ = true;
    try {
        connection_object_->begin_explicit();
    } catch (const db::DbException& e) {
        log_connection_error(db::DbException::class_name(), e.message());
        error_ = e.message();
    }
}

StoreTransaction::~StoreTransaction() {
    // Leaving the scope without finish(), for instance through an early return or an exception,
    // undoes the changes.
    if (!open_) return;
    if (threads_) end_threads(false);
    else rollback_transaction(connection_object_);
}

void StoreTransaction::end_threads(bool commit) {
    // Cleared first so that the destructor does not end the transaction a second time.
    open_ = false;
    try {
        connection_object_->end_explicit(commit);
    } catch (const db::DbException& e) {
        log_connection_error(db::DbException::class_name(), e.message());
        // A failed rollback is only logged, while a failed commit must also reach error_, since
        // finish() asks ok() again afterwards.
        if (commit) {
            commit_failure_ = e.message();
            error_ = e.message().isEmpty() ? QStringLiteral("Potrditev transakcije ni uspela.") : e.message();
        }
    }
    connection_object_->set_update_transaction(parked_);
}

void StoreTransaction::beside(const std::function<void()>& work) {
    if (!threads_ || !open_) {
        work();
        return;
    }
    // The work sees the connection's usual update transaction instead of none. Park removes it
    // again even when the work throws, while the explicit transaction stays open throughout.
    connection_object_->set_update_transaction(parked_);
    struct Park {
        db::Connection* c;
        ~Park() { c->set_update_transaction(nullptr); }
    } park{connection_object_};
    work();
}

bool StoreTransaction::exec(const QString& sql, const SqlParams& params, qint64* rows) {
    // After the first error nothing more is sent, so a caller can issue several statements in a
    // row and test only finish(). A skipped statement leaves *rows untouched.
    if (!ok()) return false;
    QString e;
    if (!store_exec(sql, params, connection_, &e, rows)) {
        error_ = e;
        return false;
    }
    return true;
}

std::unique_ptr<db::Query> StoreTransaction::query(const QString& sql, const SqlParams& params) {
    if (!ok()) return nullptr;
    QString e;
    auto q = store_query(sql, params, connection_, &e);
    if (!q) error_ = e;
    return q;
}

void StoreTransaction::fail(const QString& error) {
    // The first error is kept, as later ones tend to be its consequences. An empty text becomes
    // "Napaka", so that the failure is still recorded.
    if (ok()) error_ = error.isEmpty() ? QStringLiteral("Napaka") : error;
}

bool StoreTransaction::finish() {
    if (callers_) return ok();
    // Also the answer to a second call, even when the first one committed.
    if (!open_) return false;
    if (threads_) {
        end_threads(ok());
        return ok();
    }
    open_ = false;
    if (!ok()) {
        rollback_transaction(connection_object_);
        return false;
    }
    QString e;
    if (!commit_transaction(connection_object_, false, &e)) {
        error_ = e.isEmpty() ? QStringLiteral("Potrditev transakcije ni uspela.") : e;
        return false;
    }
    return true;
}

QString id_list(const QList<int>& ids) {
    QStringList parts;
    for (int id : ids) parts << QString::number(id);
    // 3, 7 and 12 give "3,7,12". An empty list gives an empty text, which is not valid inside IN
    // (), so that case has to be handled before the SQL is built.
    return parts.join(u',');
}

}  // namespace zeter::scanning
