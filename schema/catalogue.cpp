/*
 * Answers whether tables, columns, indexes, generators and triggers exist by querying the
 * database's own catalogue. The driver letter in the definitions picks the dialect: 'I' reads the
 * RDB$ system tables, 'O' the ALL_ views of one owner. The single checks run one query per
 * question, while CatalogueSnapshot reads the names once and then answers from sets in memory,
 * with the add_ methods keeping it in step with objects made later. Names are trimmed and put in
 * upper case before they are compared, as both catalogues store unquoted names that way.
 */
#include "schema/catalogue.h"

#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/oracle_names.h"
#include "core/sql/open_helpers.h"
#include "core/state/table_definitions.h"
#include "core/text/sql_literals.h"

#include <functional>

namespace zeter {

namespace {

// A failed query gives false without a message, so callers cannot tell it from a missing object.
bool has_row(const QString& sql, const QString& connection) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = connection;
    o.show_errors = false;
    return odpri_q(sql, q, o) && !q->is_empty();
}

// The owner as a quoted SQL literal, since the ALL_ views also list objects of other schemas.
QString schema_literal() { return sql_quote(oracle_schema(0)); }

// Used for each name looked up in or added to a snapshot, so both sides agree: " kupci " and
// "KUPCI" are the same key.
QString catalogue_name(const QString& name) { return name.trimmed().toUpper(); }

// Every row's first two columns, trimmed; false when the query fails.
bool read_pairs(const QString& sql, const QString& connection,
                const std::function<void(const QString&, const QString&)>& take) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = connection;
    o.show_errors = false;
    // Returns false only for a query that could not be opened; a query without rows is a success
    // that never calls take.
    if (!odpri_q(sql, q, o)) return false;
    const bool two = q->field_count() > 1;
    // Trimming is needed because the RDB$ name columns can come back padded with blanks, which
    // would never match a trimmed name. A query with one column passes an empty second text.
    for (q->first(); !q->eof(); q->next())
        take(q->field(0).as_string().trimmed(), two ? q->field(1).as_string().trimmed() : QString());
    return true;
}

}  // namespace

// An explicit name wins, then the main connection, and the name in the definitions serves only
// while there is no main connection.
QString schema_connection(const TDatoteke& defs, const QString& connection_name) {
    if (!connection_name.isEmpty()) return connection_name;
    if (db::Connection* m = main_connection()) return m->name();
    return defs.ime_baze;
}

bool tabela_obstaja(const TDatoteke& defs, const QString& ime_tabele, const QString& baza) {
    const QString name = sql_quote(ime_tabele.trimmed().toUpper());
    const QString c = schema_connection(defs, baza);
    // RDB$RELATIONS lists views too, so with this driver a view also counts as an existing table;
    // ALL_TABLES holds tables only.
    if (defs.driver == u'I')
        return has_row("SELECT RDB$RELATION_ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME=" + name, c);
    if (defs.driver == u'O')
        return has_row("SELECT TABLE_NAME FROM ALL_TABLES WHERE OWNER=" + schema_literal() + " AND TABLE_NAME=" + name,
                       c);
    return false;
}

bool polje_obstaja(const TDatoteke& defs, const QString& ime_tabele, const QString& ime_polja, const QString& baza) {
    const QString table = sql_quote(ime_tabele.trimmed().toUpper());
    const QString column = sql_quote(ime_polja.trimmed().toUpper());
    const QString c = schema_connection(defs, baza);
    if (defs.driver == u'I')
        return has_row("SELECT RDB$FIELD_ID FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME=" + table +
                           " AND RDB$FIELD_NAME=" + column,
                       c);
    if (defs.driver == u'O')
        return has_row("SELECT COLUMN_NAME FROM ALL_UPDATABLE_COLUMNS WHERE OWNER=" + schema_literal() +
                           " AND TABLE_NAME=" + table + " AND COLUMN_NAME=" + column,
                       c);
    // Unlike the other checks, an unknown driver does not simply give false here: the question
    // goes to the general field test below.
    return f_polje_obstaja(defs, ime_tabele, ime_polja, baza);
}

