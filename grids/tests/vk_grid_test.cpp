// The database grid's layouts: slots 1-4 in the settings file, 5-8 in GRID on a real
// embedded database, the start layout, forbidden fields and the ban, the base key, the
// typed grid's widths, and the two menus.
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "forms/controls/vctrl_grid.h"
#include "grids/handlers/vc_grid.h"
#include "grids/handlers/vk_grid.h"
#include "grids/layout/grid_store.h"
#include "grids/layout/gridi_settings.h"
#include "grids/tests/grid_fixture.h"
#include "paramdialog/testing/ekran_script.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>

#include <gtest/gtest.h>

namespace zeter::grids {
namespace {

// Fields that each DbGridForm here starts with, in the program's own order. Tests compare
// all_fields() with this list to see that slot 0 is back, so a changed name or order changes their
// expected values too.
const QStringList kTen{"SIFRA", "NAZIV", "NABCENA", "NAB_VREDNOST", "CENA", "NABAVNIK", "KRAJ", "POSTA", "DRZAVA", "OPOMBA"};

// Turns a menu into lines of object name, "=" and text, with "-" for a separator, so one
// comparison covers order, keys and captions. The object name is also what MenuClick takes, for
// example "N6" or "GR".
QStringList action_names(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + "=" + a->text());
    return out;
}

// Gives each test its own company state, table definitions, settings folder and recorder of
// messages, so that a slot stored by one test can't show up in the next. The members are built
// before SetUp runs and destroyed after TearDown.
class VkGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_company_state();
        defs_.ime_programa = "TESTPROG";  // GRIDI is a section of the program
        set_table_definitions(&defs_);
    }
    void TearDown() override {
        // The registered pointer refers to the member defs_, so it is cleared here while that
        // member still exists.
        set_table_definitions(nullptr);
        reset_company_state();
    }
    TDatoteke defs_;
    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
};

// Ten fields less KRAJ from the list and less NABCENA and NAB_VREDNOST from the purchase ban leave
// seven shown. NABAVNIK stays although it also begins with NAB, so the ban must not go by that
// prefix alone.
TEST_F(VkGridTest, StartLayoutHidesForbiddenAndPurchaseFieldsAndSlotZeroRestoresThem) {
    test::DbGridForm f("form_artikli", kTen);
    TVKGrid h(f.grid, &f.form, false);
    h.PrepovedanaPolja = "KRAJ";
    h.SplosnaPrepovedNabavnihPolj = true;
    h.ApplyStartLayout();  // forbidden list not empty: slot 0 is loaded
    EXPECT_EQ(h.current_slot, 0);
    EXPECT_EQ(f.shown_fields(),
              QStringList({"SIFRA", "NAZIV", "CENA", "NABAVNIK", "POSTA", "DRZAVA", "OPOMBA"}));
    EXPECT_EQ(f.all_fields(), kTen);  // hidden, not gone
}

