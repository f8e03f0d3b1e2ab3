// The grid columns form on a database grid and a cx grid view: the row editor, F5's
// removal of a repeated field, forbidden fields and the ban at F9, the hidden rows, the
// slot choice and Esc, and a picture of the form and of a grid menu.
#include "grids/columns/form_nastavitev_grida.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/handlers/vk_grid.h"
#include "grids/tests/grid_fixture.h"
#include "paramdialog/testing/ekran_script.h"

#include <QComboBox>
#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace zeter::grids {
namespace {

// The order fixes the row numbers used in the tests: SIFRA is row 1 and KRAJ row 6. Three of the
// names contain NAB, which the filter test counts on.
const QStringList kColumnsFormFields{"SIFRA", "NAZIV", "NABAVNA_CENA", "NAB_VREDNOST", "NABAVNIK", "KRAJ"};

// Rows count from 1 up to and including row_count(). Value 0 of a row is its number, one less than
// the row's position, and value 1 is the field name.
QStringList fields_of(Tform_nastavitev_grida& form) {
    QStringList out;
    for (int r = 1; r <= form.row_count(); ++r)
        out << form.row(r).at(1);
    return out;
}

class ColumnsFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        defs_.ime_programa = "TESTPROG";
        set_table_definitions(&defs_);
    }
    // The definitions are registered by pointer, so the pointer is cleared before defs_ is
    // destroyed with the fixture.
    void TearDown() override { set_table_definitions(nullptr); }
    TDatoteke defs_;
    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
};

TEST_F(ColumnsFormTest, RowsEditorAndF5RemovesTheOtherRowOfTheSameField) {
    test::DbGridForm f("form_a", kColumnsFormFields);
    Tform_nastavitev_grida form;
    form.set_db_grid(f.grid);
    form.show();
    EXPECT_EQ(fields_of(form), kColumnsFormFields);
    EXPECT_EQ(form.row(2), QStringList({"1", "NAZIV", "NAZIV", form.row(2).at(3), "viden"}));
    EXPECT_EQ(form.polje->count(), kColumnsFormFields.size());
    // Typed in lower case, the filter still leaves NABAVNA_CENA, NAB_VREDNOST and NABAVNIK in the
    // list.
    form.filter->setText("nab");
    form.filterChange();
    EXPECT_EQ(form.polje->count(), 3);
    // Row 4 becomes a second KRAJ: confirming it removes row 6.
    form.sgridSelectCell(4);
    EXPECT_EQ(form.filter->text(), "");
    form.polje->setCurrentIndex(form.polje->findText("KRAJ"));
    form.opis->setText("Kraj");
    // Row 4 changes from NAB_VREDNOST to KRAJ and the old KRAJ in row 6 goes, which leaves five
    // rows with the editor still on row 4.
    form.Button2Click();
    EXPECT_EQ(fields_of(form), QStringList({"SIFRA", "NAZIV", "NABAVNA_CENA", "KRAJ", "NABAVNIK"}));
    EXPECT_EQ(form.tr_vrsta, 4);
    form.BitBtn1Click();  // GOR
    EXPECT_EQ(fields_of(form), QStringList({"SIFRA", "NAZIV", "KRAJ", "NABAVNA_CENA", "NABAVNIK"}));
    EXPECT_EQ(form.tr_vrsta, 3);
    // Puts an empty row in at the current position and moves the rest down; F7 then removes that
    // same row, so the list is as before.
    form.Button5Click();  // F6 at row 3
    EXPECT_EQ(fields_of(form), QStringList({"SIFRA", "NAZIV", "", "KRAJ", "NABAVNA_CENA", "NABAVNIK"}));
    form.Button1Click();  // F7
    EXPECT_EQ(fields_of(form), QStringList({"SIFRA", "NAZIV", "KRAJ", "NABAVNA_CENA", "NABAVNIK"}));
    // Moving, inserting and deleting renumber the rows, so row 5 has number 4 again.
    EXPECT_EQ(form.row(5).at(0), "4");
}

TEST_F(ColumnsFormTest, F9AppliesWithForbiddenFieldsAndTheBanAndEscInTheSlotDialogKeepsTheColumns) {
    test::DbGridForm f("form_a", kColumnsFormFields);
    Tform_nastavitev_grida form;
    form.set_db_grid(f.grid);
    form.PrepovedanaPolja = "KRAJ";
    form.SplosnaPrepovedNabavnihPolj = true;
    form.show();
    form.sgridSelectCell(1);
    form.viden->setChecked(false);
    form.Button2Click();  // SIFRA hidden
    form.sgridSelectCell(6);
    // With the last row gone the editor stands on row 5, so F6 opens an empty row there and KRAJ
    // ends up before NABAVNIK.
    form.Button1Click();  // KRAJ gone from the list... and back as forbidden below
    form.Button5Click();
    form.polje->setCurrentIndex(form.polje->findText("KRAJ"));
    form.opis->setText("Kraj");
    // KRAJ is ticked as visible, so if it is hidden afterwards, only PrepovedanaPolja can have
    // done it.
    form.viden->setChecked(true);
    form.Button2Click();
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        EXPECT_TRUE(test::dialog_lines(d.dialog())
                        .contains("Prve štiri nastavitve se shranjujejo v lokalni register računalnika,"));
        // Esc gives up only the choice of a slot: nastavi stays 0 and no column is stored, yet the
        // grid itself gets the new columns.
        d.esc();
    });
    form.Button4Click();
    EXPECT_EQ(script.played(), 1);
    EXPECT_EQ(form.nastavi, 0);
    EXPECT_EQ(f.all_fields(), QStringList({"SIFRA", "NAZIV", "NABAVNA_CENA", "NAB_VREDNOST", "KRAJ", "NABAVNIK"}));
    // SIFRA is hidden by its tick, KRAJ as forbidden, and NABAVNA_CENA and NAB_VREDNOST by the
    // general ban. NABAVNIK stays, although its name begins alike.
    EXPECT_EQ(f.shown_fields(), QStringList({"NAZIV", "NABAVNIK"}));
    EXPECT_TRUE(settings_.contents().isEmpty() || !settings_.contents().contains("kolona"));
}