bool f_polje_obstaja(const TDatoteke& defs, const QString& ime_tabele, const QString& ime_polja, const QString& baza) {
    const QString c = schema_connection(defs, baza);
    // Checked first, so that field_exists is never asked about a table that is not there.
    if (!table_exists(ime_tabele, c)) return false;
    try {
        return field_exists(ime_polja.trimmed(), qualified_table_name(ime_tabele.trimmed().toUpper(), 0), c);
    } catch (...) {
        // An exception from the field test counts as a missing field, so the caller gets a plain
        // answer in every case.
        return false;
    }
}

bool GeneratorObstaja(const TDatoteke& defs, const QString& ImeGen, const QString& Baza) {
    const QString name = sql_quote(ImeGen.trimmed().toUpper());
    const QString c = schema_connection(defs, Baza);
    if (defs.driver == u'I')
        return has_row("SELECT RDB$GENERATOR_ID FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME=" + name, c);
    // Oracle's counterpart of a generator is a sequence, and its view names the owner column
    // SEQUENCE_OWNER instead of OWNER.
    if (defs.driver == u'O')
        return has_row("SELECT SEQUENCE_NAME FROM ALL_SEQUENCES WHERE SEQUENCE_OWNER=" + schema_literal() +
                           " AND SEQUENCE_NAME=" + name,
                       c);
    return false;
}

bool TrigerObstaja(const TDatoteke& defs, const QString& ImeTrig, const QString& Baza) {
    const QString name = sql_quote(ImeTrig.trimmed().toUpper());
    const QString c = schema_connection(defs, Baza);
    if (defs.driver == u'I')
        return has_row("SELECT RDB$TRIGGER_NAME FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME=" + name, c);
    if (defs.driver == u'O')
        return has_row("SELECT TRIGGER_NAME FROM ALL_TRIGGERS WHERE OWNER=" + schema_literal() +
                           " AND TRIGGER_NAME=" + name,
                       c);
    return false;
}

// With stev_ix of 0 or more the index name is the table name followed by the number, so "kupci"
// with 2 looks for KUPCI2, and index_name is ignored. A negative number takes index_name as given.
// The table is part of the condition, so an index of that name on another table does not count.
bool index_obstaja(const TDatoteke& defs, const QString& ime_tabele, int stev_ix, const QString& baza,
                   const QString& index_name) {
    const QString table_upper = ime_tabele.trimmed().toUpper();
    const QString index = (stev_ix >= 0 ? table_upper + QString::number(stev_ix) : index_name.trimmed()).toUpper();
    const QString table = sql_quote(table_upper);
    const QString c = schema_connection(defs, baza);
    if (defs.driver == u'I')
        return has_row("SELECT RDB$INDEX_NAME FROM RDB$INDICES WHERE RDB$RELATION_NAME=" + table +
                           " AND RDB$INDEX_NAME =" + sql_quote(index),
                       c);
    if (defs.driver == u'O')
        return has_row("SELECT INDEX_NAME FROM ALL_INDEXES WHERE OWNER=" + schema_literal() + " AND TABLE_NAME=" +
                           table + " AND INDEX_NAME=" + sql_quote(index),
                       c);
    return false;
}

// Never returns null: an unknown driver or a failed query gives an open dataset without rows, so
// callers can search it without a check. Unlike the snapshot, the list includes the engine's
// system tables, as nothing filters them out.
std::unique_ptr<memdata::MemDataset> beri_seznam_tabel(const TDatoteke& defs, const QString& baza) {
    auto mt = std::make_unique<memdata::MemDataset>();
    mt->add_field(QStringLiteral("IME_TABELE"), db::FieldType::VarChar, 63);
    mt->add_index(QStringLiteral("INDEX0"), QStringLiteral("IME_TABELE"));
    mt->open();
    mt->set_active_index(QStringLiteral("INDEX0"));
    QString sql;
    if (defs.driver == u'I')
        sql = QStringLiteral("SELECT RDB$RELATION_NAME AS IME_TABELE FROM RDB$RELATIONS");
    else if (defs.driver == u'O')
        sql = "SELECT TABLE_NAME AS IME_TABELE FROM ALL_TABLES WHERE OWNER=" + schema_literal();
    if (sql.isEmpty()) return mt;
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = schema_connection(defs, baza);
    o.show_errors = false;
    if (!odpri_q(sql, q, o)) return mt;
    std::vector<db::Row> rows;
    // Trimmed because table_in_list later searches for a trimmed name in this column.
    for (q->first(); !q->eof(); q->next()) rows.push_back({q->field(0).as_string().trimmed()});
    mt->append_rows(std::move(rows));
    // Puts the dataset on its first row again after the append, so a caller can start reading at
    // once.
    mt->first();
    return mt;
}