TEST_F(VkGridTest, SlotSavedWithTenThenSixColumnsLoadsSix) {
    {
        test::DbGridForm f("form_artikli", kTen);
        TVKGrid h(f.grid, &f.form, false);
        h.ApplyStartLayout();
        h.slot_names[2] = "Deset";
        ASSERT_TRUE(h.StoreSlot(2));
        // NAZIV comes twice with different captions and widths: a layout may repeat a field, so a
        // column is known by its position and not by its field. CENA is stored hidden to check
        // that it is kept in its place.
        apply_grid_columns(f.grid, {{true, "Šifra", "SIFRA", 50}, {true, "Naziv", "NAZIV", 200},
                                    {false, "Cena", "CENA", 60}, {true, "Kraj", "KRAJ", 70},
                                    {true, "Posta", "POSTA", 40}, {true, "Naziv 2", "NAZIV", 90}});
        ASSERT_TRUE(h.StoreSlot(2));
    }
    // The second save writes columns 0 to 5; entries 6 to 9 come from the first save alone. If
    // they stayed, loading the slot would add four old columns after the six.
    for (int i = 6; i < 10; ++i)
        EXPECT_EQ(read_gridi_text(slot_column_value("FORM_ARTIKLI-DBGRID", 2, i)), "") << i;
    EXPECT_EQ(read_gridi_text(slot_name_value("FORM_ARTIKLI-DBGRID", 2)), "Deset");

    // The form is now named form_artikli_3, yet it finds the layout stored by form_artikli: the
    // number at the end of the name does not become part of the key.
    test::DbGridForm f("form_artikli_3", kTen);
    TVKGrid h(f.grid, &f.form, false);
    h.ApplyStartLayout();
    h.LoadLayout(2);
    EXPECT_EQ(h.current_slot, 2);
    EXPECT_EQ(f.all_fields(), QStringList({"SIFRA", "NAZIV", "CENA", "KRAJ", "POSTA", "NAZIV"}));
    EXPECT_EQ(f.shown_fields(), QStringList({"SIFRA", "NAZIV", "KRAJ", "POSTA", "NAZIV"}));
    EXPECT_EQ(f.grid->horizontalHeader()->sectionSize(1), 200);
    // Column 5 is the second NAZIV. Its own caption shows that the two columns of one field don't
    // overwrite each other.
    EXPECT_EQ(f.model.headerData(5, Qt::Horizontal).toString(), "Naziv 2");
    EXPECT_EQ(read_setting("GRIDI", "FORM_ARTIKLI-DBGRID", 0).toInt(), 2);
    // The hidden column keeps its width for the next save.
    EXPECT_EQ(grid_columns(f.grid)[2].d_width, 60);
}

// Loading a layout keeps the user on his record: on the same field where the layout shows
// it, else on the layout's first shown column.
TEST_F(VkGridTest, LoadedLayoutKeepsTheCurrentRecord) {
    {
        test::DbGridForm f("form_artikli", kTen, 5);
        TVKGrid h(f.grid, &f.form, false);
        h.ApplyStartLayout();
        apply_grid_columns(f.grid, {{true, "Kraj", "KRAJ", 70}, {true, "Naziv", "NAZIV", 200}});
        h.slot_names[2] = "Dva";
        ASSERT_TRUE(h.StoreSlot(2));
        apply_grid_columns(f.grid, {{true, "Cena", "CENA", 60}, {false, "Kraj", "KRAJ", 70}});
        h.slot_names[3] = "Cena";
        ASSERT_TRUE(h.StoreSlot(3));
    }
    test::DbGridForm f("form_artikli_2", kTen, 5);
    TVKGrid h(f.grid, &f.form, false);
    h.ApplyStartLayout();
    // Row 3 on NAZIV is the starting point for both loads below; the row must stay 3 while the
    // column follows the field.
    f.grid->setCurrentIndex(f.model.index(3, kTen.indexOf("NAZIV")));
    h.LoadLayout(2);
    ASSERT_TRUE(f.grid->currentIndex().isValid());
    EXPECT_EQ(f.grid->currentIndex().row(), 3);
    // Compared by field and not by column number, because the number of a field's column depends
    // on the layout loaded.
    EXPECT_EQ(f.model.field_of_column(f.grid->currentIndex().column()), f.data->field_index("NAZIV"));
    h.LoadLayout(3);
    ASSERT_TRUE(f.grid->currentIndex().isValid());
    EXPECT_EQ(f.grid->currentIndex().row(), 3);
    // Slot 3 has no NAZIV and hides KRAJ, so the current cell moves to CENA, its only shown
    // column, still on row 3.
    EXPECT_EQ(f.model.field_of_column(f.grid->currentIndex().column()), f.data->field_index("CENA"));
}

