// The field inventory and the field hints of a form bound to a real company table:
// rows, labels found beside the fields, tabs, types from the database, the listing and
// the rows stored in API_AKTIVNA_POLJA.
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/sql/table_dataset.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "forms/base/vf_prazna.h"
#include "forms/inventory/field_hints.h"
#include "forms/inventory/field_inventory.h"
#include "forms/lookup/vsif_edit.h"
#include "forms/widgets/resize_panel.h"
#include "form_fakes.h"
#include "form_test_support.h"

#include "testsupport/company_database.h"
#include "testsupport/temp_database.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// A partner form placed absolutely, as the inventory sees positions.
class Tform_partner : public Tvf_prazna {
public:
    // The coordinates are test data: labels are matched and rows are sorted by them, so moving a
    // control can change the expected rows. The dataset is not owned and must outlive the form;
    // the tests pass the fixture's partner_, which does.
    explicit Tform_partner(db::Dataset* partner) {
        setObjectName("form_partner_test");
        setWindowTitle("Partner");
        resize(600, 400);
        auto* tabs = new QTabWidget(this);
        tabs->setObjectName("zavihki");
        tabs->setGeometry(0, 0, 600, 360);
        auto* osnovno = new QWidget;
        osnovno->setObjectName("ts_osnovno");
        auto* dodatno = new QWidget;
        dodatno->setObjectName("ts_dodatno");
        tabs->addTab(osnovno, "Osnovno");
        // The inventory lists this tab as Dodatno, without the &.
        tabs->addTab(dodatno, "&Dodatno");

        // Two labels left of the edit, the second 3 pixels lower: the lower one counts.
        label(osnovno, "l_sifra_zgoraj", "Šifra (staro):", 10, 20);
        label(osnovno, "l_sifra", "Šifra partnerja:", 10, 23);
        label(osnovno, "l_nad", "Nad poljem:", 120, 0);  // above: never the field's label
        sifra = new TVSifEdit(osnovno);
        sifra->setObjectName("sif_partner");
        sifra->setIme_polje("Sifra");  // kept in lower case
        // Given in lower case here, but listed as PARTNER.
        sifra->setIme_sifranta("partner");
        sifra->setDataSource(partner);
        sifra->setGeometry(120, 20, 100, 24);

        label(osnovno, "l_naziv", "Naziv:", 10, 60);
        // An edit without a data source: its row has no table, field or type, and length 0. The
        // limit of 40 characters shows up only in its hint.
        naziv = new QLineEdit(osnovno);
        naziv->setObjectName("naziv");
        naziv->setGeometry(120, 60, 300, 24);
        naziv->setMaxLength(40);

        label(osnovno, "l_vrsta", "Vrsta:", 10, 100);
        vrsta = new QComboBox(osnovno);
        vrsta->setObjectName("vrsta");
        vrsta->addItems({"0 - Kupec", "1 - Dobavitelj"});
        vrsta->setGeometry(120, 100, 200, 24);

        // Hidden on its own while its tab is visible, so it gets no row.
        skrito = new QLineEdit(osnovno);
        skrito->setObjectName("skrito");
        skrito->setGeometry(120, 140, 100, 24);
        skrito->hide();

        // Positions on the panel count from its own corner. It sits at 0, 0, so the rows of its
        // controls show 10 and 50.
        auto* panel = new TResizePanel(dodatno);
        panel->setObjectName("panel_dodatno");
        panel->setGeometry(0, 0, 500, 200);
        label(panel, "l_posta", "Pošta:", 10, 10);
        posta = new TVSifEdit(panel);
        posta->setObjectName("sif_posta");
        posta->setIme_polje("POSTA");
        posta->setIme_sifranta("POSTA");
        posta->setDataSource(partner);
        posta->setGeometry(120, 10, 80, 24);
        tujina = new TVSifEdit(panel);
        tujina->setObjectName("sif_drzava");
        // The field name is still listed, but since the table has no such column, the row's table
        // and type stay empty. There is no label beside it either.
        tujina->setIme_polje("DRZAVA");  // not a field of PARTNER
        tujina->setIme_sifranta("DRZAVA");
        tujina->setDataSource(partner);
        tujina->setGeometry(120, 50, 80, 24);

        // Sits on the form itself, outside the tabs. Buttons are not entry fields and get no row.
        auto* ok = new QPushButton("F9 Potrdi", this);
        ok->setObjectName("b_potrdi");
        ok->setGeometry(500, 365, 90, 30);
    }
    // Each label is 100 wide, so one placed at x 10 ends before the fields, which start at 120.
    QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y) {
        auto* l = new QLabel(text, parent);
        l->setObjectName(name);
        l->setGeometry(x, y, 100, 20);
        return l;
    }
    TVSifEdit *sifra, *posta, *tujina;
    QLineEdit *naziv, *skrito;
    QComboBox* vrsta;
};

