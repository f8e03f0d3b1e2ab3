#pragma once
// The statement trace: SqlScript.txt in the current folder, passwords masked.

#include <QString>

namespace zeter {

// Appends one line to SqlScript.txt; inserts into LOGDAT are not traced; file errors
// are ignored.
void trace_sql(const QString& text, const QString& connection_name);

// The line trace_sql writes for a statement at a time (without the line break).
QString trace_line(const QString& text, const QString& connection_name, const QDateTime& when);

}  // namespace zeter