// A stored column reads field;caption;width;shown. Of the six, IZGINILO is dropped because the
// data has no such field, and CENA because its caption is empty. NAZIV is hidden by its own 0,
// KRAJ by the forbidden list and NABCENA by the purchase ban, but those three stay in the grid,
// which leaves only SIFRA shown.
TEST_F(VkGridTest, SavedVisibilityForbiddenFieldsAndMissingFields) {
    const QString k = "FORM_A-DBGRID";
    write_setting("GRIDI", slot_column_value(k, 1, 0), "SIFRA;Šifra;40;1");
    write_setting("GRIDI", slot_column_value(k, 1, 1), "NAZIV;Naziv;100;0");
    write_setting("GRIDI", slot_column_value(k, 1, 2), "KRAJ;Kraj;100;1");
    write_setting("GRIDI", slot_column_value(k, 1, 3), "IZGINILO;Ga ni;100;1");
    write_setting("GRIDI", slot_column_value(k, 1, 4), "CENA;;100;1");
    write_setting("GRIDI", slot_column_value(k, 1, 5), "NABCENA;Nab. cena;80;1");
    // The bare key holds the number of the chosen slot, which ApplyStartLayout reads to open slot
    // 1.
    write_setting("GRIDI", k, 1);
    test::DbGridForm f("form_a", kTen);
    TVKGrid h(f.grid, &f.form, false);
    // Lower case on purpose: the forbidden list must match KRAJ whatever the case.
    h.PrepovedanaPolja = "kraj";
    h.SplosnaPrepovedNabavnihPolj = true;
    h.ApplyStartLayout();
    EXPECT_EQ(h.current_slot, 1);
    EXPECT_EQ(f.all_fields(), QStringList({"SIFRA", "NAZIV", "KRAJ", "NABCENA"}));
    EXPECT_EQ(f.shown_fields(), QStringList({"SIFRA"}));
}

TEST_F(VkGridTest, UsersGridParameterOpensItsSlotWhateverWasChosen) {
    const QString k = "FORM_A-DBGRID";
    write_setting("GRIDI", k, 1);
    write_setting("GRIDI", slot_column_value(k, 1, 0), "SIFRA;Šifra;40;1");
    write_setting("GRIDI", slot_column_value(k, 3, 0), "NAZIV;Naziv;100;1");
    // The *grid3; entry in the user's parameters wins over the choice of 1 recorded above, and it
    // is found after another parameter and a line break.
    current_company().menuji_opombe = "*PP_EMAIL_PARAM;\n*grid3;";
    test::DbGridForm f("form_a", kTen);
    TVKGrid h(f.grid, &f.form, false);
    h.ApplyStartLayout();
    EXPECT_EQ(h.current_slot, 3);
    EXPECT_EQ(f.all_fields(), QStringList({"NAZIV"}));
}

TEST_F(VkGridTest, MissingSlotFallsBackToTheChoiceAndThenToTheProgramColumns) {
    const QString k = "FORM_A-DBGRID";
    write_setting("GRIDI", slot_column_value(k, 2, 0), "NAZIV;Naziv;100;1");
    write_setting("GRIDI", k, 2);
    test::DbGridForm f("form_a", kTen);
    TVKGrid h(f.grid, &f.form, false);
    h.ApplyStartLayout();
    h.LoadLayout(4);  // nothing stored: the recorded choice 2
    EXPECT_EQ(h.current_slot, 2);
    EXPECT_EQ(f.all_fields(), QStringList({"NAZIV"}));
    h.LoadLayout(7);  // no database: slot 0
    EXPECT_EQ(h.current_slot, 0);
    EXPECT_EQ(f.all_fields(), kTen);
}