// Gives each test its own database with a PARTNER table and the table the inventory is stored in,
// plus a dataset on PARTNER for the form to bind to. The tests change or drop these tables freely,
// as the next test starts with new ones.
class FieldInventoryTest : public test::FormTest {
public:
    // The columns of an inventory row that the tests compare. Rows are built from brace lists, so
    // the order of the members must match collected() and the expected table. The type is public
    // because PrintTo, outside the class, names it.
    struct Collected {
        QString ime, labela, polje, tabela, sifrant, zavihek, tip;
        int dolzina, zgoraj, vidno;
        bool operator==(const Collected&) const = default;
    };

protected:
    FieldInventoryTest() {
        // The column types decide what is expected later: VARCHAR(10) is listed as String with
        // length 10, INTEGER as Celoštevilni with length 0.
        db_.exec("CREATE TABLE PARTNER (SIFRA VARCHAR(10), NAZIV VARCHAR(40), POSTA INTEGER, OPOMBE BLOB SUB_TYPE 1)");
        db_.exec("CREATE TABLE API_AKTIVNA_POLJA (DATUM DATE, IME VARCHAR(50), LABELA VARCHAR(50), "
                 "POLJE VARCHAR(50), PROGRAM VARCHAR(20), TABELA VARCHAR(50), SIFRANT VARCHAR(50), "
                 "ZAVIHEK VARCHAR(20), IND_ZAVIHEK INTEGER, TIP VARCHAR(20), DOLZINA INTEGER, ZGORAJ INTEGER, "
                 "SIRINA INTEGER, VISINA INTEGER, VIDNO INTEGER, MOZNI_VNOS VARCHAR(240), "
                 "ROCNI_VNOS INTEGER DEFAULT 0)");
        // The members are built before this body runs, so the company changed here is already the
        // one that company_ has put in place. The name ends up in the PROGRAM column of the rows.
        current_company().DatotekeImeProg = "FAKT";
        // Lower case on purpose of the check: the rows and the hints show PARTNER.
        partner_.table_name = "partner";
    }
    // Reads the rows that pass the table's filter, in their order. It leaves the table at its end,
    // so a caller must locate a row before reading one.
    std::vector<Collected> collected(memdata::MemDataset& t) {
        std::vector<Collected> out;
        for (t.first(); !t.eof(); t.next())
            out.push_back({t.field("IME").as_string(), t.field("LABELA").as_string(), t.field("POLJE").as_string(),
                           t.field("TABELA").as_string(), t.field("SIFRANT").as_string(),
                           t.field("ZAVIHEK").as_string(), t.field("TIP").as_string(),
                           int(t.field("DOLZINA").as_integer()), int(t.field("ZGORAJ").as_integer()),
                           int(t.field("VIDNO").as_integer())});
        return out;
    }

    // The order of these members matters: company_ takes references to db_ and defs_, so both must
    // be built before it, and as members are destroyed in reverse order, both also outlive it.
    test::TempDatabase db_;
    TDatoteke defs_;
    test::CompanyDatabaseGuard company_{db_, defs_};
    TableDataset partner_;
};

