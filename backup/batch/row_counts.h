#pragma once
// The rows of every user table of a database, to prove that a rebuilt database holds what
// the old one held.

#include "backup/restore_verification.h"

#include <QMap>
#include <QString>

#include <optional>

namespace zeter {

// Table name -> rows, of the company database file (company 0: the data folder's own
// databases) opened the way the company's databases are; nullopt (error says why) when it
// does not open or a count fails.
// password: SYSDBA's, empty the installation's. location: where to open it instead of
// where the connection rules say (the way a backup reaches it), empty: by the rules.
std::optional<QMap<QString, qint64>> database_row_counts(int company, const QString& file_name,
                                                         const QString& password, QString* error = nullptr,
                                                         const QString& location = {});

}  // namespace zeter