TEST_F(VkGridTest, LayoutUnderTheBaseKeyLoadsAndRecordsItsChoiceThere) {
    write_setting("GRIDI", slot_column_value("VF_IZBIRA_VNOSA-DBGRID", 2, 0), "NAZIV;Naziv;100;1");
    write_setting("GRIDI", slot_name_value("VF_IZBIRA_VNOSA-DBGRID", 2), "Stara");
    test::DbGridForm f("vf_izbira_vnosa", kTen);
    // The tooltip becomes part of the layout key, so the layout key and the base key differ; the
    // columns and the name above are stored under the base key only.
    f.form.setToolTip("Artikli");
    TVKGrid h(f.grid, &f.form, false);
    EXPECT_EQ(h.keys().layout, "VF_IZBIRA_VNOSA-DBGRID#Artikli#");
    h.ApplyStartLayout();
    h.LoadLayout(2);
    EXPECT_EQ(f.all_fields(), QStringList({"NAZIV"}));
    EXPECT_EQ(read_setting("GRIDI", "VF_IZBIRA_VNOSA-DBGRID", 0).toInt(), 2);
    // The choice belongs under the key where the layout was found; 0 here is the default for a
    // value that was not written.
    EXPECT_EQ(read_setting("GRIDI", "VF_IZBIRA_VNOSA-DBGRID#Artikli#", 0).toInt(), 0);
    // Fills slot_names[2] from the base key; StoreSlot below then writes that name under the
    // layout key.
    h.ReadSlotNames();
    EXPECT_EQ(h.slot_names[2], "Stara");
    // Saving moves it to the layout key and removes the old copy.
    ASSERT_TRUE(h.StoreSlot(2));
    EXPECT_FALSE(setting_exists("GRIDI", slot_column_value("VF_IZBIRA_VNOSA-DBGRID", 2, 0)));
    EXPECT_FALSE(setting_exists("GRIDI", slot_name_value("VF_IZBIRA_VNOSA-DBGRID", 2)));
    EXPECT_EQ(read_gridi_text(slot_name_value("VF_IZBIRA_VNOSA-DBGRID#Artikli#", 2)), "Stara");
}

// Slot 0 stands for the program's columns and is not a place to save to, so a quick save from it
// takes slot 1, gives it a default name, records it as the choice and reports once.
TEST_F(VkGridTest, QuickSaveOnProgramColumnsMakesSlotOne) {
    test::DbGridForm f("form_a", kTen);
    TVKGrid h(f.grid, &f.form, false);
    h.ApplyStartLayout();
    h.SaveCurrentLayout();
    EXPECT_EQ(h.current_slot, 1);
    EXPECT_EQ(read_gridi_text(slot_name_value("FORM_A-DBGRID", 1)), "Shranjena nastavitev");
    EXPECT_EQ(read_setting("GRIDI", "FORM_A-DBGRID", 0).toInt(), 1);
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(test::message_texts(ui_->messages())[0], "Nastavitev je shranjena !");
}

