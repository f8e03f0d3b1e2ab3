#pragma once
// The one executor of data-changing SQL: transaction choice, waits on lock conflicts,
// reconnect of the main connection, DBErr.log, the monitor and the trace.

#include <QString>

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

// Message texts by which failures are classified.
bool is_lock_conflict(const QString& message);
bool is_network_loss(const QString& message);
bool is_broken_connection(const QString& message);

}  // namespace zeter
