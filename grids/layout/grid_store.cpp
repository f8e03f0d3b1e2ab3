/*
 * Reads and writes the grid layouts kept in the database: the table GRID over the default
 * connection and CXGRID over the shared one. Each has a cache for the whole process, filled on
 * first use and again when the connection, its attachment or the program name changes, or after
 * reload_grid_cache. Writers build their statements first and run them in one transaction; they
 * must ask for the reload themselves, since run_in_transaction leaves the caches alone. The
 * caches, the table definitions and the notice flag are statics used without a lock, so calls must
 * not overlap from several threads.
 */
#include "grids/layout/grid_store.h"

#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/connection_manager.h"
#include "core/db/query.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/system/workstation.h"
#include "core/ui/messages.h"
#include "schema/create_tables.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace zeter::grids {

namespace {

// An empty name means the default connection. A connection that is found but closed also gives
// null, so callers need only one test.
db::Connection* open_connection(const QString& name) {
    db::Connection* c = db::find_connection(name.isEmpty() ? default_connection_name() : name);
    return c && c->connected() ? c : nullptr;
}

// A cache is valid for one attachment of its connection and until a write asks again.
template <typename Row>
struct Cache {
    std::vector<Row> rows;
    const db::Connection* connection = nullptr;
    unsigned long long serial = 0;
    QString program;
    bool loaded = false;

    // The serial tells a reconnect: the connection object may be the same while its attachment is
    // new, and then the rows are read again. The program name is compared because the rows were
    // selected for that program alone.
    bool fresh(const db::Connection* c) const {
        return loaded && c == connection && c->attachment_serial() == serial && program == grid_program_name();
    }
    // To be called only after the rows are filled, so that a failed query does not mark the cache
    // as valid.
    void mark(const db::Connection* c) {
        connection = c;
        serial = c->attachment_serial();
        program = grid_program_name();
        loaded = true;
    }
};

Cache<GridRow>& cache1() {
    static Cache<GridRow> c;
    return c;
}
Cache<CxGridRow>& cache4() {
    static Cache<CxGridRow> c;
    return c;
}

int ci(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive); }

// The program's rows of a table; none when the query fails (an absent table is empty).
std::optional<std::vector<db::Row>> program_rows(const QString& table, const QString& columns,
                                                 const QString& connection_name) {
    std::vector<db::Row> out;
    // A missing table gives an empty list, which the caches keep as a valid result. A failed query
    // gives nullopt, which is not kept, so the next call tries again.
    if (!table_exists(table, connection_name))
        return out;
    std::unique_ptr<db::Query> q;
    // Table and column names cannot be bound as parameters, so they are put into the text from
    // literals in the callers below; the program name is bound.
    if (!odpri_q_param(QStringLiteral("SELECT %1 FROM %2 WHERE IME_PROGRAMA = :PROGRAM").arg(columns, table), q,
                       {QStringLiteral("PROGRAM"), grid_program_name()}, connection_name))
        return std::nullopt;
    q->record_count();
    out = q->rows();
    return out;
}

}  // namespace

