/*
 * Finds the next code by asking the database for the largest one in the range and adding one. The
 * table, field and operator are checked first because they become part of the statement's text,
 * and each failed check shows an error box and returns 0.
 */
#include "webservices/invoicing/next_free_code.h"

#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/sql/conditions.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"
#include "core/ui/messages.h"

#include <memory>

namespace zeter::invoicing {

int next_free_code(const QString& table, int upper_value, int lower_bound, bool /*first_gap*/,
                   const QString& field_in, const QString& connection_name, const QString& condition,
                   const QString& upper_operator) {
    // Names go into the statement as they are: only plain identifiers are looked up.
    if (!is_sql_table_name(table) || !table_exists(table, connection_name)) {
        show_error(QStringLiteral("Napačno ime tabele (%1)! Tabela ne obstaja!").arg(table));
        return 0;
    }
    const QString field = field_in.trimmed().isEmpty() ? QStringLiteral("SIFRA") : field_in.trimmed();
    bool has_field = false;
    try {
        // The form of the name is tested before the lookup, so a malformed one never reaches the
        // database. A lookup that throws counts as a missing field.
        has_field = is_sql_identifier(field) && field_exists(field, table, connection_name);
    } catch (const db::DbException&) {
        has_field = false;
    }
    if (!has_field) {
        show_error(QStringLiteral("V tabeli (%1) ne obstaja polje (%2)!").arg(table, field));
        return 0;
    }
    const QString op = upper_operator.trimmed();
    // An empty operator is accepted only together with a zero upper value, meaning no upper limit.
    if (op != u"<" && op != u"<=" && !(op.isEmpty() && upper_value == 0)) {
        show_error(QStringLiteral("Napačen primerjalni operator (%1)!").arg(upper_operator));
        return 0;
    }

    QString where;
    dodaj_pogoj(u'I', field + QStringLiteral(" >= #"), lower_bound, where);
    if (!op.isEmpty()) dodaj_pogoj(u'I', field + u' ' + op + QStringLiteral(" #"), upper_value, where);
    QString extra = condition;
    if (where.isEmpty()) {
        // The match includes the leading space, so " AND TIP=1" becomes " WHERE TIP=1"; a
        // condition that starts in another way is added unchanged.
        if (extra.left(4).compare(QStringLiteral(" AND"), Qt::CaseInsensitive) == 0)
            extra = QStringLiteral(" WHERE") + extra.mid(4);
        else if (extra.left(3).compare(QStringLiteral(" OR"), Qt::CaseInsensitive) == 0)
            extra = QStringLiteral(" WHERE") + extra.mid(3);
    }
    std::unique_ptr<db::Query> q;
    if (!odpri_q(QStringLiteral("SELECT MAX(") + field + QStringLiteral(") AS SIFRA FROM ") + table + u' ' + where + extra, q,
                 connection_name))
        return 0;
    qint64 m = q->is_empty() ? 0 : q->field(0).as_integer();
    // A maximum of 0 is treated as no code found. With lower_bound 100, m becomes 99 and the
    // result is 100; with lower_bound 0 the result is 1.
    if (m == 0) m = lower_bound >= 1 ? lower_bound - 1 : 0;
    // A negative maximum also starts the codes at 1.
    if (m < 0) m = 0;
    return static_cast<int>(m + 1);
}

}  // namespace zeter::invoicing