// gtest finds this function by the namespace of the type and uses it to print rows that differ. It
// writes six of the ten members; a difference in sifrant, zavihek, zgoraj or vidno does not show
// in the printed row.
void PrintTo(const FieldInventoryTest::Collected& c, std::ostream* os) {
    *os << c.ime.toStdString() << "|" << c.labela.toStdString() << "|" << c.polje.toStdString() << "|"
        << c.tabela.toStdString() << "|" << c.tip.toStdString() << "|" << c.dolzina;
}

TEST_F(FieldInventoryTest, CollectsEveryEntryFieldWithLabelTableAndType) {
    Tform_partner form(&partner_);
    form.show();
    memdata::MemDataset t("MEM");
    create_field_inventory_table(t);
    EXPECT_EQ(collect_form_fields(&form, t), "");
    // Must follow the collecting, as it works on the finished rows, those of the labels included.
    fill_missing_field_labels(t);
    // The labels have rows of their own with another VIDNO value; the filter leaves just the entry
    // fields. The lambda keeps a reference to the table it filters.
    t.set_filter([&t](const db::Row& r) { return r[std::size_t(t.field_index("VIDNO"))].toInt() == 0; });
    const std::vector<Collected> expected{
        // Rows in tab, top, left order; the hidden edit and the button are not there.
        {"sif_partner", "Šifra partnerja:", "Sifra", "PARTNER", "PARTNER", "Osnovno", "String", 10, 20, 0},
        {"naziv", "Naziv:", "", "", "", "Osnovno", "", 0, 60, 0},
        {"vrsta", "Vrsta:", "", "", "", "Osnovno", "", 0, 100, 0},
        {"sif_posta", "Pošta:", "POSTA", "PARTNER", "POSTA", "Dodatno", "Celoštevilni", 0, 10, 0},
        {"sif_drzava", "", "DRZAVA", "", "DRZAVA", "Dodatno", "", 0, 50, 0},
    };
    EXPECT_EQ(collected(t), expected);
    // collected() has run to the end of the table, so the row is looked up before its fields are
    // read.
    ASSERT_TRUE(t.locate("IME", {"vrsta"}));
    EXPECT_EQ(t.field("MOZNI_VNOS").as_string(), "0 - Kupec \r\n1 - Dobavitelj \r\n");
    ASSERT_TRUE(t.locate("IME", {"sif_posta"}));
    // Tabs are numbered from 0, so the second one is 1.
    EXPECT_EQ(t.field("IND_ZAVIHEK").as_integer(), 1);
    EXPECT_EQ(t.field("PROGRAM").as_string(), "FAKT");
}

// A field bound to a password or key column is neither listed nor stored for other
// programs, in any spelling of its name; its neighbours stay.
TEST_F(FieldInventoryTest, PasswordAndKeyFieldsAreLeftOut) {
    // Only two of the four names tested become real columns; the other two are not in the table,
    // so a field is left out by its name alone. The columns are added before the form is built.
    db_.exec("ALTER TABLE PARTNER ADD GESLO VARCHAR(80), ADD BAZAGESLO VARCHAR(30)");
    Tform_partner form(&partner_);
    // The new edits go on the same visible tab as sif_partner; otherwise a hidden parent could be
    // the reason that they are missing.
    QWidget* tab = form.sifra->parentWidget();
    int y = 180;
    for (const char* field : {"GESLO", "bazageslo", "DABL_CERT_PASS", "Password"}) {
        auto* e = new TVSifEdit(tab);
        e->setObjectName(QString("e_") + field);
        e->setIme_polje(field);
        e->setDataSource(&partner_);
        // y grows before it is used, so the edits stand at 210, 240, 270 and 300, below the
        // controls already there.
        e->setGeometry(120, y += 30, 100, 24);
    }
    form.show();
    memdata::MemDataset t("MEM");
    create_field_inventory_table(t);
    EXPECT_EQ(collect_form_fields(&form, t), "");
    for (t.first(); !t.eof(); t.next())
        EXPECT_FALSE(t.field("IME").as_string().startsWith("e_")) << t.field("IME").as_string().toStdString();
    // Fields around the refused ones are still listed, so the collecting goes on after it leaves
    // one out.
    EXPECT_TRUE(t.locate("IME", {"sif_partner"}));
    EXPECT_TRUE(t.locate("IME", {"naziv"}));
}

