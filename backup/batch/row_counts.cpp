#include "backup/batch/row_counts.h"

#include "backup/batch/file_connection.h"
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
    return u'"' + name.replace(u'"', QLatin1String("\"\"")) + u'"';
}

}  // namespace

std::optional<QMap<QString, qint64>> database_row_counts(int company, const QString& file_name,
                                                         const QString& password, QString* error) {
    db::Connection c(QStringLiteral("BAZA_STEVEC_") + QString::number(company));
    try {
        define_file_connection(c, company, file_name, password);
    } catch (const db::DbException& e) {
        if (error) *error = e.message();
        return std::nullopt;
    }
    return database_row_counts(c, error);
}

std::optional<QMap<QString, qint64>> database_row_counts(db::Connection& c, QString* error) {
    try {
        c.open();
        QStringList tables;
        {
            db::Query q;
            q.set_connection(&c);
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
            counts.insert(t, q.value(0).toLongLong());
        }
        c.close();
        return counts;
    } catch (const db::DbException& e) {
        if (error) *error = e.message();
        return std::nullopt;
    }
}

QString row_count_difference(const QMap<QString, qint64>& before, const QMap<QString, qint64>& after) {
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key())) return QStringLiteral("Tabela %1 manjka.").arg(it.key());
        if (after.value(it.key()) != it.value())
            return QStringLiteral("Tabela %1: %2 zapisov namesto %3.").arg(it.key()).arg(after.value(it.key())).arg(it.value());
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key())) return QStringLiteral("Tabela %1 je odveč.").arg(it.key());
    return {};
}

}  // namespace zeter