TDatoteke& grid_table_definitions() {
    // Built once, on the first call. Callers get a reference to this one object, and
    // ensure_grid_table changes its connection and program names.
    static TDatoteke defs = [] {
        TDatoteke d;
        // One row holds one column of a layout, so the key needs the slot and column numbers
        // beside the program and the form-grid name.
        d.dodaj(QStringLiteral("GRID"), false,
                {QStringLiteral("IME_PROGRAMA:V20"), QStringLiteral("FORMGRID:V250"), QStringLiteral("ST_GRIDA:I"),
                 QStringLiteral("ST_STOLPCA:I"), QStringLiteral("VREDNOST:V500")},
                {QStringLiteral("IME_PROGRAMA,FORMGRID,ST_GRIDA,ST_STOLPCA")});
        // Here one row holds a whole layout, in GDATA and CDATA. The station is part of the second
        // key, so layouts are told apart by station as well as by slot.
        d.dodaj(QStringLiteral("CXGRID"), false,
                {QStringLiteral("ID_GRID:A"), QStringLiteral("IME_PROGRAMA:V20"), QStringLiteral("FORMGRID:V250"),
                 QStringLiteral("ST_GRIDA:I"), QStringLiteral("OPIS:V100"), QStringLiteral("POSTAJA:V20"),
                 QStringLiteral("FORSIRAJ:I"), QStringLiteral("GDATA:L"), QStringLiteral("CDATA:M")},
                {QStringLiteral("ID_GRID"), QStringLiteral("IME_PROGRAMA,FORMGRID,POSTAJA,ST_GRIDA")});
        // The lists from here to the keys are shared by the rule tables and the extra-column
        // tables; a change in the owners, stamps or head reaches four definitions at once.
        const QStringList owners{QStringLiteral("LASTNIK_POSTAJA:V20"), QStringLiteral("LASTNIK_UPORABNIK:V20"),
                                 QStringLiteral("LASTNIK_ID_UPORABNIK:I")};
        const QStringList stamps{QStringLiteral("SPR_UPORABNIK:V20"), QStringLiteral("SPR_ID_UPORABNIK:I"),
                                 QStringLiteral("SPR_KDAJ:T"), QStringLiteral("SPR_POSTAJA:V20")};
        const QStringList head{QStringLiteral("SIFRA:I"), QStringLiteral("IME_PROGRAMA:V20"), QStringLiteral("FORM:V40"),
                               QStringLiteral("GRID:V40")};
        const QStringList rule = head + owners +
                                 QStringList{QStringLiteral("NAZIV:V100"), QStringLiteral("POLJE_1:V60"),
                                             QStringLiteral("OPERATOR_1:V20"), QStringLiteral("POLJE_2:V100"),
                                             QStringLiteral("FORMULA_1:M"), QStringLiteral("FORMULA_2:M"),
                                             QStringLiteral("OPERATOR_2:V10"), QStringLiteral("POLJE_3:V60"),
                                             QStringLiteral("OPERATOR_3:V20"), QStringLiteral("POLJE_4:V100"),
                                             QStringLiteral("FORMULA_3:M"), QStringLiteral("FORMULA_4:M"),
                                             QStringLiteral("POLJE_POBARVAJ:V60"), QStringLiteral("BARVA_TEKSTA:I"),
                                             QStringLiteral("BARVA_PODLAGE:I"), QStringLiteral("OPIS:V100")} +
                                 stamps;
        const QStringList extra = head + owners +
                                  QStringList{QStringLiteral("NAZIV:V100"), QStringLiteral("SQL:M"),
                                              QStringLiteral("ST_DECIMALK:I"), QStringLiteral("NEAKTIVEN:I")} +
                                  stamps;
        const QStringList keys{QStringLiteral("SIFRA"), QStringLiteral("IME_PROGRAMA,FORM,GRID")};
        d.dodaj(QStringLiteral("BARVANJE_GRIDA"), false, rule, keys);
        d.dodaj(QStringLiteral("CXBARVANJE_GRIDA"), false, rule, keys);
        d.dodaj(QStringLiteral("DODATNA_POLJA_NA_GRIDU"), false, extra, keys);
        d.dodaj(QStringLiteral("CXDODATNA_POLJA_NA_GRIDU"), false, extra, keys);
        // The shared head does not fit this table, because IME_PROGRAMA is V10 here and V20 there;
        // only the keys are shared.
        d.dodaj(QStringLiteral("IZPISI_TABEL"), false,
                {QStringLiteral("SIFRA:I"), QStringLiteral("NAZIV:V80"), QStringLiteral("NASLOV_IZPISA:V80"),
                 QStringLiteral("IME_PROGRAMA:V10"), QStringLiteral("FORM:V40"), QStringLiteral("GRID:V40"),
                 QStringLiteral("LASTNIK_UPORABNIK:V20"), QStringLiteral("LASTNIK_ID_UPORABNIK:I"),
                 QStringLiteral("LASTNIK_POSTAJA:V20"), QStringLiteral("SPR_UPORABNIK:V20"),
                 QStringLiteral("SPR_ID_UPORABNIK:I"), QStringLiteral("SPR_KDAJ:T"), QStringLiteral("SPR_POSTAJA:V20"),
                 QStringLiteral("OPIS:M")},
                keys);
        d.dodaj(QStringLiteral("IZPISI_TABEL_STOLPCI"), false,
                {QStringLiteral("SIFRA:I"), QStringLiteral("ZS:I"), QStringLiteral("IME_POLJA:V50"),
                 QStringLiteral("OPIS_STOLPCA:V50"), QStringLiteral("SIRINA:I"), QStringLiteral("DECIMALK:I"),
                 QStringLiteral("SESTEVEK:I"), QStringLiteral("VMESNA_VSOTA:I"), QStringLiteral("UREJENOST:I"),
                 QStringLiteral("IZBIRA_OBMOCJA:I"), QStringLiteral("SIFRANT:V40"), QStringLiteral("VRSTICA:I"),
                 QStringLiteral("IZBIRA_DATUMA:I"), QStringLiteral("IZB_OBM_PRIVZETO_OD:V80"),
                 QStringLiteral("IZB_OBM_PRIVZETO_DO:V80")},
                {QStringLiteral("SIFRA,ZS")});
        return d;
    }();
    return defs;
}