// A control on a resize panel of a hidden tab is discarded too: the panel's own
// visibility does not bring back what the tab hides.
TEST_F(FieldInventoryTest, HiddenTabAndHiddenResizePanelDiscardTheirRows) {
    Tform_partner form(&partner_);
    // The tab is hidden before the form is shown and takes with it the panel and what stands on
    // it, the labels' rows too.
    form.findChild<QTabWidget*>("zavihki")->setTabVisible(1, false);
    form.show();
    memdata::MemDataset t("MEM");
    create_field_inventory_table(t);
    collect_form_fields(&form, t);
    EXPECT_FALSE(t.locate("IME", {"sif_posta"}));
    EXPECT_FALSE(t.locate("IME", {"l_posta"}));
    EXPECT_FALSE(t.locate("IME", {"skrito"}));  // hidden itself: no row
    EXPECT_TRUE(t.locate("IME", {"sif_partner"}));

    // The tab shown again and the panel hidden: the panel's controls go.
    form.findChild<QTabWidget*>("zavihki")->setTabVisible(1, true);
    form.findChild<TResizePanel*>("panel_dodatno")->hide();
    // A new table, so that rows from the first collecting cannot influence these checks.
    memdata::MemDataset again("MEM");
    create_field_inventory_table(again);
    collect_form_fields(&form, again);
    EXPECT_FALSE(again.locate("IME", {"sif_posta"}));
    EXPECT_TRUE(again.locate("IME", {"sif_partner"}));
    EXPECT_FALSE(t.locate("IME", {"sif_drzava"}));
}

// The export replaces its own rows and leaves those with ROCNI_VNOS 1 alone, even when they belong
// to the same program and table.
TEST_F(FieldInventoryTest, ListingAndDatabaseKeepHandEnteredRows) {
    db_.exec("INSERT INTO API_AKTIVNA_POLJA (IME, POLJE, PROGRAM, TABELA, ROCNI_VNOS) "
             "VALUES ('rocno', 'NAZIV', 'FAKT', 'PARTNER', 1)");
    Tform_partner form(&partner_);
    form.show();
    test::ReportRecorder report;
    FieldInventoryOptions options;
    options.output = 1;
    options.write_to_database = true;
    export_form_fields(&form, true, options);
    export_form_fields(&form, true, options);  // twice: each row once
    // The title ends with the window title of the form.
    EXPECT_EQ(report.title, "Izpis nastavitev polj za masko Partner");
    ASSERT_FALSE(report.lines.isEmpty());
    EXPECT_TRUE(report.lines.first().startsWith("Labela"));
    EXPECT_FALSE(report.lines.join('\n').contains("Šifra (staro)"));  // label rows hidden
    EXPECT_EQ(report.lines.size(), 2 * 6);  // header + 5 rows, twice

    // Sorting by ROCNI_VNOS first puts the exported rows ahead of the one entered by hand.
    auto q = db_.query("SELECT IME, POLJE, TABELA, TIP, DOLZINA, ZGORAJ, ROCNI_VNOS FROM API_AKTIVNA_POLJA "
                       "ORDER BY ROCNI_VNOS, IME");
    QStringList rows;
    for (; !q->eof(); q->next())
        rows << q->field("IME").as_string() + "|" + q->field("POLJE").as_string() + "|" +
                    q->field("TABELA").as_string() + "|" + q->field("TIP").as_string() + "|" +
                    q->field("DOLZINA").as_string() + "|" + q->field("ZGORAJ").as_string() + "|" +
                    q->field("ROCNI_VNOS").as_string();
    // The listing has five fields but only two are stored: naziv and vrsta have no table, and
    // DRZAVA is no column of PARTNER. The columns that the hand-entered row never set read as
    // empty text.
    EXPECT_EQ(rows, (QStringList{"sif_partner|Sifra|PARTNER|String|10|20|0", "sif_posta|POSTA|PARTNER|Celoštevilni|0|10|0",
                                 "rocno|NAZIV|PARTNER||||1"}));
}

