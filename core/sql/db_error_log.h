#pragma once
// DBErr.log: one line per database error, in the data folder, or in the program's
// private temporary folder when the data folder cannot be written.

#include <QString>

class QDateTime;

namespace zeter {

// Appends the line for an error (class name and message); file errors are ignored.
void log_connection_error(const QString& class_name, const QString& message);

// The same for threads other than the user interface's: the data folder and the program
// name are given instead of read from the program's state.
void log_error_to(const QString& data_folder, const QString& program, const QString& class_name,
                  const QString& message);

// The line for an error at a time, without the line break.
QString db_error_line(const QString& class_name, const QString& message, const QDateTime& when);
QString db_error_line(const QString& class_name, const QString& message, const QDateTime& when,
                      const QString& program);

// Where the line goes when the data folder cannot be written.
QString db_error_fallback_path();

}  // namespace zeter
