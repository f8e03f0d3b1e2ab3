/*
 * Finds or creates a VAT group by its ident and reads the range of an integer column, both through
 * SQL text handed to the query helpers. The group path alternates reading and inserting: code_of
 * searches first, and a new code is derived and inserted only when nothing is found, so a failed
 * insert leads back to the search. Nothing is kept here between calls; the table holds the state.
 */
#include "core/partners/partner_tables.h"

#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/sql/sql_error_report.h"
#include "core/state/table_definitions.h"
#include "core/text/sql_literals.h"

#include <QRegularExpression>

#include <optional>

namespace zeter {

namespace {

// Table and column names cannot be bound as parameters, so they must pass this check before they
// go into the SQL text.
bool is_identifier(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    return re.match(name).hasMatch();
}

// The group's code; none when it is missing. ok is false when the query failed.
std::optional<int> code_of(const QString& ident, bool* ok) {
    std::unique_ptr<db::Query> q;
    *ok = odpri_q(QStringLiteral("SELECT * FROM  PARTNER_SKUPINA_DDV WHERE IDENT = ") + sql_quote(ident), q);
    // An empty result leaves ok true, which is how the caller tells a missing group from a failed
    // query.
    if (!*ok || q->is_empty()) return std::nullopt;
    return static_cast<int>(q->field("SIFRA").as_integer());
}

}  // namespace

int find_or_add_vat_group(const QString& ident, const QString& name, const QString& address, const QString& post,
                          const QString& second_name) {
    if (ident.isEmpty()) return 0;
    const QString insert = QStringLiteral(
        "INSERT INTO PARTNER_SKUPINA_DDV (SIFRA, NAZIV, NAZIV2, NASLOV, POSTA, IDENT) "
        "VALUES (:SIFRA, :NAZIV, :NAZIV2, :NASLOV, :POSTA, :IDENT)");
    QString last_error;
    // Five rounds at most; each searches again, since the row that blocked the insert may be this
    // very ident.
    for (int attempt = 0; attempt < 5; ++attempt) {
        bool ok = false;
        const std::optional<int> existing = code_of(ident, &ok);
        if (!ok) return 0;
        if (existing) return *existing;
        std::unique_ptr<db::Query> max;
        if (!odpri_q(QStringLiteral("SELECT MAX(SIFRA) AS SIFRA FROM PARTNER_SKUPINA_DDV"), max)) return 0;
        // With 41 as the largest code the new one is 42.
        const int code = static_cast<int>(max->field("SIFRA").as_integer()) + 1;
        const SqlParams params{{"SIFRA", code},
                               {"NAZIV", name.left(100)},
                               {"NAZIV2", second_name.left(100)},
                               {"NASLOV", address.left(100)},
                               {"POSTA", post.left(100)},
                               {"IDENT", ident.left(20)}};
        SqlResult result;
        if (execute_sql_params(insert, params, default_connection_name(), false, 0, &result)) return code;
        // Most likely another workstation took the code: look again.
        last_error = result.error;
    }
    show_sql_error(QString(), insert, last_error, QString());
    return 0;
}

bool column_min_max(const QString& table, const QString& column, int& minimum, int& maximum,
                    const QString& database_name, const QString& condition) {
    // Zeroed before the checks, so an early false still leaves defined values.
    minimum = maximum = 0;
    if (!is_identifier(table) || !is_identifier(column)) return false;
    QString where = condition.trimmed();
    if (!where.isEmpty()) {
        if (!where.toUpper().contains(QLatin1String("WHERE"))) where.prepend(QLatin1String("where "));
        where.prepend(u' ');
    }
    std::unique_ptr<db::Query> q;
    // The condition is added after arg(), so a % in it, as in LIKE '%1', is not taken for a
    // placeholder. Both %1 marks take the column.
    if (!odpri_q(QStringLiteral("SELECT COALESCE(MIN(%1), 0) AS MI, COALESCE( MAX(%1), 0) AS MA FROM %2")
                         .arg(column, table) + where,
                 q, database_name))
        return false;
    minimum = static_cast<int>(q->field("MI").as_integer());
    maximum = static_cast<int>(q->field("MA").as_integer());
    return true;
}

}  // namespace zeter