// The listing does not depend on the storing: the report is still started once, and the missing
// table gives a single message.
TEST_F(FieldInventoryTest, MissingTableIsReportedAfterTheListing) {
    db_.exec("DROP TABLE API_AKTIVNA_POLJA");
    Tform_partner form(&partner_);
    form.show();
    test::ReportRecorder report;
    FieldInventoryOptions options;
    options.output = 1;
    options.write_to_database = true;
    export_form_fields(&form, true, options);
    EXPECT_EQ(report.inits, 1);
    EXPECT_EQ(ui->take_message_texts(), QStringList{"Tabela API_AKTIVNA_POLJA ne obstaja!"});
}

TEST_F(FieldInventoryTest, OptionsDialogAndItsCancel) {
    Tform_partner form(&partner_);
    form.show();
    test::ReportRecorder report;
    test::ParamDialogRecorder dialog;
    current_company().user_id = -1;
    // Without options passed in, a visible form asks for them in the dialog; cancelling it must
    // start no report.
    dialog.result = kModalCancel;
    export_form_fields(&form, true);
    EXPECT_EQ(report.inits, 0);
    dialog.result = 1;
    export_form_fields(&form, true);
    // The output choice offers the grid and spreadsheet outputs (no screen preview).
    EXPECT_EQ(dialog.captions, (QStringList{"Izvoz podatkov o poljih na maski", "checkbox:Zapiši podatke v bazo",
                                            "izhod_grid:Izpišem:-1", "checkbox:Prikažem vsa polja",
                                            "Izvoz podatkov o poljih na maski", "checkbox:Zapiši podatke v bazo",
                                            "izhod_grid:Izpišem:-1", "checkbox:Prikažem vsa polja"}));
    EXPECT_EQ(report.inits, 1);
    // The grid preview (-100) is an output like any other.
    dialog.izhod = -100;
    export_form_fields(&form, true);
    EXPECT_EQ(report.inits, 2);
    EXPECT_EQ(report.output, -100);
    // The spreadsheet file name is not set when the output goes to the grid.
    EXPECT_TRUE(report.excel_file.isEmpty());
}

// A form that is not visible cannot ask, so the export skips the dialog and chooses the file
// itself: the company's directory, then IzvozPolj_ and the object name, here
// /podjetje/7/IzvozPolj_form_partner_test.xls.
TEST_F(FieldInventoryTest, AHiddenFormListsIntoTheSpreadsheetFile) {
    Tform_partner form(&partner_);
    form.hide();
    test::ReportRecorder report;
    test::ParamDialogRecorder dialog;
    current_company().direktorij = "/podjetje/7";
    export_form_fields(&form, true);
    EXPECT_EQ(dialog.shown, 0);
    EXPECT_EQ(report.inits, 1);
    EXPECT_EQ(report.excel_file, "/podjetje/7/IzvozPolj_" + form.objectName() + ".xls");
    EXPECT_EQ(report.finishes, 1);
}

