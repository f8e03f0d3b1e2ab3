/*
 * Stores the printouts defined for grids: a header row in IZPISI_TABEL and its column rows in
 * IZPISI_TABEL_STOLPCI, tied together by SIFRA. Functions that reach the database first pass
 * ensure_printout_tables, directly or through another function here, and use the connection named
 * by printout_connection. Writes are built as a list of parameterized statements and handed to
 * run_in_transaction as one unit, so a header and its columns change together. Failure comes back
 * as false, 0, a null pointer or nullopt, and callers must check for it. The small field helpers
 * at the top supply the default column widths for create_default_printout.
 */
#include "grids/printouts/printout_store.h"

#include "core/db/dataset.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/sql/open_helpers.h"
#include "core/sql/sql_error_report.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/system/workstation.h"
#include "core/ui/messages.h"
#include "grids/layout/grid_keys.h"
#include "grids/layout/grid_store.h"

namespace zeter::grids {

namespace {

// These names are the keys for creating the tables and finding their definitions. The SQL texts
// below spell the table names out themselves, so a rename has to be made in both places.
const QString kTable = QStringLiteral("IZPISI_TABEL");
const QString kColumns = QStringLiteral("IZPISI_TABEL_STOLPCI");

// An invalid QVariant stands for SQL NULL, which keeps "no width set" apart from a width of 0.
// read_printout_columns makes the same distinction on the way back.
QVariant optional_int(const std::optional<int>& v) { return v ? QVariant(*v) : QVariant(); }

// The position comes in as zs and not from c.zs, because printout_statements may renumber the
// columns. Texts are cut to a fixed length before binding, so a longer caption is shortened
// without notice.
GridStatement insert_column(int sifra, int zs, const PrintoutColumn& c) {
    return {QStringLiteral("INSERT INTO IZPISI_TABEL_STOLPCI (SIFRA, ZS, IME_POLJA, OPIS_STOLPCA, SIRINA, DECIMALK, "
                           "SESTEVEK, VMESNA_VSOTA, UREJENOST, IZBIRA_OBMOCJA, SIFRANT, VRSTICA, IZBIRA_DATUMA, "
                           "IZB_OBM_PRIVZETO_OD, IZB_OBM_PRIVZETO_DO) VALUES (:SIFRA, :ZS, :IME_POLJA, :OPIS_STOLPCA, "
                           ":SIRINA, :DECIMALK, :SESTEVEK, :VMESNA_VSOTA, :UREJENOST, :IZBIRA_OBMOCJA, :SIFRANT, "
                           ":VRSTICA, :IZBIRA_DATUMA, :OD, :DO)"),
            {{QStringLiteral("SIFRA"), sifra},
             {QStringLiteral("ZS"), zs},
             {QStringLiteral("IME_POLJA"), c.ime_polja.left(50)},
             {QStringLiteral("OPIS_STOLPCA"), c.opis_stolpca.left(50)},
             {QStringLiteral("SIRINA"), optional_int(c.sirina)},
             {QStringLiteral("DECIMALK"), c.decimalk},
             {QStringLiteral("SESTEVEK"), c.sestevek},
             {QStringLiteral("VMESNA_VSOTA"), c.vmesna_vsota},
             {QStringLiteral("UREJENOST"), c.urejenost},
             {QStringLiteral("IZBIRA_OBMOCJA"), c.izbira_obmocja},
             {QStringLiteral("SIFRANT"), c.sifrant.left(40)},
             {QStringLiteral("VRSTICA"), c.vrstica},
             {QStringLiteral("IZBIRA_DATUMA"), c.izbira_datuma},
             {QStringLiteral("OD"), c.privzeto_od.left(80)},
             {QStringLiteral("DO"), c.privzeto_do.left(80)}}};
}

GridStatement delete_columns(int sifra) {
    return {QStringLiteral("DELETE FROM IZPISI_TABEL_STOLPCI WHERE SIFRA = :SIFRA"), {{QStringLiteral("SIFRA"), sifra}}};
}

// Gives the parameters shared by the INSERT and the UPDATE of a header. The names must match the
// placeholders in both statements of printout_statements.
SqlParams change_fields(const ChangeStamp& stamp) {
    return {{QStringLiteral("SPR_UPORABNIK"), stamp.user.left(20)},
            {QStringLiteral("SPR_ID_UPORABNIK"), stamp.user_id},
            {QStringLiteral("SPR_KDAJ"), stamp.when},
            {QStringLiteral("SPR_POSTAJA"), stamp.station.left(20)}};
}

// Lists the header's columns in the order of the table definition, joined as "A, B, C". An unknown
// table gives an empty string, which copy_printout takes as a failure.
QString header_columns() {
    const trec_datoteka* def = grid_table_definitions().find(kTable);
    QStringList names;
    if (def)
        for (const auto& f : def->polje)
            names << f.ime;
    return names.join(QStringLiteral(", "));
}

}  // namespace

// Folds the database types into the few classes that matter for a printout. A type not named here
// falls to None and so gets no default width.
FieldClass field_class(db::FieldType type) {
    using db::FieldType;
    switch (type) {
    case FieldType::VarChar:
    case FieldType::Blob:
    case FieldType::TextBlob: return FieldClass::Text;
    case FieldType::Integer: return FieldClass::Integer;
    case FieldType::Float:
    case FieldType::Double: return FieldClass::Amount;
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Timestamp: return FieldClass::Date;
    default: return FieldClass::None;
    }
}

// Text takes the declared field size and the other classes a fixed width: an Integer field gives
// 8, a Timestamp 10. Class None gives nullopt, which is stored as NULL.
std::optional<int> default_width(const db::FieldDef& field) {
    switch (field_class(field.type)) {
    case FieldClass::Text: return field.size;
    case FieldClass::Integer: return 8;
    case FieldClass::Amount: return 16;
    case FieldClass::Date: return 10;
    case FieldClass::None: break;
    }
    return std::nullopt;
}

// A field the dataset doesn't have gives a negative index; it is answered with None before
// field_def can be called with it.
FieldClass field_class_of(const db::Dataset& dataset, const QString& field) {
    const int i = dataset.field_index(field);
    return i < 0 ? FieldClass::None : field_class(dataset.field_def(i).type);
}

bool FieldBan::hides(const QString& field) const { return field_must_hide(field, forbidden, purchase); }

QString printout_connection() { return grid_connection_name(); }

// The columns table is checked only after the header table succeeds. Without a connection name the
// user sees an error and nothing is attempted.
bool ensure_printout_tables() {
    const QString c = printout_connection();
    if (c.isEmpty()) {
        show_error(cannot_store_text());
        return false;
    }
    return ensure_grid_table(kTable, c) && ensure_grid_table(kColumns, c);
}

// Lists the printouts of one grid on one form of one program, ordered by code. An owner that is
// empty or NULL admits everyone, and both owner tests must pass: a row with station A and no user
// is listed for any user, but only on station A. Returns null when the tables or the query fail.
std::unique_ptr<db::Query> open_printout_list(const PrintoutFilter& f) {
    if (!ensure_printout_tables())
        return nullptr;
    const QString sql = QStringLiteral(
        "SELECT * FROM IZPISI_TABEL WHERE FORM = :FORM AND GRID = :GRID AND IME_PROGRAMA = :PROGRAM"
        " AND (COALESCE(LASTNIK_POSTAJA, '') = '' OR LASTNIK_POSTAJA = :POSTAJA)"
        " AND (COALESCE(LASTNIK_UPORABNIK, '') = '' OR LASTNIK_UPORABNIK = :UPORABNIK) ORDER BY SIFRA");
    std::unique_ptr<db::Query> q;
    if (!odpri_q_param(sql, q,
                       {QStringLiteral("FORM"), f.form_key, QStringLiteral("GRID"), f.grid_key,
                        QStringLiteral("PROGRAM"), f.program, QStringLiteral("POSTAJA"), f.station.left(20),
                        QStringLiteral("UPORABNIK"), f.user.left(20)},
                       printout_connection()))
        return nullptr;
    q->record_count();
    return q;
}

// Reads the row the dataset currently stands on, so the caller must position it first. Owner
// fields are not carried into the header.
PrintoutHeader header_of(const db::Dataset& row) {
    PrintoutHeader h;
    h.sifra = static_cast<int>(row.field(QStringLiteral("SIFRA")).as_integer());
    h.naziv = row.field(QStringLiteral("NAZIV")).as_string().trimmed();
    h.naslov_izpisa = row.field(QStringLiteral("NASLOV_IZPISA")).as_string().trimmed();
    h.ime_programa = row.field(QStringLiteral("IME_PROGRAMA")).as_string().trimmed();
    h.form = row.field(QStringLiteral("FORM")).as_string().trimmed();
    h.grid = row.field(QStringLiteral("GRID")).as_string().trimmed();
    return h;
}

int next_printout_code() {
    if (!ensure_printout_tables())
        return 0;
    std::unique_ptr<db::Query> q;
    if (!odpri_q(QStringLiteral("SELECT MAX(SIFRA) AS SIFRA FROM IZPISI_TABEL"), q, printout_connection()))
        return 0;
    q->first();
    // MAX over an empty table still returns one row, holding NULL. With 7 as the highest code the
    // result is 8; 0 is kept for failure, so valid codes start at 1.
    return q->eof() ? 1 : static_cast<int>(q->field(0).as_integer()) + 1;
}

// Nullopt means the read failed, while an empty vector means the printout has no columns. Callers
// that save the list back must keep the two apart, since saving replaces all stored columns.
std::optional<std::vector<PrintoutColumn>> read_printout_columns(int sifra) {
    if (!ensure_printout_tables())
        return std::nullopt;
    std::unique_ptr<db::Query> q;
    if (!odpri_q_param(QStringLiteral("SELECT * FROM IZPISI_TABEL_STOLPCI WHERE SIFRA = :SIFRA ORDER BY ZS"), q,
                       {QStringLiteral("SIFRA"), QString::number(sifra)}, printout_connection()))
        return std::nullopt;
    std::vector<PrintoutColumn> out;
    // Both helpers capture q by reference and read whichever row the loop below has reached.
    auto text = [&](const char* f) { return q->field(QString::fromLatin1(f)).as_string().trimmed(); };
    auto number = [&](const char* f) { return static_cast<int>(q->field(QString::fromLatin1(f)).as_integer()); };
    for (q->first(); !q->eof(); q->next()) {
        PrintoutColumn c;
        c.zs = number("ZS");
        c.ime_polja = text("IME_POLJA");
        c.opis_stolpca = text("OPIS_STOLPCA");
        // A NULL width must be tested for here, because reading it as an integer would lose the
        // difference between unset and a number.
        if (!q->field(QStringLiteral("SIRINA")).is_null())
            c.sirina = number("SIRINA");
        c.decimalk = number("DECIMALK");
        c.sestevek = number("SESTEVEK");
        c.vmesna_vsota = number("VMESNA_VSOTA");
        c.urejenost = number("UREJENOST");
        c.izbira_obmocja = number("IZBIRA_OBMOCJA");
        c.sifrant = text("SIFRANT");
        c.vrstica = number("VRSTICA");
        c.izbira_datuma = number("IZBIRA_DATUMA");
        c.privzeto_od = text("IZB_OBM_PRIVZETO_OD");
        c.privzeto_do = text("IZB_OBM_PRIVZETO_DO");
        out.push_back(c);
    }
    return out;
}

// Builds the statements without running them. The header comes first, then the old columns are
// deleted and the given list is inserted, so columns missing from the list disappear and an empty
// list leaves none.
std::vector<GridStatement> printout_statements(const PrintoutHeader& h, int sifra, bool is_new,
                                               const std::vector<PrintoutColumn>& columns, const ChangeStamp& stamp) {
    std::vector<GridStatement> statements;
    SqlParams p = change_fields(stamp);
    p.push_back({QStringLiteral("SIFRA"), sifra});
    p.push_back({QStringLiteral("NAZIV"), h.naziv.left(80)});
    p.push_back({QStringLiteral("NASLOV_IZPISA"), h.naslov_izpisa.left(80)});
    // Program, form and grid are bound only for a new printout. The UPDATE leaves them alone, so
    // editing can't move a printout to another grid.
    if (is_new) {
        p.push_back({QStringLiteral("IME_PROGRAMA"), h.ime_programa.left(10)});
        p.push_back({QStringLiteral("FORM"), h.form.left(40)});
        p.push_back({QStringLiteral("GRID"), h.grid.left(40)});
        statements.push_back({QStringLiteral("INSERT INTO IZPISI_TABEL (SIFRA, NAZIV, NASLOV_IZPISA, IME_PROGRAMA, "
                                             "FORM, GRID, SPR_UPORABNIK, SPR_ID_UPORABNIK, SPR_KDAJ, SPR_POSTAJA) "
                                             "VALUES (:SIFRA, :NAZIV, :NASLOV_IZPISA, :IME_PROGRAMA, :FORM, :GRID, "
                                             ":SPR_UPORABNIK, :SPR_ID_UPORABNIK, :SPR_KDAJ, :SPR_POSTAJA)"),
                              p});
    } else {
        statements.push_back({QStringLiteral("UPDATE IZPISI_TABEL SET NAZIV = :NAZIV, NASLOV_IZPISA = :NASLOV_IZPISA, "
                                             "SPR_UPORABNIK = :SPR_UPORABNIK, SPR_ID_UPORABNIK = :SPR_ID_UPORABNIK, "
                                             "SPR_KDAJ = :SPR_KDAJ, SPR_POSTAJA = :SPR_POSTAJA WHERE SIFRA = :SIFRA"),
                              p});
    }
    statements.push_back(delete_columns(sifra));
    // Their own positions when every column has one, else 1, 2, 3 ... in list order.
    bool numbered = true;
    for (const PrintoutColumn& c : columns)
        numbered = numbered && c.zs > 0;
    int zs = 0;
    for (const PrintoutColumn& c : columns)
        statements.push_back(insert_column(sifra, numbered ? c.zs : ++zs, c));
    return statements;
}

bool save_printout(PrintoutHeader& h, const std::vector<PrintoutColumn>& columns) {
    if (!ensure_printout_tables())
        return false;
    // A code of 0 or less marks a printout not yet stored, which then gets the next free code.
    const bool is_new = h.sifra <= 0;
    const int sifra = is_new ? next_printout_code() : h.sifra;
    if (sifra <= 0)
        return false;
    if (!run_in_transaction(printout_connection(),
                            printout_statements(h, sifra, is_new, columns, current_change_stamp())))
        return false;
    // The code is handed back only after the transaction succeeded, so after a failure h still
    // counts as new and can be saved again.
    h.sifra = sifra;
    return true;
}

// Column rows go before their header, in the same transaction, so neither is left without the
// other.
bool delete_printout(int sifra) {
    if (!ensure_printout_tables())
        return false;
    return run_in_transaction(printout_connection(),
                              {delete_columns(sifra),
                               {QStringLiteral("DELETE FROM IZPISI_TABEL WHERE SIFRA = :SIFRA"),
                                {{QStringLiteral("SIFRA"), sifra}}}});
}

// Copies inside the database with INSERT ... SELECT, putting the new code in place of SIFRA and
// taking the remaining columns unchanged. The tables are ensured by next_printout_code, whose 0
// ends the copy here.
int copy_printout(int sifra) {
    const int n = next_printout_code();
    const QString columns = header_columns();
    if (n <= 0 || columns.isEmpty())
        return 0;
    // With "SIFRA, NAZIV, FORM" as the list, mid(7) leaves "NAZIV, FORM", and :NOVA fills the
    // first place. This holds only while SIFRA is the first field in the definition; the columns
    // table below depends on the same order.
    const QString rest = columns.mid(7);  // "SIFRA, " leads
    const trec_datoteka* def = grid_table_definitions().find(kColumns);
    QStringList column_names;
    if (def)
        for (const auto& f : def->polje)
            column_names << f.ime;
    const QString cols = column_names.join(QStringLiteral(", "));
    const QString cols_rest = cols.mid(7);
    const SqlParams p{{QStringLiteral("NOVA"), n}, {QStringLiteral("SIFRA"), sifra}};
    const bool ok = run_in_transaction(
        printout_connection(),
        {{QStringLiteral("INSERT INTO IZPISI_TABEL (%1) SELECT :NOVA, %2 FROM IZPISI_TABEL WHERE SIFRA = :SIFRA")
              .arg(columns, rest),
          p},
         {QStringLiteral("INSERT INTO IZPISI_TABEL_STOLPCI (%1) SELECT :NOVA, %2 FROM IZPISI_TABEL_STOLPCI "
                         "WHERE SIFRA = :SIFRA")
              .arg(cols, cols_rest),
          p}});
    return ok ? n : 0;
}

// An empty list leaves just the statement that blanks both defaults on every column of the
// printout.
bool clear_range_defaults(int sifra) { return save_range_defaults(sifra, {}); }

bool save_range_defaults(int sifra, const std::vector<RangeDefault>& values) {
    if (!ensure_printout_tables())
        return false;
    // Blanking comes first so that a default absent from values doesn't survive from an earlier
    // save. It must stay ahead of the updates below, or it would wipe what they set.
    std::vector<GridStatement> statements{
        {QStringLiteral("UPDATE IZPISI_TABEL_STOLPCI SET IZB_OBM_PRIVZETO_OD = '', IZB_OBM_PRIVZETO_DO = '' "
                        "WHERE SIFRA = :SIFRA"),
         {{QStringLiteral("SIFRA"), sifra}}}};
    // Each bound is written separately and an empty one is skipped, as it is already blank. A
    // column with od "100" and no do_ adds one UPDATE, for the lower bound.
    for (const RangeDefault& v : values) {
        if (!v.od.isEmpty())
            statements.push_back({QStringLiteral("UPDATE IZPISI_TABEL_STOLPCI SET IZB_OBM_PRIVZETO_OD = :V "
                                                 "WHERE SIFRA = :SIFRA AND ZS = :ZS"),
                                  {{QStringLiteral("V"), v.od.left(80)},
                                   {QStringLiteral("SIFRA"), sifra},
                                   {QStringLiteral("ZS"), v.zs}}});
        if (!v.do_.isEmpty())
            statements.push_back({QStringLiteral("UPDATE IZPISI_TABEL_STOLPCI SET IZB_OBM_PRIVZETO_DO = :V "
                                                 "WHERE SIFRA = :SIFRA AND ZS = :ZS"),
                                  {{QStringLiteral("V"), v.do_.left(80)},
                                   {QStringLiteral("SIFRA"), sifra},
                                   {QStringLiteral("ZS"), v.zs}}});
    }
    return run_in_transaction(printout_connection(), statements);
}

// Turns the grid's visible columns, in their given order, into a new stored printout and returns
// its code, or 0 when saving failed.
int create_default_printout(const PrintoutFilter& f, const QString& form_caption,
                            const std::vector<GridColumnRef>& visible_columns, const db::Dataset* dataset) {
    PrintoutHeader h;
    h.naziv = (QStringLiteral("Izpis iz maske ") + form_caption).left(80);
    h.ime_programa = f.program;
    h.form = f.form_key;
    h.grid = f.grid_key;
    std::vector<PrintoutColumn> columns;
    for (const GridColumnRef& ref : visible_columns) {
        PrintoutColumn c;
        c.ime_polja = ref.field.left(50);
        c.opis_stolpca = ref.caption.left(50);
        // Widths need the dataset's field definitions. Without a dataset, or for a column whose
        // field isn't in it, the width is left untouched.
        if (dataset)
            if (const int i = dataset->field_index(ref.field); i >= 0)
                c.sirina = default_width(dataset->field_def(i));
        columns.push_back(c);
    }
    return save_printout(h, columns) ? h.sifra : 0;
}

}  // namespace zeter::grids
