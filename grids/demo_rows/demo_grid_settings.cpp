#include "grids/demo_rows/demo_grid_settings.h"

#include "core/db/query.h"
#include "core/sql/open_helpers.h"
#include "grids/layout/grid_keys.h"
#include "grids/layout/grid_store.h"
#include "grids/rules/settings_tables.h"
#include "schema/companies/demo_library_rows.h"

#include <memory>

namespace zeter::grids {

namespace {

// The demo rows were changed last by the register's administrator, on no real workstation.
ChangeStamp demo_stamp() { return {QStringLiteral("ADMIN"), 1, QDateTime(QDate(2026, 1, 2), QTime(8, 0)), QStringLiteral("DEMO")}; }

QString invoice_layout_key() {
    const DemoDbLayout& l = demo_invoice_layout();
    return l.form_key + u'-' + l.grid_key;
}

// Whether the table holds a row of the unit (the statement's own filter).
bool unit_has_rows(const QString& sql, const QStringList& names_and_values, const QString& connection, QString* error) {
    std::unique_ptr<db::Query> q;
    if (!odpri_q_param(sql, q, names_and_values, connection)) {
        *error = QStringLiteral("Branje nastavitev preglednic ni uspelo.");
        return true;
    }
    return !q->eof();
}

QString ensure_tables(const QStringList& tables, const QString& connection) {
    for (const QString& t : tables)
        if (!ensure_grid_table(t, connection))
            return QStringLiteral("Tabele %1 ne morem narediti.").arg(t);
    return {};
}

QString run(const QString& connection, const std::vector<GridStatement>& statements, bool* wrote) {
    if (!run_in_transaction(connection, statements))
        return QStringLiteral("Nastavitev preglednic ni mogoče vpisati.");
    *wrote = true;
    return {};
}

QString write_register(const QString& connection, const QString& program, bool* wrote) {
    QString error = ensure_tables({QStringLiteral("GRID"), QStringLiteral("BARVANJE_GRIDA"), QStringLiteral("IZPISI_TABEL"),
                                   QStringLiteral("IZPISI_TABEL_STOLPCI")},
                                  connection);
    if (!error.isEmpty())
        return error;
    const QString slot_sql =
        QStringLiteral("SELECT FIRST 1 1 FROM GRID WHERE IME_PROGRAMA = :P AND UPPER(FORMGRID) = :K");

    const QString invoices = invoice_layout_key();
    if (!unit_has_rows(slot_sql, {QStringLiteral("P"), program, QStringLiteral("K"), invoices}, connection, &error)) {
        QStringList entries;
        for (const def_col_rec& c : demo_invoice_layout().columns)
            entries << column_entry(c.d_field, c.d_title, c.d_width, c.d_visible);
        error = run(connection,
                    grid_slot_statements(program, invoices, invoices, kDemoLayoutSlot, demo_invoice_layout().name, entries),
                    wrote);
    }
    if (!error.isEmpty())
        return error;

    const DemoCtrlLayout& copies = demo_copy_list_layout();
    if (!unit_has_rows(slot_sql, {QStringLiteral("P"), program, QStringLiteral("K"), copies.key}, connection, &error)) {
        QStringList widths;
        for (int w : copies.widths)
            widths << QString::number(w);
        error = run(connection, grid_slot_statements(program, copies.key, QString(), kDemoLayoutSlot, copies.name, widths),
                    wrote);
    }
    if (!error.isEmpty())
        return error;

    const DemoDbLayout& grid = demo_invoice_layout();
    const QStringList grid_filter{QStringLiteral("P"), program, QStringLiteral("F"), grid.form_key,
                                  QStringLiteral("G"), grid.grid_key};
    const SettingsTable rules{QStringLiteral("BARVANJE_GRIDA"), connection, false};
    if (!unit_has_rows(QStringLiteral("SELECT FIRST 1 1 FROM BARVANJE_GRIDA WHERE IME_PROGRAMA = :P AND FORM = :F AND "
                                      "GRID = :G"),
                       grid_filter, connection, &error)) {
        ColourRule rule = demo_invoice_rule();
        rule.sifra = next_settings_code(rules);
        error = rule.sifra > 0 ? run(connection,
                                     {colour_rule_insert(rules.table, program, grid.form_key, grid.grid_key, rule,
                                                         demo_stamp())},
                                     wrote)
                               : QStringLiteral("Šifre pravila ni mogoče prebrati.");
    }
    if (!error.isEmpty())
        return error;

    if (!unit_has_rows(QStringLiteral("SELECT FIRST 1 1 FROM IZPISI_TABEL WHERE IME_PROGRAMA = :P AND FORM = :F AND "
                                      "GRID = :G"),
                       grid_filter, connection, &error)) {
        PrintoutHeader header = demo_invoice_printout().header;
        header.ime_programa = program;
        const int sifra = next_settings_code({QStringLiteral("IZPISI_TABEL"), connection, false});
        error = sifra > 0 ? run(connection,
                                printout_statements(header, sifra, true, demo_invoice_printout().columns, demo_stamp()),
                                wrote)
                          : QStringLiteral("Šifre izpisa ni mogoče prebrati.");
    }
    return error;
}

QString write_shared(const QString& connection, const QString& program, bool* wrote) {
    QString error = ensure_tables({QStringLiteral("CXGRID")}, connection);
    if (!error.isEmpty())
        return error;
    const DemoCxLayout& users = demo_users_layout();
    if (!unit_has_rows(
            QStringLiteral("SELECT FIRST 1 1 FROM CXGRID WHERE IME_PROGRAMA = :P AND UPPER(FORMGRID) = :K"),
            {QStringLiteral("P"), program, QStringLiteral("K"), users.layout_key}, connection, &error)) {
        QStringList captions;
        for (const ViewColumnState& c : users.state.columns)
            captions << c.caption;
        error = run(connection,
                    {cx_layout_insert({program, users.layout_key, kDemoLayoutSlot, users.name, QString(), false,
                                       view_stream(users.state), captions.join(u'\n')})},
                    wrote);
    }
    return error;
}

def_col_rec db_column(const char* field, const char* title, int width, bool visible = true) {
    return {visible, QString::fromUtf8(title), QString::fromLatin1(field), width};
}

PrintoutColumn printout_column(int zs, const char* field, const char* caption, int width) {
    PrintoutColumn c;
    c.zs = zs;
    c.ime_polja = QString::fromLatin1(field);
    c.opis_stolpca = QString::fromUtf8(caption);
    c.sirina = width;
    return c;
}

}  // namespace

const DemoDbLayout& demo_invoice_layout() {
    static const DemoDbLayout layout{
        QStringLiteral("VF_BROWSE"),
        QStringLiteral("DBGRID1"),
        QStringLiteral("Računi: številka, partner, zneski"),
        {db_column("STEVILKA", "Številka", 70), db_column("DATUM", "Datum", 90), db_column("PARTNER", "Partner", 70),
         db_column("ZNESEK_BREZ_DDV", "Brez DDV", 100), db_column("ZNESEK_DDV", "DDV", 90),
         db_column("ZNESEK", "Za plačilo", 100), db_column("DATUM_VALUTE", "Valuta", 90),
         db_column("OPOMBA", "Opomba", 200, false)}};
    return layout;
}

const DemoCtrlLayout& demo_copy_list_layout() {
    static const DemoCtrlLayout layout{vc_layout_key(QStringLiteral("form_kopija"), QStringLiteral("grid"), 0),
                                       QStringLiteral("Široka pot arhiva"),
                                       {80, 200, 420, 120}};
    return layout;
}

const DemoCxLayout& demo_users_layout() {
    static const DemoCxLayout layout = [] {
        DemoCxLayout l;
        l.layout_key = QStringLiteral("VF_SKUPNA_GESLA_V3-CXGRID1DBTABLEVIEW1");
        l.name = QStringLiteral("Uporabniki s podjetji");
        l.state.view = QStringLiteral("cxGrid1DBTableView1");
        l.state.columns = {{QStringLiteral("UPORABNIK"), QStringLiteral("Uporabnik"), 140, true, 0, 1},
                           {QStringLiteral("PODJETJA"), QStringLiteral("Podjetja"), 260, true, 1, 1},
                           {QStringLiteral("PREPOVEDI"), QStringLiteral("Prepovedi"), 260, true, 2, 1}};
        l.state.sort_field = QStringLiteral("UPORABNIK");
        return l;
    }();
    return layout;
}

const ColourRule& demo_invoice_rule() {
    static const ColourRule rule = [] {
        ColourRule r;
        r.naziv = QStringLiteral("Računi nad 500 EUR");
        r.polje_1 = QStringLiteral("ZNESEK");
        r.operator_1 = QStringLiteral(">");
        r.polje_2 = QStringLiteral("500");
        r.polje_pobarvaj = QStringLiteral("ZNESEK");
        r.barva_teksta = 0x000080;    // dark red (BGR)
        r.barva_podlage = 0xCCE5FF;   // light orange (BGR)
        return r;
    }();
    return rule;
}

const DemoPrintout& demo_invoice_printout() {
    static const DemoPrintout printout = [] {
        DemoPrintout p;
        p.header.naziv = QStringLiteral("Računi po partnerjih");
        p.header.naslov_izpisa = QStringLiteral("Izdani računi po partnerjih");
        p.header.form = demo_invoice_layout().form_key;
        p.header.grid = demo_invoice_layout().grid_key;
        PrintoutColumn partner = printout_column(1, "PARTNER", "Partner", 8);
        partner.vmesna_vsota = 1;
        PrintoutColumn range = printout_column(7, "DATUM", "Datum računa", 10);
        range.izbira_obmocja = 1;
        p.columns = {partner,
                     printout_column(2, "STEVILKA", "Številka", 8),
                     printout_column(3, "DATUM", "Datum", 10),
                     printout_column(4, "ZNESEK_BREZ_DDV", "Brez DDV", 16),
                     printout_column(5, "ZNESEK_DDV", "DDV", 16),
                     printout_column(6, "ZNESEK", "Za plačilo", 16),
                     range};
        for (int i : {3, 4, 5})
            p.columns[static_cast<std::size_t>(i)].sestevek = 1;
        return p;
    }();
    return printout;
}

void register_demo_grid_rows() {
    register_demo_rows_writer({QStringLiteral("grids"), DemoDatabase::Register, write_register});
    register_demo_rows_writer({QStringLiteral("grids (cx)"), DemoDatabase::Shared, write_shared});
}

}  // namespace zeter::grids
