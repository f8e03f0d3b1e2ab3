/*
 * Reads a table's indexes from the Firebird catalogue and opens the whole table sorted by one of
 * them. read_index_definitions folds the catalogue rows into definitions; open_table chooses one,
 * builds the SELECT around it and fetches all rows.
 */
#include "core/sql/table_dataset.h"

#include "core/db/db_error.h"
#include "core/text/sql_literals.h"

#include <QRegularExpression>

namespace zeter {

std::vector<IndexDefinition> read_index_definitions(const QString& connection_name, const QString& table) {
    std::vector<IndexDefinition> out;
    db::Query q;
    q.set_connection_name(connection_name);
    q.set_sql(
        "SELECT I.RDB$INDEX_NAME, I.RDB$UNIQUE_FLAG, I.RDB$INDEX_TYPE, S.RDB$FIELD_NAME, C.RDB$CONSTRAINT_TYPE "
        "FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
        "LEFT JOIN RDB$RELATION_CONSTRAINTS C ON C.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
        "WHERE I.RDB$RELATION_NAME = " +
        sql_quote(table.toUpper()) + " ORDER BY I.RDB$INDEX_NAME, S.RDB$FIELD_POSITION");
    q.open();
    for (; !q.eof(); q.next()) {
        const QString name = q.field(0).as_string().trimmed();
        // The query gives one row per index field, sorted by index and position, so a new name
        // starts a definition: I1/A, I1/B, I2/C become I1 (A, B) and I2 (C).
        if (out.empty() || out.back().name != name) {
            IndexDefinition d;
            d.name = name;
            d.unique = q.field(1).as_integer() == 1;
            d.descending = q.field(2).as_integer() == 1;
            d.primary = q.field(4).as_string().trimmed() == QLatin1String("PRIMARY KEY");
            out.push_back(d);
        }
        out.back().fields << q.field(3).as_string().trimmed();
    }
    return out;
}

void TableDataset::open_table() {
    // The name goes into the SQL unquoted, so only a plain identifier, or two joined by a dot,
    // gets through.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z0-9_$]+(\\.[A-Za-z0-9_$]+)?$"));
    if (!identifier.match(table_name).hasMatch())
        throw db::DbException(QStringLiteral("Neveljavno ime tabele: %1").arg(table_name));
    // Definitions already present are used again; clear them before opening another table with the
    // same object.
    if (indexes.empty()) indexes = read_index_definitions(connection_name(), table_name);
    const IndexDefinition* use = nullptr;
    for (const auto& d : indexes)
        if (d.name.compare(table_name + "0", Qt::CaseInsensitive) == 0) use = &d;
    if (!use && !indexes.empty()) use = &indexes.front();

    QString sql = "SELECT * FROM " + table_name;
    if (!filter.trimmed().isEmpty()) sql += " WHERE " + filter;
    if (use) {
        index_field_names = use->fields.join(';');
        key_fields = index_field_names;
        const QString dir = use->descending ? QStringLiteral(" DESC") : QString();
        // DESC applies to a single field in SQL, so it is repeated: A and B give "A DESC, B DESC".
        sql += " ORDER BY " + use->fields.join(dir + ", ") + dir;
    }
    update_table = table_name;
    set_sql(sql);
    open();
    fetch_all();
}

}  // namespace zeter
