/*
 * Rewrites the Char and VarChar values of one table through convert_code_page, row by row, inside
 * a single explicit transaction. The entry point checks the table name, makes sure a transaction
 * is open, runs the row loop and then commits or rolls back. The loop signals failure only by
 * throwing DbException, which the entry point turns into a rollback, a log entry and a message.
 * The connection's update transaction may be swapped out for the run and has to be put back on the
 * way out.
 */
#include "core/lookups/table_code_page.h"

#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/sql/db_error_log.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/identifiers.h"
#include "core/sql/sql_error_report.h"
#include "core/text/code_pages.h"
#include "core/text/sql_literals.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"

#include <vector>

namespace zeter {

namespace {

// Converts every row inside the transaction that is open on the connection; throws
// DbException on any failure.
void convert_rows(db::Connection& c, const QString& table, TSplash& splash) {
    db::Query rows;
    rows.set_connection(&c);
    // RDB$DB_KEY is Firebird's own row address, so rows can be updated even in a table without a
    // primary key. It is column 0, which is why the search for text columns starts at 1.
    rows.set_sql("SELECT RDB$DB_KEY AS ZETER_DB_KEY, T.* FROM " + table + " T");
    rows.open();
    std::vector<int> text_columns;
    for (int i = 1; i < rows.field_count(); ++i) {
        const db::FieldType t = rows.field_def(i).type;
        if (t == db::FieldType::Char || t == db::FieldType::VarChar) text_columns.push_back(i);
    }
    const int total = rows.record_count();
    int done = 0;
    for (rows.first(); !rows.eof(); rows.next()) {
        ++done;
        QStringList assignments;
        std::vector<QString> values;
        for (int col : text_columns) {
            const QVariant v = rows.value(col);
            // Null stays Null; it is not turned into an empty text.
            if (!v.isValid()) continue;
            const QString converted = convert_code_page(v.toString(), 1250);
            if (converted == v.toString()) continue;
            // The parameter number is the count before the value is added, so it equals the
            // value's index. Two changed columns A and B give "A = :V0, B = :V1". A row in which
            // nothing changed gets no UPDATE at all.
            assignments << rows.field_def(col).name + " = :V" + QString::number(values.size());
            values.push_back(converted);
        }
        if (!assignments.isEmpty()) {
            SqlParams params;
            for (std::size_t i = 0; i < values.size(); ++i) params.push_back({"V" + QString::number(i), values[i]});
            params.push_back({QStringLiteral("K"), rows.value(0)});
            SqlResult result;
            if (!execute_sql_params("UPDATE " + table + " SET " + assignments.join(QStringLiteral(", ")) +
                                        " WHERE RDB$DB_KEY = :K",
                                    params, c.name(), false, 0, &result))
                throw db::DbException(result.error);
        }
        // Unchanged rows count too, so the progress ends at the total.
        splash.SetProgress(done, total);
    }
}

}  // namespace

bool convert_table_code_page(const QString& table_in, db::Connection* connection) {
    db::Connection* c = connection ? connection : main_connection();
    const QString table = table_in.trimmed().toUpper();
    // Without a connection the result is false and nothing is shown.
    if (!c) return false;
    if (!is_sql_table_name(table)) {
        show_error("Neveljavno ime tabele: " + table_in);
        return false;
    }
    TSplash splash;
    splash.Init("Sprememba kodne strani za tabelo " + table);

    // The rows change in one explicit transaction: the registry's (opened here or by the
    // caller), else one of our own when no registry serves the connection.
    start_transaction(c);
    // The entry is looked up only after start_transaction, because stevec above 0 is what tells
    // that the registry holds a transaction for this connection.
    const TransactionRegistryEntry* entry = find_transaction_entry(c->name());
    const bool registered = entry && entry->stevec > 0;
    db::Transaction* parked = nullptr;
    bool ok = true;
    QString error;
    try {
        if (!registered) {
            // The update transaction is remembered before it is detached; the code after the try
            // block puts it back whether or not the conversion threw.
            parked = c->update_transaction();
            c->set_update_transaction(nullptr);
            c->begin_explicit();
        }
        convert_rows(*c, table, splash);
    } catch (const db::DbException& e) {
        ok = false;
        error = e.message();
    }
    if (registered) {
        // A failed commit is reported there; a failure inside the caller's transaction
        // leaves that transaction for the caller, whose commit then fails.
        if (ok && !commit_transaction(c)) {
            splash.Done();
            return false;
        }
        if (!ok) rollback_transaction(c);
    } else {
        // A half converted table is worse than none: undo every row.
        try {
            c->end_explicit(ok);
        } catch (const db::DbException& e) {
            // The error that stopped the conversion is kept; an error from ending the transaction
            // is taken only when the rows themselves went through.
            if (ok) error = e.message();
            ok = false;
        }
        // If none was set before, the connection gets its own update transaction.
        c->set_update_transaction(parked ? parked : c->own_update_transaction());
    }
    if (!ok) {
        log_connection_error(db::DbException::class_name(), error);
        splash.Done();
        show_sql_error("Sprememba kodne strani za tabelo " + table, QString(), error, QString());
        return false;
    }
    splash.Done();
    return true;
}

}  // namespace zeter
