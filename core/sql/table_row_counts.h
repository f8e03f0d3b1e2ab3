#pragma once
// The rows of every user table of a database: the proof that a rebuilt or copied database
// holds what the one it replaces held.

#include <QMap>
#include <QString>

#include <optional>

namespace zeter {

namespace db {
class Connection;
}

// Table name -> rows, over a connection defined by the caller (opened and closed here);
// nullopt (error says why) when it does not open or a count fails. Names read from the
// catalogue reach SQL only as identifiers.
std::optional<QMap<QString, qint64>> user_table_row_counts(db::Connection& c, QString* error = nullptr);

}  // namespace zeter