QString grid_program_name() {
    const TDatoteke* defs = table_definitions();
    return defs ? defs->ime_programa : QString();
}

QString grid_connection_name() {
    db::Connection* c = open_connection({});
    return c ? c->name() : QString();
}

// Test the result for empty before passing it on: open_connection takes an empty name as the
// default connection, which need not be the shared one.
QString cx_connection_name() {
    db::Connection* c = shared_connection();
    return c && c->connected() ? c->name() : QString();
}

bool ensure_grid_table(const QString& table, const QString& connection_name) {
    if (table_exists(table, connection_name))
        return true;
    TDatoteke& defs = grid_table_definitions();
    // The definitions still hold the values of an earlier call, so both names are set again before
    // each creation.
    defs.ime_baze = connection_name;
    defs.ime_programa = grid_program_name();
    const KreirajVseResult r = kreiraj_vse(defs, table, false, connection_name);
    // The table is looked up again after the creation, so true means that it is really there. On
    // failure the user is told here and the caller need not show this message again.
    if (r.ok() && table_exists(table, connection_name))
        return true;
    show_error(QStringLiteral("Tabele %1 ne morem narediti.").arg(table));
    return false;
}

const std::vector<GridRow>* grid_cache() {
    db::Connection* c = open_connection({});
    if (!c)
        return nullptr;
    // The pointer returned below leads into this static cache. A later refill replaces the rows,
    // so do not keep it across a reload or a reconnect.
    Cache<GridRow>& cache = cache1();
    if (cache.fresh(c))
        return &cache.rows;
    // The order of these columns is the order of r[0] to r[3] below; change both together.
    const auto rows = program_rows(QStringLiteral("GRID"), QStringLiteral("FORMGRID, ST_GRIDA, ST_STOLPCA, VREDNOST"),
                                   c->name());
    if (!rows)
        return nullptr;
    cache.rows.clear();
    for (const db::Row& r : *rows)
        cache.rows.push_back({r[0].toString().trimmed(), r[1].toInt(), r[2].toInt(), r[3].toString()});
    // Within a key and slot the name row, column -1, comes before columns 0, 1, 2.
    // TVKGrid::slot_columns takes the rows as they come and would mix up the columns without this
    // order.
    std::stable_sort(cache.rows.begin(), cache.rows.end(), [](const GridRow& a, const GridRow& b) {
        if (const int d = ci(a.formgrid, b.formgrid))
            return d < 0;
        if (a.slot != b.slot)
            return a.slot < b.slot;
        return a.column < b.column;
    });
    cache.mark(c);
    return &cache.rows;
}

const std::vector<CxGridRow>* cx_cache() {
    db::Connection* c = shared_connection();
    if (!c || !c->connected())
        return nullptr;
    Cache<CxGridRow>& cache = cache4();
    if (cache.fresh(c))
        return &cache.rows;
    // The eight columns are read below as r[0] to r[7]. GDATA is kept as bytes, while CDATA is
    // read as text and turned into UTF-8 bytes.
    const auto rows = program_rows(
        QStringLiteral("CXGRID"),
        QStringLiteral("ID_GRID, FORMGRID, ST_GRIDA, OPIS, POSTAJA, FORSIRAJ, GDATA, CDATA"), c->name());
    if (!rows)
        return nullptr;
    cache.rows.clear();
    for (const db::Row& r : *rows)
        cache.rows.push_back({r[0].toInt(), r[1].toString().trimmed(), r[2].toInt(), r[3].toString().trimmed(),
                              r[4].toString().trimmed(), r[5].toInt(), r[6].toByteArray(),
                              r[7].toString().toUtf8()});
    // Rows with the same key, station and slot are ordered by ID_GRID, so duplicates come in a
    // fixed order: ids 12 and 7 give 7, then 12.
    std::stable_sort(cache.rows.begin(), cache.rows.end(), [](const CxGridRow& a, const CxGridRow& b) {
        if (const int d = ci(a.formgrid, b.formgrid))
            return d < 0;
        if (const int d = ci(a.station, b.station))
            return d < 0;
        if (a.slot != b.slot)
            return a.slot < b.slot;
        return a.id < b.id;
    });
    cache.mark(c);
    return &cache.rows;
}

void reload_grid_cache(int number) {
    // Nothing is read here; the cleared mark makes the next grid_cache or cx_cache call query
    // again. Number 0 clears both caches, 1 the GRID cache, 4 and 5 the CXGRID cache, and other
    // numbers do nothing.
    if (number == 0 || number == 1)
        cache1().loaded = false;
    if (number == 0 || number == 4 || number == 5)
        cache4().loaded = false;
}

