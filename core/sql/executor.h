#pragma once
// The one executor of data-changing SQL: transaction choice, waits on lock conflicts,
// reconnect of the main connection, DBErr.log, the monitor and the trace.

#include "core/db/dataset.h"

#include <QString>

#include <vector>

namespace zeter::db {
class Query;
}

namespace zeter {

// Retry limits: 0 = a lock conflict is an ordinary error, n > 0 = up to n retries,
// negative = until success or the user cancels.
void execute_sql(const QString& statement, bool show_errors = true, const QString& connection_name = {},
                 int retry_limit = 0);
void execute_sql_keep_semicolon(const QString& statement, bool show_errors = true,
                                const QString& connection_name = {}, int retry_limit = 0);
// The executor itself; error_text is empty after success.
void execute_sql_ex(const QString& statement, bool show_errors, const QString& connection_name,
                    bool remove_semicolon_on_oracle, int retry_limit, QString* error_text);

// Closes (when no cursor is open) and reopens main_connection after a lost link. An
// explicit transaction open on it is lost: its statements and its commit fail.
void reconnect_main_connection();

// Message texts by which failures are classified.
bool is_lock_conflict(const QString& message);
bool is_network_loss(const QString& message);
bool is_broken_connection(const QString& message);

// A statement's parameters: all named (":NAME" in the text) or all positional ("?").
struct SqlParam {
    QString name;
    QVariant value;  // invalid = NULL
};
using SqlParams = std::vector<SqlParam>;

struct SqlResult {
    QString error;              // empty after success
    qint64 rows_affected = -1;  // rows inserted, updated or deleted
    std::vector<db::FieldDef> fields;  // of a RETURNING clause or a procedure's output
    db::Row returned;
};

// The executor for a statement with parameters, under the same rules as execute_sql
// (transaction choice, lock-conflict waits, reconnect, DBErr.log, monitor, trace).
// True when it ran; the result holds what it returned.
bool execute_sql_params(const QString& statement, const SqlParams& params, const QString& connection_name = {},
                        bool show_errors = true, int retry_limit = 0, SqlResult* result = nullptr);
// The same, except that a log insert (LOGDAT...) joins the explicit transaction open on the
// connection instead of the parked update transaction: a log of the change that the open
// transaction makes commits or rolls back with it.
bool execute_sql_params_joined(const QString& statement, const SqlParams& params, const QString& connection_name,
                               bool show_errors, int retry_limit, SqlResult* result = nullptr);
// The same through a query the caller keeps: a statement run again with other
// parameters is not prepared again (a live dataset's repeated writes).
bool execute_sql_params(db::Query& statement, const QString& sql, const SqlParams& params,
                        const QString& connection_name, bool show_errors, int retry_limit, SqlResult* result);

}  // namespace zeter
