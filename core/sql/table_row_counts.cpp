/*
 * Counts the rows of a database's user tables with one query per table. The names are read to the
 * end first, then counted over the same connection; a DbException at any step gives up the whole
 * result, so a partial map is not returned.
 */
#include "core/sql/table_row_counts.h"

#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/sql/identifiers.h"

#include <QStringList>

namespace zeter {

namespace {

// A name of the catalogue as SQL: plain when it is a plain identifier (dialect 1 knows no
// other), else delimited.
QString delimited(QString name) {
    if (is_sql_identifier(name)) return name;
    // A quote inside the name is doubled: A"B becomes "A""B".
    return u'"' + name.replace(u'"', QLatin1String("\"\"")) + u'"';
}

}  // namespace

std::optional<QMap<QString, qint64>> user_table_row_counts(db::Connection& c, QString* error) {
    try {
        c.open();
        QStringList tables;
        {
            db::Query q;
            q.set_connection(&c);
            // A null system flag counts as a user table; views carry a RDB$VIEW_BLR and stay out.
            q.set_sql(QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$RELATIONS "
                                     "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null "
                                     "order by RDB$RELATION_NAME"));
            q.open();
            for (q.first(); !q.eof(); q.next()) tables << q.value(0).toString();
        }
        QMap<QString, qint64> counts;
        for (const QString& t : tables) {
            db::Query q;
            q.set_connection(&c);
            q.set_sql(QStringLiteral("select count(*) from ") + delimited(t));
            q.open();
            // count(*) without grouping yields exactly one row, so no eof test is needed.
            counts.insert(t, q.value(0).toLongLong());
        }
        c.close();
        return counts;
    } catch (const db::DbException& e) {
        if (error) *error = e.message();
        return std::nullopt;
    }
}

}  // namespace zeter
