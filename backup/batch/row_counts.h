#pragma once
// The rows of every user table of a database, to prove that a rebuilt database holds what
// the old one held.

#include <QMap>
#include <QString>

#include <optional>

namespace zeter {

namespace db {
class Connection;
}

// Table name -> rows, of the company database file (company 0: the data folder's own
// databases) opened the way the company's databases are; nullopt (error says why) when it
// does not open or a count fails.
// password: SYSDBA's, empty the installation's.
std::optional<QMap<QString, qint64>> database_row_counts(int company, const QString& file_name,
                                                         const QString& password, QString* error = nullptr);

// The same over a connection defined by the caller (opened and closed here).
std::optional<QMap<QString, qint64>> database_row_counts(db::Connection& c, QString* error = nullptr);

// Empty when equal, else the first difference in words.
QString row_count_difference(const QMap<QString, qint64>& before, const QMap<QString, qint64>& after);

}  // namespace zeter
