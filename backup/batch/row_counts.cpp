/*
 * Sets up a connection to one database file by the company's rules, optionally pointed elsewhere,
 * and leaves the counting to the overload that takes a connection.
 */
#include "backup/batch/row_counts.h"

#include "backup/batch/file_connection.h"
#include "core/db/connection.h"
#include "core/db/db_error.h"

namespace zeter {

std::optional<QMap<QString, qint64>> database_row_counts(int company, const QString& file_name,
                                                         const QString& password, QString* error,
                                                         const QString& location) {
    db::Connection c(QStringLiteral("BAZA_STEVEC_") + QString::number(company));
    try {
        define_file_connection(c, company, file_name, password);
        // Must follow the definition by the rules: only the database location is replaced, the
        // login stays.
        if (!location.isEmpty()) c.definition().set_param(QStringLiteral("DATABASE"), location);
    } catch (const db::DbException& e) {
        if (error) *error = e.message();
        return std::nullopt;
    }
    return database_row_counts(c, error);
}

}  // namespace zeter
