/*
 * Decides whether a table name carries an Oracle schema prefix. qualified_table_name leaves names
 * alone off Oracle, strips the prefix when the login is itself the selected company's schema, and
 * otherwise adds one where the name has no dot.
 */
#include "core/paths/oracle_names.h"

#include "core/state/company_state.h"
#include "core/state/table_definitions.h"

namespace zeter {

namespace {
bool on_oracle() {
    const TDatoteke* defs = table_definitions();
    // Table definitions not yet set count as not Oracle.
    return defs && defs->driver == u'O';
}
}  // namespace

QString oracle_schema(int company) {
    if (!on_oracle())
        return {};
    const int n = company == 0 ? current_company().izbrano_podjetje : company;
    return n == 1 ? QStringLiteral("MERKO") : QStringLiteral("MERKO") + QString::number(n);
}

bool connected_as_schema_owner() {
    if (!on_oracle())
        return true;
    return current_company().user.toUpper() == oracle_schema(0);
}

QString qualified_table_name(const QString& table, int company) {
    if (!on_oracle())
        return table;
    if (connected_as_schema_owner())
        return strip_schema(table);
    if (!table.contains(u'.'))
        return oracle_schema(company) + u'.' + table;
    return table;
}

QString strip_schema(const QString& name) {
    const qsizetype dot = name.indexOf(u'.');
    // Without a dot the index is -1, so mid(0) keeps the whole name.
    return name.mid(dot + 1).trimmed();
}

}  // namespace zeter