TEST_F(VkGridTest, UnwritableSettingsStoreReportsAndSaysNothingSaved) {
    test::DbGridForm f("form_a", kTen);
    TVKGrid h(f.grid, &f.form, false);
    h.ApplyStartLayout();
    // The start layout is applied before the folder goes, so only the save meets the failure. A
    // plain file in the folder's place stops writing even for a user whom permission bits would
    // not stop.
    QDir(settings_.folder()).removeRecursively();
    QFile blocker(settings_.folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder was
    blocker.close();
    h.SaveCurrentLayout();
    const QStringList texts = test::message_texts(ui_->messages());
    EXPECT_TRUE(texts.contains("Napaka pri zapisu v REGISTER!")) << texts.join("|").toStdString();
    EXPECT_FALSE(texts.contains("Nastavitev je shranjena !"));
    // A failed save must not move the handler to slot 1, which was never stored.
    EXPECT_EQ(h.current_slot, 0);
    // Puts the folder back for settings_, which is destroyed only after the test.
    QFile::remove(settings_.folder());
    QDir().mkpath(settings_.folder());
}

TEST_F(VkGridTest, SharedSlotSixLoadsAfterReopeningAndAFailedSaveKeepsTheOldSlot) {
    test::LayoutDatabase ldb;
    {
        test::DbGridForm f("form_a", kTen);
        TVKGrid h(f.grid, &f.form, false);
        h.ApplyStartLayout();
        apply_grid_columns(f.grid, {{true, "Naziv", "NAZIV", 150}, {true, "Šifra", "SIFRA", 40}});
        // The quote checks that the name gets through the SQL unchanged, and the space at the end
        // that StoreSlot does not trim; trimming is seen only with a name typed in the dialog.
        h.slot_names[6] = "Skupna 'č' ";
        ASSERT_TRUE(h.StoreSlot(6));  // creates GRID
        // Recorded by hand so that the next form's ApplyStartLayout opens slot 6 by itself.
        write_slot_choice("FORM_A-DBGRID", 6);
    }
    // Two columns were stored and the slot takes three rows, one more than its columns. The same
    // count is expected after the failed save.
    EXPECT_EQ(ldb.count("SELECT COUNT(*) FROM GRID WHERE FORMGRID = 'FORM_A-DBGRID' AND ST_GRIDA = 6"), 3);
    {
        test::DbGridForm f("form_a", kTen);
        TVKGrid h(f.grid, &f.form, false);
        h.ApplyStartLayout();
        EXPECT_EQ(h.current_slot, 6);
        EXPECT_EQ(f.all_fields(), QStringList({"NAZIV", "SIFRA"}));
        h.ReadSlotNames();
        EXPECT_EQ(h.slot_names[6], "Skupna 'č' ");
        // A caption too long for VREDNOST: the insert fails, the slot stays as it was.
        apply_grid_columns(f.grid, {{true, QString(600, 'x'), "KRAJ", 40}});
        // Were the old rows deleted and not restored when the insert fails, the count below would
        // fall under 3 and the last form would not get NAZIV and SIFRA back.
        EXPECT_FALSE(h.StoreSlot(6));
    }
    EXPECT_EQ(ldb.count("SELECT COUNT(*) FROM GRID WHERE FORMGRID = 'FORM_A-DBGRID' AND ST_GRIDA = 6"), 3);
    test::DbGridForm f("form_a", kTen);
    TVKGrid h(f.grid, &f.form, false);
    h.ApplyStartLayout();
    EXPECT_EQ(f.all_fields(), QStringList({"NAZIV", "SIFRA"}));
}

TEST_F(VkGridTest, SlotNameDialogRefusesABlankNameAndStoresTheTypedOne) {
    test::DbGridForm f("form_a", kTen);
    TVKGrid h(f.grid, &f.form, false);
    h.ApplyStartLayout();
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        // Slot 3 is kept in the settings file, so the dialog says that the layout is saved only on
        // this computer.
        EXPECT_TRUE(test::dialog_lines(d.dialog()).contains("Obliko boste shranili samo v vaš računalnik !!!"));
        // Spaces alone count as no name: F9 is refused with a message, and the script's second
        // step then types a real one.
        d.set_text(test::field_of(d.dialog(), "Ime shranjenega grida"), "   ");
        d.f9();
    });
    script.then([](test::EkranDriver& d) {
        // Spaces around the typed name are cut off before it is stored, while the quotes stay.
        d.set_text(test::field_of(d.dialog(), "Ime shranjenega grida"), "  Moja 'č' ");
        d.f9();
    });
    EXPECT_TRUE(h.AskSlotNameAndSave(3));
    // The checks inside the steps run only if the steps are played, so the count proves that both
    // were.
    EXPECT_EQ(script.played(), 2);
    EXPECT_EQ(read_gridi_text(slot_name_value("FORM_A-DBGRID", 3)), "Moja 'č'");
    EXPECT_EQ(h.current_slot, 3);
    const QStringList texts = test::message_texts(ui_->messages());
    EXPECT_TRUE(texts.contains("Vnesite ime shranjenega grida !!!")) << texts.join("|").toStdString();
}