TEST_F(ColumnsFormTest, HiddenRowsGoTogetherAndDefaultsComeBack) {
    test::DbGridForm f("form_a", kColumnsFormFields);
    apply_grid_columns(f.grid, {{true, "Šifra", "SIFRA", 40}, {false, "a", "NAZIV", 40}, {false, "b", "KRAJ", 40},
                                {false, "c", "NABAVNIK", 40}, {true, "Cena", "NABAVNA_CENA", 40}});
    Tform_nastavitev_grida form;
    form.set_db_grid(f.grid);
    form.def_col = {{true, "Šifra", "SIFRA", 60}, {false, "Kraj", "KRAJ", 70}};
    form.show();
    // Takes out the three hidden rows at once. The remaining two keep their old numbers, so
    // NABAVNA_CENA, fifth before, still shows 4.
    form.Button7Click();
    EXPECT_EQ(fields_of(form), QStringList({"SIFRA", "NABAVNA_CENA"}));
    EXPECT_EQ(form.row(2).at(0), "4");  // numbers kept
    // The defaults replace the whole list and are not merged into it, so NABAVNA_CENA goes and
    // KRAJ returns as hidden.
    form.Button6Click();
    EXPECT_EQ(fields_of(form), QStringList({"SIFRA", "KRAJ"}));
    EXPECT_EQ(form.row(2).at(4), "skrit");
}

TEST_F(ColumnsFormTest, CxViewKeepsColumnsNotListedHiddenAndTheSlotIsChosen) {
    test::CxGridForm f("form_p", kColumnsFormFields);
    Tform_nastavitev_grida form;
    form.set_cx_view(f.view);
    for (int n = 1; n <= 12; ++n)
        form.ime_gridov[static_cast<std::size_t>(n)] = QStringLiteral("Neimenovan-%1").arg(n);
    // The dialog counts its choices from 0 and the slots count from 1, so slot 2 is offered as
    // choice 1, and picking choice 6 gives slot 7.
    form.trenutna_nastavitev = 2;
    form.show();
    form.sgridSelectCell(2);
    form.Button1Click();  // NAZIV out of the list
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        EXPECT_EQ(d.choice(test::field_of(d.dialog(), "Kam shranim preglednico")), 1);
        d.set_choice(test::field_of(d.dialog(), "Kam shranim preglednico"), 6);
        d.f9();
    });
    form.Button4Click();
    EXPECT_EQ(form.nastavi, 7);
    EXPECT_EQ(f.shown_fields(), QStringList({"SIFRA", "NABAVNA_CENA", "NAB_VREDNOST", "NABAVNIK", "KRAJ"}));
    // NAZIV was taken off the list but is still among the view's six columns, only hidden.
    EXPECT_EQ(f.view->header()->count(), kColumnsFormFields.size());
}

TEST_F(ColumnsFormTest, PicturesOfTheFormAndOfAGridMenu) {
    // Kept in the folder ZETER_TEST_PICTURES names, else in the test's own.
    QTemporaryDir own;
    // The temporary folder is deleted when the test ends, so the pictures remain only if the
    // variable names another one.
    const QString out = qEnvironmentVariable("ZETER_TEST_PICTURES", own.path());
    QDir().mkpath(out);
    test::DbGridForm f("form_a", kColumnsFormFields);
    Tform_nastavitev_grida form;
    form.set_db_grid(f.grid);
    form.show();
    const QImage shot = form.grab().toImage();
    EXPECT_GT(shot.width(), 400);
    EXPECT_TRUE(shot.save(out + "/nastavitev_grida.png"));
    TVKGrid h(f.grid, &f.form, false);
    h.ApplyStartLayout();
    QMenu* menu = h.BuildGridMenu(false);
    // The menu is not popped up, so it is fitted to its entries here before its picture is taken.
    menu->adjustSize();
    const QImage menu_shot = menu->grab().toImage();
    EXPECT_GT(menu_shot.height(), 40);
    EXPECT_TRUE(menu_shot.save(out + "/grid_menu.png"));
}

}  // namespace
}  // namespace zeter::grids
