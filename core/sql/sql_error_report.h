#pragma once
// Reports of SQL errors to the user, and the error report to the maker.

#include <QString>

namespace zeter {

// Shows an SQL error: the message and the statement.
void show_sql_error(const QString& title, const QString& sql, const QString& message, const QString& extra);

// Sends an error report in the background when the settings ask for it.
void start_error_report(const QString& text);

}  // namespace zeter