// Only slot 2 has a name, so it alone is listed between slot 0 and the commands; unnamed slots get
// no line.
TEST_F(VkGridTest, MenuOfTheAdministrationProgramHoldsSlotsAAndB) {
    write_setting("GRIDI", slot_name_value("FORM_A-DBGRID", 2), "Druga");
    write_setting("GRIDI", slot_column_value("FORM_A-DBGRID", 2, 0), "NAZIV;Naziv;100;1");
    test::DbGridForm f("form_a", kTen);
    TVKGrid h(f.grid, &f.form, false);
    h.ApplyStartLayout();
    QMenu* menu = h.BuildGridMenu(false);
    ASSERT_TRUE(menu);
    EXPECT_EQ(action_names(menu),
              QStringList({"N0=&0. Osnovna nastavitev v programu ", "N2=&2. Druga", "GR=&A. Nastavitve preglednice",
                           "TP=&B. Tiskanje podatkov iz tabele"}));
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    // Index 1 is the line N2, so this checks that the menu line itself is connected to loading the
    // slot.
    menu->actions()[1]->trigger();
    EXPECT_EQ(h.current_slot, 2);
    EXPECT_EQ(f.all_fields(), QStringList({"NAZIV"}));
}

TEST_F(VkGridTest, TypedGridSlotSixFromTheMenuIsCurrentAndRecorded) {
    test::LayoutDatabase ldb;
    QWidget form;
    form.setObjectName("form_seznam");
    TVCtrlGrid grid(&form);
    grid.setObjectName("vcGrid");
    grid.setColumnCount(3);
    for (int c = 0; c < 3; ++c)
        grid.setColumnWidth(c, 50 + c);
    {
        TVCGrid h(&grid, &form);
        h.ApplyStartLayout();
        grid.setColumnWidth(1, 133);
        h.slot_names[6] = "Široka";
        ASSERT_TRUE(h.StoreSlot(6));
        // Set after the save, so that the grid differs from slot 6 and the next handler starts
        // from a width of 40.
        grid.setColumnWidth(1, 40);
    }
    TVCGrid h(&grid, &form);
    h.ApplyStartLayout();
    QMenu* menu = h.BuildGridMenu(false);
    EXPECT_EQ(action_names(menu), QStringList({"N0=&0. Osnovna nastavitev v programu ", "N6=&6. Široka",
                                               "GR=&A. Naredi novo nastavitev"}));
    h.MenuClick("N6");
    EXPECT_EQ(h.current_slot, 6);
    EXPECT_EQ(grid.columnWidth(1), 133);
    EXPECT_EQ(read_setting("GRIDI", "FORM_SEZNAM-VCGRID", 0).toInt(), 6);
    // Slot 0 gives back the width the grid had when this handler applied its start layout: 40, not
    // the 51 set at first nor the 133 of slot 6.
    h.MenuClick("N0");
    EXPECT_EQ(grid.columnWidth(1), 40);
}

TEST_F(VkGridTest, TypedGridSaveAsPicksTheSlotThenAsksTheName) {
    QWidget form;
    form.setObjectName("form_seznam");
    TVCtrlGrid grid(&form);
    grid.setObjectName("vcGrid");
    grid.setColumnCount(2);
    TVCGrid h(&grid, &form);
    h.ApplyStartLayout();
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        // The choice counts from 0, so 2 means the third slot and the layout ends in slot 3.
        d.set_choice(test::field_of(d.dialog(), "Kam shranim preglednico"), 2);
        d.f9();
    });
    script.then([](test::EkranDriver& d) {
        d.set_text(test::field_of(d.dialog(), "Ime shranjenega grida"), "Tretja");
        d.f9();
    });
    // Runs both dialogs before it returns, first the slot and then the name, so the script must
    // hold its steps in that order.
    h.MenuClick("GR");
    EXPECT_EQ(script.played(), 2);
    EXPECT_EQ(h.current_slot, 3);
    EXPECT_EQ(read_gridi_text(slot_name_value("FORM_SEZNAM-VCGRID", 3)), "Tretja");
    // An empty slot is offered under a placeholder text in the list; left in slot_names, it could
    // pass for a real name.
    EXPECT_EQ(h.slot_names[1], "");  // "prazno" is not kept
}

}  // namespace
}  // namespace zeter::grids
