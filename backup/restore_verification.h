#pragma once
// The proof that a restored database holds what its backup held, made before the restored
// copy takes a database's place: the engine printed nothing but its known progress (a
// damaged backup restores with "do not recognize ... -- continuing" and exit status 0), and
// every table has the rows the backup wrote, or the source had.

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace zeter {

namespace db {
class Connection;
}

using TableRows = QMap<QString, qint64>;

// A line of a restore's verbose output (gbak's, or the services') that reports progress.
bool is_restore_progress_line(const QString& line);

// Table -> rows as a verbose backup reports writing them ("writing data for table X",
// "N records written").
TableRows backup_row_counts(const QStringList& lines);
// The same, nullopt when the output does not reach the backup's last step.
std::optional<TableRows> backup_written_rows(const QStringList& lines);
// The same, read from a backup's report file; nullopt when there is none.
std::optional<TableRows> backup_report_rows(const QString& report_file);

// The rows of every user table, over a connection defined by the caller (opened and
// closed here); nullopt (error says why) when it does not open or a count fails.
std::optional<TableRows> database_row_counts(db::Connection& c, QString* error = nullptr);

// Two databases compared: empty when equal, else the first difference naming the table.
QString row_count_difference(const TableRows& before, const TableRows& after);
// A restore compared with the rows its backup wrote: a table the backup wrote no data for
// (a temporary table) must be empty.
QString restored_rows_difference(const TableRows& written, const TableRows& restored);

// Whether an engine of this machine has the database file open: every Firebird engine,
// in-process or server, holds a lock on the file while it is attached. The probe opens
// the file read-only and writes nothing (an attach would rewrite its header page).
bool database_file_held(const QString& path);

// The table whose data the restore was reading when it printed its first line that is not
// progress; empty when there is none (or it came before the data).
QString table_of_first_unknown_line(const QStringList& restore_lines);

// Empty when the restore printed only progress and (expected given) the restored
// database holds those rows; else why not, naming the table.
QString restore_verification_failure(const QStringList& restore_lines, const std::optional<TableRows>& expected,
                                     const QString& database, const QString& user, const QString& password);

}  // namespace zeter
