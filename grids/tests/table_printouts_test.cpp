// User-defined table printouts on a real embedded database: the field classes, the list
// form's default printout from the visible grid columns, sharing between numbered forms,
// copies and owners, the editor (levels closed up, moves, the duplicate question, the
// checks on confirming) and the transactions that keep what was stored.
#include "core/db/query.h"
#include "core/state/company_state.h"
#include "core/system/workstation.h"
#include "forms/combos/vcombo_box.h"
#include "grids/printouts/form_tiskanje_iz_tabel.h"
#include "grids/printouts/form_tiskanje_iz_tabel_vnos.h"
#include "grids/printouts/printout_store.h"
#include "grids/tests/grid_fixture.h"
#include "grids/tests/listing_report.h"
#include "paramdialog/testing/ekran_script.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>

#include "forms/binding/header_widths.h"

#include <gtest/gtest.h>

namespace zeter::grids {
namespace {

using db::FieldType;

TEST(TablePrintoutClasses, EveryFieldTypeHasItsClassAndWidth) {
    struct Case {
        FieldType type;
        FieldClass cls;
        std::optional<int> width;
    };
    // Only listed types have a class: VarChar is text but Char has none, and Integer has one while
    // SmallInt and BigInt do not. A type without a class also gets no width.
    const Case cases[] = {
        {FieldType::VarChar, FieldClass::Text, 30},  {FieldType::TextBlob, FieldClass::Text, 30},
        {FieldType::Blob, FieldClass::Text, 30},     {FieldType::Integer, FieldClass::Integer, 8},
        {FieldType::Double, FieldClass::Amount, 16}, {FieldType::Float, FieldClass::Amount, 16},
        {FieldType::Date, FieldClass::Date, 10},     {FieldType::Time, FieldClass::Date, 10},
        {FieldType::Timestamp, FieldClass::Date, 10}, {FieldType::Char, FieldClass::None, std::nullopt},
        {FieldType::SmallInt, FieldClass::None, std::nullopt}, {FieldType::BigInt, FieldClass::None, std::nullopt},
        {FieldType::Numeric, FieldClass::None, std::nullopt}, {FieldType::Boolean, FieldClass::None, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        db::FieldDef f;
        f.type = c.type;
        // The same size is given to each type, so 30 appears as the width for text alone. The 8,
        // 16 and 10 prove that the other widths come from the class and ignore the size.
        f.size = 30;
        EXPECT_EQ(field_class(c.type), c.cls);
        EXPECT_EQ(default_width(f), c.width);
    }
}

TEST(TablePrintoutEditorRules, SubtotalGapsCloseAndConflictsAreFound) {
    struct Case {
        std::vector<int> in;
        std::vector<int> out;
    };
    // Levels are renumbered from 1 without gaps and keep their relative order. Equal levels stay
    // equal, so {3, 3, 0} becomes {1, 1, 0}, and 0 means no level and is left alone.
    const Case cases[] = {
        {{2, 3}, {1, 2}}, {{3}, {1}}, {{1, 3}, {1, 2}}, {{0, 2, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 2, 3}}, {{}, {}},
        {{3, 3, 0}, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        std::vector<PrintoutColumn> cols;
        for (int level : c.in) {
            cols.emplace_back();
            cols.back().vmesna_vsota = level;
        }
        uredi_vmesne_vsote(cols);
        std::vector<int> got;
        for (const PrintoutColumn& col : cols)
            got.push_back(col.vmesna_vsota);
        EXPECT_EQ(got, c.out);
    }
    // One setting alone is fine whatever its value; two of them set on the same column conflict.
    // The three true cases below cover each possible pair.
    EXPECT_FALSE(column_settings_conflict(0, 0, 0));
    EXPECT_FALSE(column_settings_conflict(2, 0, 0));
    EXPECT_FALSE(column_settings_conflict(0, 3, 0));
    EXPECT_FALSE(column_settings_conflict(0, 0, 1));
    EXPECT_TRUE(column_settings_conflict(1, 1, 0));
    EXPECT_TRUE(column_settings_conflict(0, 2, 2));
    EXPECT_TRUE(column_settings_conflict(1, 0, 1));
}

// A form with a database grid over typed fields: SIFRA integer, NAZIV text 40, CENA
// amount, DATUM date, NABCENA amount, STEV small integer.
struct TypedGrid {
    // The object name and the window title both matter: the first is the key the printouts are
    // stored under, the second ends up in the name of the default printout.
    explicit TypedGrid(const QString& form_name) {
        form.setObjectName(form_name);
        form.setWindowTitle(QStringLiteral("Partnerji"));
        data.add_field("SIFRA", FieldType::Integer);
        data.add_field("NAZIV", FieldType::VarChar, 40);
        data.add_field("CENA", FieldType::Double);
        data.add_field("DATUM", FieldType::Date);
        data.add_field("NABCENA", FieldType::Double);
        data.add_field("STEV", FieldType::SmallInt);
        data.open();
        data.append_record({1, "Ena", 1.5, QDate(2026, 3, 1), 1.0, 5});
        model.set_dataset(&data);
        // NAZIV alone has a caption of its own, which lets the tests see that the column title,
        // not the field name, is taken into the printout.
        model.set_columns({TableColumn::value("SIFRA"), TableColumn::value("NAZIV", "Naziv partnerja"),
                           TableColumn::value("CENA"), TableColumn::value("DATUM"), TableColumn::value("NABCENA"),
                           TableColumn::value("STEV")});
        grid = new QTableView(&form);
        grid->setObjectName(QStringLiteral("dbGrid"));
        grid->setModel(&model);
        // The hidden column must stay out of the default printout, yet it can still be added by
        // hand in the editor.
        grid->horizontalHeader()->setSectionHidden(2, true);  // CENA not shown
    }
    // Members are destroyed in reverse order: the model goes before the dataset it reads, and the
    // form goes last and takes the grid with it.
    QWidget form;
    memdata::MemDataset data{QStringLiteral("PARTNER")};
    DatasetTableModel model;
    // Owned by the form as its child, so it must not be deleted separately.
    QTableView* grid = nullptr;
};

class TablePrintoutsTest : public ::testing::Test {
protected:
    // The user name and id set here are what the owner check and the change stamps are compared
    // with later. The state is reset on both sides, so no user leaks into another test.
    void SetUp() override {
        reset_company_state();
        current_company().user = "JANEZ";
        current_company().user_id = 7;
        ASSERT_TRUE(ensure_printout_tables());
    }
    void TearDown() override { reset_company_state(); }

    // The list form over the grid as F5/opening leaves it (not shown modally).
    std::unique_ptr<Tform_tiskanje_iz_tabel> open_list(TypedGrid& g, const QString& forbidden = {},
                                                       bool purchase = false) {
        // The bans reach the list as properties of the grid, so they have to be set before
        // FormShow, which makes the default printout when the form has none.
        g.grid->setProperty(kForbiddenFieldsProperty, forbidden);
        g.grid->setProperty(kPurchaseBanProperty, purchase);
        auto list = std::make_unique<Tform_tiskanje_iz_tabel>();
        list->grid = g.grid;
        // Calling FormShow directly does the work of opening without a modal loop that would block
        // the test.
        list->FormShow();
        return list;
    }
    // Gives each stored column as field and width, in ZS order, such as "NAZIV:40". A null width
    // shows as "-", which keeps it apart from a stored zero.
    QStringList stored_fields(int sifra) {
        QStringList out;
        auto q = ldb_.db.query(QStringLiteral("SELECT IME_POLJA, SIRINA FROM IZPISI_TABEL_STOLPCI WHERE SIFRA = %1 "
                                              "ORDER BY ZS")
                                   .arg(sifra));
        for (q->first(); !q->eof(); q->next())
            out << q->field(0).as_string().trimmed() + u':' +
                       (q->field(1).is_null() ? QStringLiteral("-") : q->field(1).as_string());
        return out;
    }
    // Counts the rows of the table itself, so printouts that the list hides because of their owner
    // are included.
    int printouts() { return ldb_.count("SELECT COUNT(*) FROM IZPISI_TABEL"); }

    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    test::LayoutDatabase ldb_;
};

TEST_F(TablePrintoutsTest, FirstOpeningMakesTheDefaultPrintoutAndTheSecondShowsIt) {
    TypedGrid g(QStringLiteral("FORM_PARTNERJI"));
    auto list = open_list(g);
    ASSERT_TRUE(list->fdat());
    EXPECT_EQ(list->ime_form, "FORM_PARTNERJI");
    // The grid's object name is "dbGrid"; it is stored in upper case.
    EXPECT_EQ(list->ime_grid, "DBGRID");
    ASSERT_EQ(list->fdat()->record_count(), 1);
    const int code = list->current_code();
    EXPECT_EQ(list->fdat()->field("NAZIV").as_string().trimmed(), "Izpis iz maske Partnerji");
    EXPECT_EQ(list->fdat()->field("IME_PROGRAMA").as_string().trimmed(), "TESTPROG");
    // The visible columns in order, widths by class; a small integer gets none.
    EXPECT_EQ(stored_fields(code), QStringList({"SIFRA:8", "NAZIV:40", "DATUM:10", "NABCENA:16", "STEV:-"}));
    auto q = ldb_.db.query(QStringLiteral("SELECT OPIS_STOLPCA, VRSTICA, DECIMALK FROM IZPISI_TABEL_STOLPCI WHERE "
                                          "SIFRA = %1 AND ZS = 2")
                               .arg(code));
    EXPECT_EQ(q->field(0).as_string().trimmed(), "Naziv partnerja");
    EXPECT_EQ(q->field(1).as_integer(), 1);
    EXPECT_EQ(q->field(2).as_integer(), 2);

    // A numbered copy of the form shares it; nothing new is made.
    TypedGrid again(QStringLiteral("FORM_PARTNERJI_2"));
    auto second = open_list(again);
    EXPECT_EQ(second->ime_form, "FORM_PARTNERJI");
    EXPECT_EQ(second->fdat()->record_count(), 1);
    EXPECT_EQ(second->current_code(), code);
    EXPECT_EQ(printouts(), 1);

    // "Izdelaj iz preglednice" asks, then makes another one.
    ui_->answer_next(false);
    second->izdelaj_iz_preglednice_Click();
    EXPECT_EQ(printouts(), 1);
    ui_->answer_next(true);
    second->izdelaj_iz_preglednice_Click();
    EXPECT_EQ(printouts(), 2);
}

// The list of printouts as it shows: its columns under their captions, each caption whole.
TEST_F(TablePrintoutsTest, TheListShowsItsColumnsUnderTheirCaptionsWhole) {
    TypedGrid g(QStringLiteral("FORM_PARTNERJI"));
    auto list = open_list(g);
    // The form has to be really shown here, so that the header and its column widths are laid out
    // before they are measured.
    list->show();
    QTableView* shown = list->grid_dat;
    QStringList captions;
    for (int c = 0; c < shown->model()->columnCount(); ++c) {
        // Captions are gathered for hidden columns too, while the width is checked just for the
        // visible ones.
        captions << shown->model()->headerData(c, Qt::Horizontal).toString();
        if (!shown->isColumnHidden(c)) {
            // The width must cover what the header needs for its caption, else the text would be
            // cut off.
            EXPECT_GE(shown->columnWidth(c), header_width_needed(shown->horizontalHeader(), c))
                << captions.back().toStdString();
        }
    }
    EXPECT_EQ(captions, QStringList({"Šifra", "Naziv izpisa", "Naslov izpisa", "Lastnik - uporabnik",
                                     "Lastnik - postaja", "Spremenil", "Spremenjeno", "Postaja spremembe"}));
}

TEST_F(TablePrintoutsTest, ForbiddenAndPurchaseFieldsAreNotTakenIn) {
    TypedGrid g(QStringLiteral("FORM_CENE"));
    // Two separate bans are at work: DATUM is forbidden by name, and the purchase ban takes out
    // NABCENA. CENA is missing from the default merely because its column is hidden.
    auto list = open_list(g, QStringLiteral("DATUM"), true);
    EXPECT_EQ(stored_fields(list->current_code()), QStringList({"SIFRA:8", "NAZIV:40", "STEV:-"}));
    Tform_tiskanje_iz_tabel_vnos editor(list.get(), false);
    editor.FormShow();
    // The editor offers CENA, since a hidden column may be added by hand, but neither of the two
    // banned fields.
    QStringList offered;
    for (editor.m_polja.first(); !editor.m_polja.eof(); editor.m_polja.next())
        offered << editor.m_polja.field("IME_POLJA").as_string();
    EXPECT_EQ(offered, QStringList({"SIFRA", "NAZIV", "CENA", "STEV"}));
}

TEST_F(TablePrintoutsTest, CopyDeleteOwnersAndTheWrongObject) {
    // The name ends in an underscore without a number, so nothing may be cut off; only a numbered
    // ending marks a copy of a form.
    TypedGrid g(QStringLiteral("FORM_X_"));
    auto list = open_list(g);
    EXPECT_EQ(list->ime_form, "FORM_X_");
    const int first = list->current_code();
    ui_->answer_next(true);
    list->kopirajClick();
    EXPECT_EQ(test::message_texts(ui_->messages()).value(0),
              "Ali res kopiram nastavitev izpisa Izpis iz maske Partnerji v drugo ?");
    ASSERT_EQ(list->fdat()->record_count(), 2);
    // After copying, the list stands on the new printout, so the current code is that of the copy.
    const int copy = list->current_code();
    EXPECT_NE(copy, first);
    EXPECT_EQ(list->fdat()->field("NAZIV").as_string().trimmed(), "Izpis iz maske Partnerji");
    EXPECT_EQ(stored_fields(copy), stored_fields(first));

    // Owned by another workstation or user: not listed; by this one: listed.
    ldb_.db.exec(QStringLiteral("UPDATE IZPISI_TABEL SET LASTNIK_POSTAJA = 'DRUGA' WHERE SIFRA = %1").arg(copy));
    list->refresh();
    EXPECT_EQ(list->fdat()->record_count(), 1);
    // Now the workstation matches but the user does not. Both owner fields have to fit, so the
    // copy stays hidden until the user is set to JANEZ as well.
    ldb_.db.exec(QStringLiteral("UPDATE IZPISI_TABEL SET LASTNIK_POSTAJA = '%1', LASTNIK_UPORABNIK = 'MICKA' "
                                "WHERE SIFRA = %2")
                     .arg(station_name().left(20))
                     .arg(copy));
    list->refresh();
    EXPECT_EQ(list->fdat()->record_count(), 1);
    ldb_.db.exec(QStringLiteral("UPDATE IZPISI_TABEL SET LASTNIK_UPORABNIK = 'JANEZ' WHERE SIFRA = %1").arg(copy));
    list->refresh();
    EXPECT_EQ(list->fdat()->record_count(), 2);

    // Delete asks; the columns go with the row.
    list->refresh(copy);
    ui_->answer_next(true);
    list->brisiClick();
    EXPECT_EQ(printouts(), 1);
    EXPECT_EQ(ldb_.count(QStringLiteral("SELECT COUNT(*) FROM IZPISI_TABEL_STOLPCI WHERE SIFRA = %1").arg(copy)), 0);
    // Deleting the copy must leave the columns of the other printout in place.
    EXPECT_FALSE(stored_fields(first).isEmpty());

    ui_->clear_messages();
    // A plain widget is no grid, so the call must end with the message instead of opening a list.
    QWidget plain;
    open_table_printout(&plain, {}, {});
    EXPECT_EQ(test::message_texts(ui_->messages()), QStringList({"Napačen tip objekta za tiskanje iz tabele!"}));
}

TEST_F(TablePrintoutsTest, EditorMovesAddsAndStoresLevelsClosedUp) {
    TypedGrid g(QStringLiteral("FORM_PARTNERJI"));
    auto list = open_list(g);
    const int code = list->current_code();
    Tform_tiskanje_iz_tabel_vnos editor(list.get(), false);
    editor.FormShow();
    ASSERT_EQ(editor.m_stolpci.record_count(), 5);
    // Walks through the columns and then returns to the row it started from. The move buttons act
    // on the current row, so a check that lost the position would change the next step.
    auto order = [&] {
        QStringList out;
        const int keep = editor.m_stolpci.position();
        for (editor.m_stolpci.first(); !editor.m_stolpci.eof(); editor.m_stolpci.next())
            out << editor.m_stolpci.field("IME_POLJA").as_string();
        editor.m_stolpci.move_to(keep);
        return out;
    };
    // GOR on the first and DOL on the last change nothing.
    editor.m_stolpci.first();
    editor.gorClick();
    editor.m_stolpci.last();
    editor.dolClick();
    EXPECT_EQ(order(), QStringList({"SIFRA", "NAZIV", "DATUM", "NABCENA", "STEV"}));
    // Positions count from 0, so this is NAZIV, the second column.
    editor.m_stolpci.move_to(1);
    editor.gorClick();
    EXPECT_EQ(order(), QStringList({"NAZIV", "SIFRA", "DATUM", "NABCENA", "STEV"}));
    EXPECT_EQ(editor.m_stolpci.field("IME_POLJA").as_string(), "NAZIV");
    // The moved row stays the current one, so two clicks in a row carry the same column: NAZIV
    // goes from first place to third.
    editor.dolClick();
    editor.dolClick();
    EXPECT_EQ(order(), QStringList({"SIFRA", "DATUM", "NAZIV", "NABCENA", "STEV"}));

    // A field already a column: asked first, added only after yes.
    editor.m_polja.locate("IME_POLJA", {"NAZIV"});
    ui_->answer_next(false);
    editor.dodajClick();
    EXPECT_EQ(editor.m_stolpci.record_count(), 5);
    EXPECT_EQ(test::message_texts(ui_->messages()).value(0),
              "Stolpec, v katerm se izpisujejo podatki iz polja NAZIV Ali ga vseeno dodam ?");
    ui_->answer_next(true);
    editor.dodajClick();
    ASSERT_EQ(editor.m_stolpci.record_count(), 6);
    // An added column goes to the end with the next number, 6, and becomes the current row. Its
    // width comes from the field, 40 for NAZIV.
    EXPECT_EQ(editor.m_stolpci.field("ZS").as_integer(), 6);
    EXPECT_EQ(editor.m_stolpci.field("SIRINA").as_integer(), 40);
    // CENA is not a column yet, so no question comes up and no answer is queued.
    editor.m_polja.locate("IME_POLJA", {"CENA"});
    editor.dodajClick();
    EXPECT_EQ(editor.m_stolpci.field("SIRINA").as_integer(), 16);

    // Levels 2 and 3 only, stored as 1 and 2.
    for (auto [field, level] : {std::pair{"DATUM", 2}, std::pair{"STEV", 3}}) {
        ASSERT_TRUE(editor.m_stolpci.locate("IME_POLJA", {field}));
        editor.m_stolpci.edit();
        editor.m_stolpci.set_value("VMESNA_VSOTA", level);
        editor.m_stolpci.post();
    }
    editor.naslov_izpisa->setText(QStringLiteral("Seznam"));
    ui_->answer_next(true);
    editor.potrdiClick();
    // An existing printout is rewritten under its own code, so what refers to it by code stays
    // valid.
    EXPECT_EQ(editor.saved_code(), code);
    auto q = ldb_.db.query(QStringLiteral("SELECT IME_POLJA, VMESNA_VSOTA FROM IZPISI_TABEL_STOLPCI WHERE SIFRA = %1 "
                                          "AND VMESNA_VSOTA > 0 ORDER BY ZS")
                               .arg(code));
    QStringList levels;
    for (q->first(); !q->eof(); q->next())
        levels << q->field(0).as_string().trimmed() + u'=' + q->field(1).as_string();
    EXPECT_EQ(levels, QStringList({"DATUM=1", "STEV=2"}));
    // Seven columns: the five from the grid, NAZIV a second time, and CENA.
    EXPECT_EQ(stored_fields(code).size(), 7);
    auto h = ldb_.db.query(QStringLiteral("SELECT NASLOV_IZPISA, SPR_UPORABNIK, SPR_ID_UPORABNIK FROM IZPISI_TABEL "
                                          "WHERE SIFRA = %1")
                               .arg(code));
    EXPECT_EQ(h->field(0).as_string().trimmed(), "Seznam");
    EXPECT_EQ(h->field(1).as_string().trimmed(), "JANEZ");
    EXPECT_EQ(h->field(2).as_integer(), 7);
}

TEST_F(TablePrintoutsTest, ColumnFormRefusesConflictingSettingsAndStoresTheDigits) {
    TypedGrid g(QStringLiteral("FORM_PARTNERJI"));
    auto list = open_list(g);
    Tform_tiskanje_iz_tabel_vnos editor(list.get(), false);
    editor.FormShow();
    // The column form works on the current row of the editor, so the row is chosen before the form
    // is opened.
    ASSERT_TRUE(editor.m_stolpci.locate("IME_POLJA", {"NAZIV"}));
    ui_->clear_messages();
    {
        // The block destroys the column form before the editor is checked, so the values read
        // afterwards are those in the editor's dataset.
        Tform_tiskanje_iz_tabel_knjizba_vnos form(&editor);
        form.FormShow();
        EXPECT_EQ(form.ime_polja->text(), "NAZIV");
        EXPECT_FALSE(form.ime_polja->isEnabled());
        ASSERT_GE(form.sifrant->count(), 1);
        EXPECT_EQ(form.sifrant->itemText(0), "");
        EXPECT_EQ(form.vrstica->currentIndex(), 0);
        // A subtotal level and an ordering together are refused. No answer is queued for the first
        // click, because the check comes before the question.
        form.vmesna_vsota->setCurrentIndex(2);
        form.urejenost->setCurrentIndex(1);
        form.potrdiClick();
        EXPECT_EQ(test::message_texts(ui_->messages()),
                  QStringList({"Lahko je vnešena izbira območja ali vmesna vsota ali pa pokljukana urejenost ne pa "
                               "več stvari !!!"}));
        // A refused confirmation leaves preverjam false, and the form can be corrected and
        // confirmed again, as the next steps do.
        EXPECT_FALSE(form.preverjam);
        form.urejenost->setCurrentIndex(0);
        // The line box counts from 0 while the stored line counts from 1, so index 2 is stored as
        // 3. For the subtotal level the index is the stored value itself.
        form.vrstica->setCurrentIndex(2);
        form.opis_stolpca->setText(QStringLiteral("Ime"));
        form.sestevek->setChecked(true);
        ui_->answer_next(true);
        form.potrdiClick();
        EXPECT_TRUE(form.preverjam);
    }
    EXPECT_EQ(editor.m_stolpci.field("VMESNA_VSOTA").as_integer(), 2);
    EXPECT_EQ(editor.m_stolpci.field("VRSTICA").as_integer(), 3);
    EXPECT_EQ(editor.m_stolpci.field("SESTEVEK").as_integer(), 1);
    // The width was not touched in the form and must come through unchanged.
    EXPECT_EQ(editor.m_stolpci.field("SIRINA").as_integer(), 40);
    EXPECT_EQ(editor.m_stolpci.field("OPIS_STOLPCA").as_string(), "Ime");
}

TEST_F(TablePrintoutsTest, ConfirmingChecksTheNameAndTheAnswerAndMayStoreNoColumns) {
    TypedGrid g(QStringLiteral("FORM_PARTNERJI"));
    auto list = open_list(g);
    ui_->clear_messages();
    // True opens the editor for a new printout, so it starts without columns even though the list
    // stands on an existing one.
    Tform_tiskanje_iz_tabel_vnos editor(list.get(), true);
    editor.FormShow();
    EXPECT_EQ(editor.m_stolpci.record_count(), 0);
    // A name of blanks counts as no name. The check comes before the question, so no answer is
    // needed, and saved_code stays 0 as the sign that nothing was stored.
    editor.naziv->setText(QStringLiteral("   "));
    editor.potrdiClick();
    EXPECT_EQ(test::message_texts(ui_->messages()), QStringList({"Vnesi naziv izpisa!"}));
    EXPECT_EQ(editor.saved_code(), 0);
    editor.naziv->setText(QStringLiteral("Prazen"));
    ui_->answer_next(false);
    editor.potrdiClick();
    EXPECT_EQ(editor.saved_code(), 0);
    // The one printout is the default made when the list was opened; the refused confirmation
    // added none.
    EXPECT_EQ(printouts(), 1);
    ui_->answer_next(true);
    editor.potrdiClick();
    ASSERT_GT(editor.saved_code(), list->current_code());
    EXPECT_EQ(printouts(), 2);
    EXPECT_TRUE(stored_fields(editor.saved_code()).isEmpty());
    // The new printout takes its form, grid and program from the list it was opened from. Without
    // them the list could not find it again.
    auto q = ldb_.db.query(QStringLiteral("SELECT FORM, GRID, IME_PROGRAMA FROM IZPISI_TABEL WHERE SIFRA = %1")
                               .arg(editor.saved_code()));
    EXPECT_EQ(q->field(0).as_string().trimmed(), "FORM_PARTNERJI");
    EXPECT_EQ(q->field(1).as_string().trimmed(), "DBGRID");
    EXPECT_EQ(q->field(2).as_string().trimmed(), "TESTPROG");
}

TEST_F(TablePrintoutsTest, AFailedRewriteKeepsTheStoredPrintout) {
    TypedGrid g(QStringLiteral("FORM_PARTNERJI"));
    auto list = open_list(g);
    const int code = list->current_code();
    const QStringList before = stored_fields(code);
    // The header comes from the stored row and so carries its code, which makes the save a rewrite
    // of that printout instead of a new one.
    PrintoutHeader h = header_of(*list->fdat());
    h.naziv = QStringLiteral("Novo ime");
    std::vector<PrintoutColumn> twice(2);
    twice[0].zs = twice[1].zs = 4;  // the second insert breaks the key
    twice[0].ime_polja = twice[1].ime_polja = QStringLiteral("NAZIV");
    // The first column may already be in when the second one fails. Header and columns share one
    // transaction, so the new name and the removed columns are both undone.
    EXPECT_FALSE(save_printout(h, twice));
    EXPECT_EQ(stored_fields(code), before);
    auto q = ldb_.db.query(QStringLiteral("SELECT NAZIV FROM IZPISI_TABEL WHERE SIFRA = %1").arg(code));
    EXPECT_EQ(q->field(0).as_string().trimmed(), "Izpis iz maske Partnerji");
}

TEST_F(TablePrintoutsTest, RangeDefaultsAreClearedThenWritten) {
    TypedGrid g(QStringLiteral("FORM_PARTNERJI"));
    auto list = open_list(g);
    const int code = list->current_code();
    ASSERT_TRUE(save_range_defaults(code, {{1, "5", "9"}, {2, "O'Brien", ""}}));
    // The second save names column 2 alone, yet column 1 loses its "5" and "9" too: the remembered
    // values of the whole printout are cleared before the given ones are written.
    ASSERT_TRUE(save_range_defaults(code, {{2, "", "Ž%"}}));
    auto q = ldb_.db.query(QStringLiteral("SELECT ZS, IZB_OBM_PRIVZETO_OD, IZB_OBM_PRIVZETO_DO FROM "
                                          "IZPISI_TABEL_STOLPCI WHERE SIFRA = %1 ORDER BY ZS")
                               .arg(code));
    QStringList rows;
    for (q->first(); !q->eof(); q->next())
        rows << q->field(0).as_string() + u'[' + q->field(1).as_string().trimmed() + u'|' +
                    q->field(2).as_string().trimmed() + u']';
    EXPECT_EQ(rows, QStringList({"1[|]", "2[|Ž%]", "3[|]", "4[|]", "5[|]"}));
    // A value is put in each column, so the count of 0 afterwards shows that the button clears the
    // whole printout and not just one column.
    ldb_.db.exec(QStringLiteral("UPDATE IZPISI_TABEL_STOLPCI SET IZB_OBM_PRIVZETO_OD = 'x' WHERE SIFRA = %1").arg(code));
    list->brisi_izbire_obmocja_Click();
    EXPECT_EQ(ldb_.count(QStringLiteral("SELECT COUNT(*) FROM IZPISI_TABEL_STOLPCI WHERE SIFRA = %1 AND "
                                        "(IZB_OBM_PRIVZETO_OD <> '' OR IZB_OBM_PRIVZETO_DO <> '')")
                             .arg(code)),
              0);
}

TEST_F(TablePrintoutsTest, PrintingAsksTheRangesAndRemembersThemOnlyWhenTicked) {
    TypedGrid g(QStringLiteral("FORM_PARTNERJI"));
    g.data.append_record({2, "Dva", 2.5, QDate(2026, 3, 2), 1.0, 1});
    g.data.append_record({3, "Tri", 3.5, QDate(2026, 3, 3), 1.0, 1});
    auto list = open_list(g);
    const int code = list->current_code();
    // Gives NAZIV a from-to range with a remembered end, "stara". Column 1 gets a remembered "x"
    // but no range, so it isn't asked for and shows what saving does to the columns around it.
    ldb_.db.exec(QStringLiteral("UPDATE IZPISI_TABEL_STOLPCI SET IZBIRA_OBMOCJA = 1, IZB_OBM_PRIVZETO_DO = 'stara' "
                                "WHERE SIFRA = %1 AND ZS = 2")
                     .arg(code));
    ldb_.db.exec(
        QStringLiteral("UPDATE IZPISI_TABEL_STOLPCI SET IZB_OBM_PRIVZETO_OD = 'x' WHERE SIFRA = %1 AND ZS = 1").arg(code));
    // Returns the remembered pair of columns 1 and 2, written as "from|to", so both runs can be
    // compared with a single list.
    auto remembered = [&] {
        QStringList out;
        auto q = ldb_.db.query(QStringLiteral("SELECT IZB_OBM_PRIVZETO_OD, IZB_OBM_PRIVZETO_DO FROM "
                                              "IZPISI_TABEL_STOLPCI WHERE SIFRA = %1 AND ZS < 3 ORDER BY ZS")
                                   .arg(code));
        for (q->first(); !q->eof(); q->next())
            out << q->field(0).as_string().trimmed() + u'|' + q->field(1).as_string().trimmed();
        return out;
    };
    test::ListingReportGuard reports;
    test::EkranScript script;
    // The dialog steps are queued before the clicks, because the dialog runs inside tiskajClick.
    // The first run unticks the saving box, the second leaves it ticked.
    for (bool save : {false, true})
        script.then([save](test::EkranDriver& d) {
            const QString from = test::field_of(d.dialog(), "Naziv partnerja");
            // The second edit of a from-to range has the same name with VNOS2_ in place of VNOS_.
            // It must propose "stara" in both runs, since the first one stores nothing.
            EXPECT_EQ(d.text(QString(from).replace("VNOS_", "VNOS2_")), "stara");
            d.set_text(from, "D");
            d.set_text(QString(from).replace("VNOS_", "VNOS2_"), "T");
            const QString box = test::field_of(d.dialog(), "Shrani vrednosti izbire ");
            // The box starts out ticked each time; the unticked state of the first run is not
            // carried over to the second.
            EXPECT_TRUE(d.checked(box));
            d.set_check(box, save);
            d.f9();
        });
    list->tiskajClick();
    // Unticked, the remembered values stay as they were, including the "x" of column 1.
    EXPECT_EQ(remembered(), QStringList({"x|", "|stara"}));
    ldb_.db.exec(QStringLiteral("UPDATE IZPISI_TABEL SET NASLOV_IZPISA = 'Partnerji D-T' WHERE SIFRA = %1").arg(code));
    // The title was changed behind the list's back, so the list has to read the row again before
    // the second run can use it.
    list->refresh(code);
    list->tiskajClick();
    EXPECT_EQ(script.played(), 2);
    // Saving first clears the whole printout, so the "x" of column 1 is gone although that column
    // was never asked about.
    EXPECT_EQ(remembered(), QStringList({"|", "D|T"}));
    ASSERT_EQ(reports.reports.size(), 2u);
    // With no title set, the report falls back to the printout's name; the second run uses the
    // title.
    EXPECT_EQ(reports.reports[0].title, "Izpis iz maske Partnerji");
    EXPECT_EQ(reports.reports[1].title, "Partnerji D-T");
    EXPECT_EQ(reports.reports[1].headings, QStringList({"Naziv partnerja od: D  do: T"}));
    // "Ena" and "Dva" lie between "D" and "T", while "Tri" sorts after "T" because it is longer,
    // so the third row falls out.
    EXPECT_EQ(reports.reports[1].rows.size(), 2);  // Ena and Dva

    // Without columns: the dialog, then the information and no report.
    ldb_.db.exec(QStringLiteral("DELETE FROM IZPISI_TABEL_STOLPCI WHERE SIFRA = %1").arg(code));
    ui_->clear_messages();
    script.then([](test::EkranDriver& d) { d.f9(); });
    list->tiskajClick();
    EXPECT_EQ(test::message_texts(ui_->messages()), QStringList({"Stolpci niso nastavljeni !!!"}));
    EXPECT_EQ(reports.reports.size(), 2u);
}

}  // namespace
}  // namespace zeter::grids