// Gives a snapshot only for driver 'I' and only when all five queries succeed. The caller must
// handle nullopt, for instance by using the single checks.
std::optional<CatalogueSnapshot> CatalogueSnapshot::read(const TDatoteke& defs, const QString& baza) {
    if (defs.driver != u'I') return std::nullopt;
    const QString c = schema_connection(defs, baza);
    CatalogueSnapshot s;
    // Only the user's objects: the engine's own (several hundred rows even in an empty
    // database) are never made from definitions.
    auto user = [](const QString& select) { return select + QLatin1String(" WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"); };
    // The && chain stops at the first query that fails, leaving the later sets unread.
    const bool ok =
        read_pairs(user(QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS")), c,
                   [&](const QString& t, const QString&) { s.tables_.insert(t); }) &&
        read_pairs(user(QStringLiteral("SELECT RDB$RELATION_NAME, RDB$FIELD_NAME FROM RDB$RELATION_FIELDS")), c,
                   [&](const QString& t, const QString& f) { s.columns_[t].insert(f); }) &&
        read_pairs(user(QStringLiteral("SELECT RDB$RELATION_NAME, RDB$INDEX_NAME FROM RDB$INDICES")), c,
                   [&](const QString& t, const QString& i) { s.indexes_[t].insert(i); }) &&
        read_pairs(user(QStringLiteral("SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS")), c,
                   [&](const QString& g, const QString&) { s.generators_.insert(g); }) &&
        read_pairs(user(QStringLiteral("SELECT RDB$TRIGGER_NAME FROM RDB$TRIGGERS")), c,
                   [&](const QString& t, const QString&) { s.triggers_.insert(t); });
    // A half-filled snapshot is thrown away, because every name missing from it would look like an
    // object that does not exist.
    if (!ok) return std::nullopt;
    return s;
}

bool CatalogueSnapshot::table(const QString& table) const { return tables_.contains(catalogue_name(table)); }

bool CatalogueSnapshot::column(const QString& table, const QString& column) const {
    // constFind leaves the map unchanged for an unknown table, which then simply has no such
    // column.
    const auto it = columns_.constFind(catalogue_name(table));
    return it != columns_.constEnd() && it->contains(catalogue_name(column));
}

bool CatalogueSnapshot::index(const QString& table, const QString& index) const {
    const auto it = indexes_.constFind(catalogue_name(table));
    return it != indexes_.constEnd() && it->contains(catalogue_name(index));
}

bool CatalogueSnapshot::generator(const QString& name) const { return generators_.contains(catalogue_name(name)); }

bool CatalogueSnapshot::trigger(const QString& name) const { return triggers_.contains(catalogue_name(name)); }

// Records the table name alone; column() stays false for the table until add_columns is called as
// well.
void CatalogueSnapshot::add_table(const QString& table) { tables_.insert(catalogue_name(table)); }

void CatalogueSnapshot::add_columns(const QString& table, const std::vector<const trec_polje*>& fields) {
    // operator[] creates the set when the table has none yet and otherwise extends it. It does not
    // touch tables_, so a new table also needs add_table.
    QSet<QString>& columns = columns_[catalogue_name(table)];
    // Each pointer is dereferenced without a check, so the list must not hold null entries. Adding
    // a name twice changes nothing, as the columns form a set.
    for (const trec_polje* f : fields) columns.insert(catalogue_name(f->ime));
}

void CatalogueSnapshot::add_generator(const QString& name) { generators_.insert(catalogue_name(name)); }

void CatalogueSnapshot::add_trigger(const QString& name) { triggers_.insert(catalogue_name(name)); }

// Expects a dataset with the column IME_TABELE, such as beri_seznam_tabel returns. The name is put
// in upper case to match the catalogue's spelling, which saves a query for each table asked about.
bool table_in_list(const QString& name, memdata::MemDataset& list) {
    return list.locate(QStringLiteral("IME_TABELE"), {name.trimmed().toUpper()});
}

}  // namespace zeter