bool run_in_transaction(const QString& connection_name, const std::vector<GridStatement>& statements) {
    db::Connection* c = open_connection(connection_name);
    if (!c)
        return false;
    // All statements share one transaction, because a slot's delete must not remain without the
    // inserts that follow it. The first failure rolls back and skips the rest.
    start_transaction(c);
    for (const GridStatement& s : statements) {
        SqlResult result;
        if (!execute_sql_params(s.sql, s.params, c->name(), true, 0, &result)) {
            rollback_transaction(c);
            return false;
        }
    }
    // The commit may fail as well, so its result is the answer: only true means that the rows are
    // stored.
    return commit_transaction(c);
}

std::vector<GridStatement> grid_slot_statements(const QString& program, const QString& layout_key,
                                                const QString& base_key, int slot, const QString& name,
                                                const QStringList& values) {
    // Only the list is built here; the caller runs it. Three values give five statements: the
    // delete, the name and columns 0, 1 and 2. The order matters, since a delete run later would
    // remove the new rows.
    std::vector<GridStatement> statements;
    // The whole slot is deleted and not just overwritten: when ten columns are replaced by three,
    // the old columns 3 to 9 would otherwise stay in the layout. With a base key given, the slot
    // is also removed there and then exists only under the layout key.
    if (base_key.isEmpty())
        statements.push_back({QStringLiteral("DELETE FROM GRID WHERE IME_PROGRAMA = ? AND ST_GRIDA = ? AND FORMGRID = ?"),
                              {{{}, program}, {{}, slot}, {{}, layout_key}}});
    else
        statements.push_back({QStringLiteral("DELETE FROM GRID WHERE IME_PROGRAMA = ? AND ST_GRIDA = ? AND "
                                             "(FORMGRID = ? OR FORMGRID = ?)"),
                              {{{}, program}, {{}, slot}, {{}, layout_key}, {{}, base_key}}});
    const QString insert = QStringLiteral(
        "INSERT INTO GRID (IME_PROGRAMA, ST_GRIDA, ST_STOLPCA, FORMGRID, VREDNOST) VALUES (?, ?, ?, ?, ?)");
    // The name goes into column -1, where ReadSlotNames looks for it. The parameters are bound by
    // position, so they must follow the column list of the insert.
    statements.push_back({insert, {{{}, program}, {{}, slot}, {{}, -1}, {{}, layout_key}, {{}, name}}});
    for (int i = 0; i < static_cast<int>(values.size()); ++i)
        statements.push_back({insert, {{{}, program}, {{}, slot}, {{}, i}, {{}, layout_key}, {{}, values.at(i)}}});
    return statements;
}

// ID_GRID is not listed, so the database has to supply it. Nothing is deleted here: a caller that
// replaces a layout must remove the old row itself.
GridStatement cx_layout_insert(const CxLayoutRow& row) {
    return {QStringLiteral("INSERT INTO CXGRID (IME_PROGRAMA, ST_GRIDA, FORMGRID, OPIS, POSTAJA, FORSIRAJ, GDATA, "
                           "CDATA) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {{{}, row.program},
             {{}, row.slot},
             {{}, row.layout_key},
             {{}, row.name},
             {{}, row.station},
             {{}, row.forced ? 1 : 0},
             {{}, row.gdata},
             {{}, row.cdata}}};
}

// User and station are cut to the V20 width of SPR_UPORABNIK and SPR_POSTAJA. The time comes from
// this computer's clock, not from the database server.
ChangeStamp current_change_stamp() {
    return {current_company().user.left(20), current_company().user_id, QDateTime::currentDateTime(),
            station_name().left(20)};
}

}  // namespace zeter::grids

namespace zeter::grids {
QString cannot_store_text() {
    return QStringLiteral("Nastavitve ni mogoče shraniti: povezava z bazo podatkov ni odprta.");
}

QString cannot_auto_save_text() {
    return QStringLiteral("Spremenjene nastavitve preglednice ni mogoče samodejno shraniti: povezava z bazo podatkov "
                          "ni odprta.");
}

namespace {
// One flag for the whole process, so the notice is counted over all grids together and not for
// each grid.
bool& auto_save_told() {
    static bool told = false;
    return told;
}
}  // namespace

// exchange sets the flag and returns its old value: the first call gives true, later ones false
// until reset_auto_save_notice. Asking already uses up the notice, so call it only when the text
// will be shown.
bool take_auto_save_notice() { return !std::exchange(auto_save_told(), true); }

void reset_auto_save_notice() { auto_save_told() = false; }
}  // namespace zeter::grids