TEST_F(FieldInventoryTest, AFailedRowUndoesTheWholeExport) {
    Tform_partner form(&partner_);
    form.show();
    test::ReportRecorder report;
    FieldInventoryOptions options;
    options.write_to_database = true;
    // The first export fills the table with the two rows that the refused one will try to replace.
    export_form_fields(&form, false, options);
    // Runs a new query on each call, so it shows what the table holds at that moment. Names are
    // trimmed before they are compared.
    auto stored = [this] {
        QStringList rows;
        for (auto q = db_.query("SELECT IME FROM API_AKTIVNA_POLJA ORDER BY IME"); !q->eof(); q->next())
            rows << q->field("IME").as_string().trimmed();
        return rows;
    };
    const QStringList before = stored();
    ASSERT_EQ(before.size(), 2);
    // The second row is refused: the first one's delete and insert go back with it.
    db_.exec("CREATE EXCEPTION E_ZAVRNJENO 'zavrnjeno'");
    // Refuses just sif_posta. sif_partner comes before it in the inventory, so by then there is
    // work to undo.
    db_.exec("CREATE TRIGGER T_ZAVRNI FOR API_AKTIVNA_POLJA BEFORE INSERT AS BEGIN "
             "IF (NEW.IME = 'sif_posta') THEN EXCEPTION E_ZAVRNJENO; END");
    memdata::MemDataset table(QStringLiteral("MEM"));
    create_field_inventory_table(table);
    collect_form_fields(&form, table);
    // Called directly and not through export_form_fields, to see the result it returns.
    EXPECT_FALSE(store_field_inventory(&form, table));
    // Had the deletes stayed in force, the old sif_posta row would be gone, since its replacement
    // was refused.
    EXPECT_EQ(stored(), before);
    EXPECT_FALSE(ui->take_message_texts().isEmpty());  // the refusal was said
}

// The size line of a hint: the control's size as it stands.
QString size_line(const QWidget* w) { return QStringLiteral("Širina %1 Višina %2\n").arg(w->width()).arg(w->height()); }

TEST_F(FieldInventoryTest, HintsTellWhereTheDataLives) {
    Tform_partner form(&partner_);
    form.show();
    current_company().user_id = -1;
    show_field_data_in_hints(&form);
    // The field name is in upper case here, while the inventory row keeps Sifra as it was set. The
    // position is counted from beyond the tab page: the page's own offset, which depends on the
    // height of the tab bar, is added to 120 and 20.
    EXPECT_EQ(form.sifra->toolTip(), "Naziv komponente tvsifedit: sif_partner\nTabela: PARTNER\nPolje v bazi: SIFRA\n"
                                     "Šifrant: PARTNER\n" + size_line(form.sifra) +
                                     "Pozicija levega zgornjega vogala: X = " +
                                         QString::number(120 + form.sifra->parentWidget()->x()) + ", Y = " +
                                         QString::number(20 + form.sifra->parentWidget()->y()) + "\n");
    // The line with the maximum length comes from setMaxLength(40) and stands between size and
    // position.
    EXPECT_TRUE(form.naziv->toolTip().startsWith("Naziv komponente tedit: naziv\n" + size_line(form.naziv) +
                                                 "Max dolžina polja je 40\nPozicija"));
    EXPECT_TRUE(form.vrsta->toolTip().startsWith("Naziv komponente TCombobox: vrsta\n" + size_line(form.vrsta)));
    // The designed widths; the heights are what the font in use gives (24 at least).
    EXPECT_EQ(form.sifra->width(), 100);
    EXPECT_GE(form.naziv->height(), 24);
    EXPECT_TRUE(form.findChild<QLabel*>("l_naziv")->toolTip().startsWith("Naziv komponente TLabel: l_naziv\n"));
    EXPECT_EQ(form.findChild<QPushButton*>("b_potrdi")->toolTip(), "");
    // An edit without a data source: the name line only.
    TVSifEdit free_edit(&form);
    free_edit.setObjectName("prosto");
    // The first two lines are compared: the name is followed directly by the position, with no
    // table, field or size between them. The edit was never placed, so it stands at 0, 0.
    EXPECT_EQ(field_data_hint(&free_edit).section('\n', 0, 1), "Naziv komponente tvsifedit: prosto\nPozicija levega "
                                                                "zgornjega vogala: X = 0, Y = 0");
    // The tab widget's pages and the panel are no data controls and are not listed.
    const QStringList messages = ui->take_message_texts();
    EXPECT_TRUE(messages.isEmpty());
}

}  // namespace
}  // namespace zeter
