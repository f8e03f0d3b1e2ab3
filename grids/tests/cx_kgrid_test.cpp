// The cx grid layouts in CXGRID of a real embedded shared database: workstation, shared
// and forced rows, the auto-save, damaged streams, the record-count footer, the save
// dialogs, the restricted and the full menu, print and export through their points.
#include "core/db/connection_globals.h"
#include "core/db/query.h"
#include "core/settings/program_parameters.h"
#include "core/settings/settings.h"
#include "core/sql/executor.h"
#include "core/state/company_state.h"
#include "forms/interfaces/grid_outputs.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/cx/view_stream.h"
#include "grids/handlers/cx_kgrid.h"
#include "grids/layout/grid_keys.h"
#include "grids/layout/grid_store.h"
#include "grids/menu/grid_menu.h"
#include "grids/tests/grid_fixture.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/parameter_store.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

namespace zeter::grids {
namespace {

// Drives a TcxKGrid handler on throwaway forms and compares what the view shows with the rows in
// CXGRID, the GRIDI setting and the recorded messages. Reopening is played by making a second
// form: what one handler stored through the fixture's database, the next one finds when its start
// layout is applied. The usual path is to store a slot, write the chosen slot number, open a form,
// then compare the shown fields. Dialog steps and output points are set up before the call that
// uses them. One test works on the view stream alone, without the fixture.
const QStringList kPregledFields{"SIFRA", "NAZIV", "KRAJ", "NABCENA", "CENA"};

// Puts the order, name, text and enabled state of each action into one string, so a single list
// comparison covers them all. Because a disabled action gets " (off)" at its end, looking for
// "GR=&A. Nastavitve preglednice" without that ending also proves the action is enabled.
QStringList names_of(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-")
                                 : a->objectName() + "=" + a->text() + (a->isEnabled() ? "" : " (off)"));
    return out;
}

// Company state is shared by the whole process and one test writes the company name into it, so it
// is reset on both sides of each test. Forms and handlers are locals of the test bodies and are
// gone before the fixture's database is destroyed.
class CxGridTest : public ::testing::Test {
protected:
    void SetUp() override { reset_company_state(); }
    void TearDown() override { reset_company_state(); }
    // A handler on a new form, as at the form's show, for a workstation.
    std::unique_ptr<TcxKGrid> open(test::CxGridForm& f, const QString& station = "POSTAJA1") {
        auto h = std::make_unique<TcxKGrid>(f.view, &f.form, false);
        // Has to come before ApplyStartLayout, since the station decides which rows the start
        // layout may use.
        h->workstation = station;
        h->ApplyStartLayout();
        return h;
    }
    // Stores the view with the first column moved to the end as slot n.
    void store(const QString& station, int n, const QString& name, bool own, bool forced, const QStringList& order) {
        test::CxGridForm f("form_pregled", kPregledFields);
        // Opening applies the start layout, so a slot stored earlier can already have rearranged
        // the columns. The fields not named in order therefore have no fixed place, and tests that
        // store this way compare just the leading one or two.
        auto h = open(f, station);
        // Brings the fields of order to the front, one position per step. With {"KRAJ", "SIFRA"}
        // on the program columns, KRAJ goes from 2 to 0 and SIFRA, pushed to 1 by that, stays
        // there. The visual index is looked up anew in each step because the earlier moves shift
        // the other columns.
        for (int i = 0; i < order.size(); ++i) {
            const int c = f.view->column_of_field(order[i]);
            f.view->header()->moveSection(f.view->header()->visualIndex(c), i);
        }
        // StoreSlot takes no arguments for these two; it reads them from the handler, so they must
        // be set before the call.
        h->station_own = own;
        h->forced = forced;
        // A fatal assertion leaves just this helper, not the test that called it; after a failure
        // here the test runs on without the row.
        ASSERT_TRUE(h->StoreSlot(n, name));
    }
    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    test::LayoutDatabase ldb_;
};

TEST_F(CxGridTest, WorkstationSlotThreeLoadsAfterReopeningAndStaysOwn) {
    store("POSTAJA1", 3, "Tretja", true, false, {"KRAJ", "SIFRA"});
    EXPECT_EQ(ldb_.count("SELECT COUNT(*) FROM CXGRID WHERE ST_GRIDA = 3 AND POSTAJA = 'POSTAJA1'"), 1);
    // The setting holds the slot number chosen for this form and view, under the same key the
    // layout rows carry in FORMGRID.
    write_setting("GRIDI", "FORM_PREGLED-TVPREGLED", 3);
    // The form's name ends in a copy number, yet it finds the layout stored from form_pregled: the
    // number does not count in the key.
    test::CxGridForm f("form_pregled_2", kPregledFields);
    auto h = open(f);
    EXPECT_EQ(h->current_slot, 3);
    EXPECT_TRUE(h->station_own);
    EXPECT_EQ(f.shown_fields().mid(0, 2), QStringList({"KRAJ", "SIFRA"}));
    EXPECT_EQ(h->slot_names[3], "Tretja");
    // Another workstation does not see it.
    test::CxGridForm g("form_pregled", kPregledFields);
    // The setting still says 3 here, but the row of slot 3 belongs to POSTAJA1, so this handler
    // falls back to slot 0 and the program columns.
    auto other = open(g, "POSTAJA2");
    EXPECT_EQ(other->current_slot, 0);
    EXPECT_EQ(g.shown_fields(), kPregledFields);
}

// A layout that sorts and groups the rows anew leaves the user on his record.
TEST_F(CxGridTest, LoadedLayoutKeepsTheCurrentRecord) {
    {
        test::CxGridForm f("form_pregled", kPregledFields, 6);
        auto h = open(f);
        const int sifra = f.view->column_of_field("SIFRA");
        // Slot 2 holds a descending sort and slot 3 a grouping, the two ways in which loading a
        // layout moves a record to another proxy row.
        f.view->proxy()->set_sort(sifra, Qt::DescendingOrder);
        ASSERT_TRUE(h->StoreSlot(2, "Padajoče"));
        f.view->group_by({"KRAJ"});
        ASSERT_TRUE(h->StoreSlot(3, "Po krajih"));
    }
    test::CxGridForm f("form_pregled_2", kPregledFields, 6);
    auto h = open(f);
    const int naziv = f.view->column_of_field("NAZIV");
    f.view->setCurrentIndex(f.view->proxy()->index(1, naziv));
    // The starting point of the loop: proxy row 1 is source row 1, the record with SIFRA 2. Of six
    // records sorted downwards it moves to proxy row 4, so a layout that kept the row number
    // instead of the record would fail below.
    ASSERT_EQ(f.view->proxy()->source_row(f.view->currentIndex()), 1);
    // Both slots are loaded into the same view, so the grouped layout starts from the sorted one
    // and not from a fresh grid.
    for (int slot : {2, 3}) {
        SCOPED_TRACE(slot);
        ASSERT_TRUE(h->LoadLayout(slot));
        const QModelIndex current = f.view->currentIndex();
        ASSERT_TRUE(current.isValid());
        EXPECT_EQ(f.view->proxy()->source_row(current), 1);
        EXPECT_EQ(current.column(), naziv);
    }
}

TEST_F(CxGridTest, ForcedSharedSlotSevenIsWhatSlotZeroShowsAndANewForcedOneReplacesIt) {
    store("POSTAJA1", 7, "Prisiljena", false, true, {"CENA"});
    test::CxGridForm f("form_pregled", kPregledFields);
    // No slot was chosen in the settings and the station has no rows of its own, which leaves the
    // forced shared row to decide.
    auto h = open(f, "POSTAJA9");
    EXPECT_EQ(h->current_slot, 7);
    EXPECT_TRUE(h->forced);
    EXPECT_EQ(f.shown_fields().first(), "CENA");
    store("POSTAJA2", 9, "Druga prisiljena", false, true, {"NAZIV"});
    // At most one forced row may remain for the grid, so storing slot 9 as forced ends the forcing
    // of slot 7. The count does not tell whether the old row was deleted or just lost its mark.
    EXPECT_EQ(ldb_.count("SELECT COUNT(*) FROM CXGRID WHERE FORSIRAJ = 1"), 1);
    test::CxGridForm g("form_pregled", kPregledFields);
    auto h2 = open(g, "POSTAJA9");
    EXPECT_EQ(h2->current_slot, 9);
    EXPECT_EQ(g.shown_fields().first(), "NAZIV");
}

TEST_F(CxGridTest, StationSlotOverSharedSlotAndASharedSaveReplacesEveryStation) {
    // Slot 6 gets a shared row and a row of POSTAJA1 side by side; slot 8 gets rows of two
    // stations and no shared one. The first pair tests which row wins, the second what a shared
    // save does to station rows.
    store("POSTAJA1", 6, "Skupna", false, false, {"KRAJ"});
    store("POSTAJA1", 6, "Moja", true, false, {"CENA"});
    store("POSTAJA2", 8, "Osma 2", true, false, {"CENA"});
    store("POSTAJA3", 8, "Osma 3", true, false, {"CENA"});
    write_setting("GRIDI", "FORM_PREGLED-TVPREGLED", 6);
    {
        test::CxGridForm f("form_pregled", kPregledFields);
        auto h = open(f, "POSTAJA1");
        // Both handlers read the same chosen slot 6. The station's own row wins over the shared
        // one, and a station without its own row gets the shared one, in the columns as well as in
        // the slot name.
        EXPECT_EQ(f.shown_fields().first(), "CENA");
        EXPECT_EQ(h->slot_names[6], "Moja");
        test::CxGridForm g("form_pregled", kPregledFields);
        auto h2 = open(g, "POSTAJA2");
        EXPECT_EQ(g.shown_fields().first(), "KRAJ");
        EXPECT_EQ(h2->slot_names[6], "Skupna");
    }
    store("POSTAJA1", 8, "Osma skupna", false, false, {"NAZIV"});
    // The shared save took the place of the rows of POSTAJA2 and POSTAJA3, although it was made
    // from POSTAJA1.
    EXPECT_EQ(ldb_.count("SELECT COUNT(*) FROM CXGRID WHERE ST_GRIDA = 8"), 1);
    // Slot 6 keeps both rows: the shared save touches its own slot number alone, and the earlier
    // station save had not replaced the shared row.
    EXPECT_EQ(ldb_.count("SELECT COUNT(*) FROM CXGRID WHERE ST_GRIDA = 6"), 2);
}

TEST_F(CxGridTest, MovingAColumnOnProgramColumnsAutoSavesAndReopensWithIt) {
    {
        test::CxGridForm f("form_pregled", kPregledFields);
        auto h = open(f);
        h->AutoSaveOnClose();  // nothing changed: nothing stored
        // Nothing has been stored yet, so the test sees to it that the table exists before
        // counting its rows.
        ASSERT_TRUE(ensure_grid_table("CXGRID", ldb_.db.connection_name()));
        EXPECT_EQ(ldb_.count("SELECT COUNT(*) FROM CXGRID"), 0);
        // Moves SIFRA from 0 to 3, which gives NAZIV, KRAJ, NABCENA, SIFRA, CENA, the order
        // expected after reopening.
        f.view->header()->moveSection(0, 3);
        EXPECT_TRUE(h->layout_changed);
        h->AutoSaveOnClose();
        EXPECT_EQ(h->current_slot, -1);
    }
    EXPECT_EQ(ldb_.count("SELECT COUNT(*) FROM CXGRID WHERE ST_GRIDA = -1 AND OPIS = 'Avtomatsko shranjena'"), 1);
    test::CxGridForm f("form_pregled", kPregledFields);
    // The test writes no chosen slot itself; closing the first grid must be enough for slot -1 to
    // come back.
    auto h = open(f);
    EXPECT_EQ(h->current_slot, -1);
    EXPECT_EQ(f.shown_fields(), QStringList({"NAZIV", "KRAJ", "NABCENA", "SIFRA", "CENA"}));
    QMenu* menu = h->BuildGridMenu(false);
    EXPECT_TRUE(names_of(menu).contains("N_A=Avtomatsko shranjena"));
}

TEST_F(CxGridTest, AutoSaveWithoutTheSharedConnectionSaysSoOnceAndAnExplicitSaveEveryTime) {
    // The notice is remembered for the whole run, so without this reset an earlier test could
    // already have used it up.
    reset_auto_save_notice();
    test::CxGridForm f("form_pregled", kPregledFields);
    auto h = open(f);
    // Taken away after the first grid is open, so that the failure comes from saving and not from
    // applying its start layout.
    set_shared_connection(nullptr);
    f.view->header()->moveSection(0, 3);
    h->AutoSaveOnClose();
    EXPECT_EQ(test::message_texts(ui_->messages()), QStringList({cannot_auto_save_text()}));
    // Another grid closed later in the run: no second box, the change still not stored.
    test::CxGridForm g("form_drugi", kPregledFields);
    auto h2 = open(g);
    g.view->header()->moveSection(0, 2);
    h2->AutoSaveOnClose();
    // Slot 0 instead of -1 shows that the failed auto-save did not pass itself off as a stored
    // layout.
    EXPECT_EQ(h2->current_slot, 0);
    ASSERT_EQ(ui_->messages().size(), 1u);
    // The recorder is emptied so that the next count covers the explicit save alone, which reports
    // with a text of its own even after the auto-save notice was shown.
    ui_->clear_messages();
    EXPECT_FALSE(h->StoreSlot(5, "X"));
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(test::message_texts(ui_->messages())[0], cannot_store_text());
}

TEST_F(CxGridTest, GarbageOrForeignViewStreamCountsAsMissing) {
    // Three kinds of bad data: bytes that are no text stream, a JSON object with an empty column
    // list, and a JSON array where an object would be expected. The length 11 takes in the ten
    // written bytes and the closing zero.
    for (const QByteArray& gdata : {QByteArray("\x01\x07garbage\xff", 11), QByteArray("{\"columns\":[]}"),
                                    QByteArray("[1,2]")}) {
        ASSERT_TRUE(ensure_grid_table("CXGRID", ldb_.db.connection_name()));
        ASSERT_TRUE(execute_sql_params("DELETE FROM CXGRID", {}, ldb_.db.connection_name()));
        // The rows are changed by plain SQL, past the handler, so the cache must be reloaded after
        // the delete and again after the insert; otherwise the handler could work with rows from
        // the previous round.
        reload_grid_cache(0);
        execute_sql_params("INSERT INTO CXGRID (IME_PROGRAMA, FORMGRID, ST_GRIDA, OPIS, POSTAJA, FORSIRAJ, GDATA, "
                           "CDATA) VALUES ('TESTPROG', 'FORM_PREGLED-TVPREGLED', 2, 'Pokvarjena', 'POSTAJA1', 0, ?, "
                           "'A')",
                           {{{}, gdata}}, ldb_.db.connection_name());
        reload_grid_cache(0);
        write_setting("GRIDI", "FORM_PREGLED-TVPREGLED", 2);
        test::CxGridForm f("form_pregled", kPregledFields);
        auto h = open(f);
        EXPECT_FALSE(h->LoadLayout(2));
        EXPECT_EQ(h->current_slot, 0);
        EXPECT_EQ(f.shown_fields(), kPregledFields);
    }
}

TEST_F(CxGridTest, ALayoutWithNoColumnOrOnlyGoneFieldsShowsTheProgramColumns) {
    // Unlike the garbage streams, these are written by view_stream itself. One has no columns at
    // all, the other has two whose fields do not exist in the form, so neither leaves a column to
    // show.
    ViewState none;
    none.view = "tvPregled";
    ViewState gone = none;
    gone.columns.push_back({"IZGINILO", "Ga ni", 80, true, 0, 1});
    gone.columns.push_back({"TUDI_NE", "Tudi ne", 80, true, 1, 1});
    ASSERT_TRUE(ensure_grid_table("CXGRID", ldb_.db.connection_name()));
    for (const ViewState& s : {none, gone}) {
        SCOPED_TRACE(s.columns.size());
        ASSERT_TRUE(execute_sql_params("DELETE FROM CXGRID", {}, ldb_.db.connection_name()));
        ASSERT_TRUE(execute_sql_params(
            "INSERT INTO CXGRID (IME_PROGRAMA, FORMGRID, ST_GRIDA, OPIS, POSTAJA, FORSIRAJ, GDATA, CDATA) VALUES "
            "('TESTPROG', 'FORM_PREGLED-TVPREGLED', 2, 'Prazna', 'POSTAJA1', 0, ?, 'Ga ni')",
            {{{}, view_stream(s)}}, ldb_.db.connection_name()));
        reload_grid_cache(0);
        write_setting("GRIDI", "FORM_PREGLED-TVPREGLED", 2);
        test::CxGridForm f("form_pregled", kPregledFields);
        auto h = open(f);
        // Slot 2 is the chosen one, but a layout that would leave the grid without columns is
        // dropped for the program columns. The fallback does not overwrite the setting.
        EXPECT_EQ(h->current_slot, 0);
        EXPECT_EQ(f.shown_fields(), kPregledFields);
        EXPECT_EQ(read_setting("GRIDI", "FORM_PREGLED-TVPREGLED", 0).toInt(), 2);  // the choice stays
    }
}

TEST(CxViewStream, StreamsBeyondTheBoundsAreCut) {
    ViewState wide;
    wide.view = "tvPregled";
    for (int i = 0; i < 10000; ++i)
        wide.columns.push_back({"SIFRA", QString::number(i), 10, true, i, i + 1});
    const std::optional<ViewState> read = parse_view_stream(view_stream(wide));
    ASSERT_TRUE(read);
    // Too many columns do not spoil the stream: it is still read, with the list shortened to
    // exactly the limit.
    EXPECT_EQ(static_cast<int>(read->columns.size()), kMaxLayoutColumns);
    QByteArray huge = view_stream(ViewState{});
    // The added blanks alone are as long as the limit, so the stream exceeds it by its own
    // original length. Too many bytes mean refusal of the whole stream, not shortening.
    huge.insert(1, QByteArray(kMaxViewStreamBytes, ' '));
    EXPECT_FALSE(parse_view_stream(huge));
}

TEST_F(CxGridTest, CopyNumberOfTheViewIsLeftOutOfTheStream) {
    test::CxGridForm f("form_pregled", kPregledFields);
    // Renamed before the handler is made, so the handler meets the view as a second copy from the
    // start.
    f.view->setObjectName("tvPregled_2");
    auto h = open(f);
    ASSERT_TRUE(h->StoreSlot(2, "Kopija"));
    auto q = ldb_.db.query("SELECT GDATA FROM CXGRID");
    const auto state = parse_view_stream(q->field(0).as_bytes());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->view, "tvPregled");
    // A copy of its own, because RenameInViewStream changes its argument in place. It works in the
    // opposite direction to storing: the neutral name becomes the name of the live view, with its
    // copy number.
    QByteArray stream = q->field(0).as_bytes();
    ASSERT_TRUE(h->RenameInViewStream(stream, false));
    EXPECT_EQ(parse_view_stream(stream)->view, "tvPregled_2");
}

TEST_F(CxGridTest, RecordCountFooterReadsFilteredOverAll) {
    test::CxGridForm f("form_pregled", {"SIFRA", "NAZIV"}, 450);
    auto h = open(f);
    // SIFRA runs from 1 to 450, so the condition keeps 120 rows.
    f.view->set_filter_hook([](const QAbstractItemModel& m, int row) {
        return m.index(row, 0).data().toInt() <= 120;
    });
    // A -1 for either number means that it is counted from the view. Given numbers are shown as
    // they are, total first and filtered second, so 1000 and 7 read "7 / 1000" below. Column -1
    // removes the footer.
    h->SetRecordCountColumn(1, -1, -1);
    EXPECT_EQ(h->RecordCountText(), "120 / 450");
    EXPECT_EQ(f.view->footer_text(), "120 / 450");
    h->SetRecordCountColumn(1, 1000, 7);
    EXPECT_EQ(f.view->footer_text(), "7 / 1000");
    h->SetRecordCountColumn(-1, 0, 0);
    EXPECT_EQ(f.view->footer_column(), -1);
}

TEST_F(CxGridTest, SharedSlotDialogRefusesBothBoxes) {
    test::CxGridForm f("form_pregled", kPregledFields);
    auto h = open(f);
    // The steps must be queued before AskSlotNameAndSave, which does not return until the dialog
    // is done.
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        d.set_text(test::field_of(d.dialog(), "Ime shranjenega grida"), "Peta");
        d.set_check(test::field_of(d.dialog(), "Shrani samo za ta računalnik"), true);
        d.set_check(test::field_of(d.dialog(), "Uporabi nastavitev na računalnikih, kjer ni nič izbrano"), true);
        d.f9();
    });
    // Clears the station box and nothing else; the name and the other box keep what the refused
    // first attempt entered, as the forced row stored in slot 5 shows.
    script.then([](test::EkranDriver& d) {
        d.set_check(test::field_of(d.dialog(), "Shrani samo za ta računalnik"), false);
        d.f9();
    });
    EXPECT_TRUE(h->AskSlotNameAndSave(5));
    EXPECT_EQ(script.played(), 2);
    const QStringList texts = test::message_texts(ui_->messages());
    EXPECT_TRUE(texts.contains("Nastavitev za ta računalnik ne morete uporabiti za druge računalnike!"));
    EXPECT_EQ(ldb_.count("SELECT COUNT(*) FROM CXGRID WHERE ST_GRIDA = 5 AND FORSIRAJ = 1 AND "
                         "(POSTAJA IS NULL OR POSTAJA = '')"),
              1);
    EXPECT_EQ(h->current_slot, 5);
}

TEST_F(CxGridTest, MenusRestrictedFullAndWithProgramParameters) {
    store("POSTAJA1", 2, "Druga", true, false, {"KRAJ"});
    store("POSTAJA1", 11, "Enajsta", true, false, {"KRAJ"});
    test::CxGridForm f("form_pregled", kPregledFields);
    auto h = open(f);
    // Single-digit slots get their number as the access key, "&2.", while 11 is plain text. Empty
    // slots do not appear.
    EXPECT_EQ(names_of(h->BuildGridMenu(false)),
              QStringList({"N0=&0. Osnovna nastavitev v programu ", "N2=&2. Druga", "N11=11. Enajsta",
                           "GR=&A. Nastavitve preglednice", "TP=&B. Tiskanje podatkov iz tabele"}));
    // The restricted menu leaves out the stored slots and switches the settings item off, but
    // printing stays.
    EXPECT_EQ(names_of(h->BuildGridMenu(true)),
              QStringList({"N0=&0. Osnovna nastavitev v programu ", "GR=&A. Nastavitve preglednice (off)",
                           "TP=&B. Tiskanje podatkov iz tabele"}));

    test::ParameterStoreGuard params;
    params->values["BARVANJE_GRIDOV"] = true;
    bool legend_asked = false;
    // Asked while the menu is being built, not when an item is clicked: legend_asked is checked
    // before the first MenuClick. The key tells the point which grid is meant.
    grid_menu_points().colour_legend = [&](const GridCommandTarget& t) -> std::optional<QStringList> {
        legend_asked = t.layout_key == "FORM_PREGLED-TVPREGLED";
        return QStringList{"Rdeča", "Zelena", "Modra"};
    };
    QMenu* menu = h->BuildGridMenu(false);
    // The points are global and the lambda refers to a local variable, so they are emptied as soon
    // as the menu is built.
    grid_menu_points() = {};
    EXPECT_TRUE(legend_asked);
    const QStringList names = names_of(menu);
    // Skips the five entries already compared above and checks the seven that follow them.
    EXPECT_EQ(names.mid(5), QStringList({"BA=&C. Pogojno barvanje podatkov - nastavitev",
                                         "BL=&D. Pogojno barvanje podatkov - legenda",
                                         "GP=&E. Dodatna polja na gridu - nastavitev", "TG=&T. Tiskaj preglednico",
                                         "XG=&X. Izvozi preglednico v Excel", "-", "GG=&G.Vklopi hitri pregled"}));
    // Action 6 is BL, the legend; its submenu has one entry for each of the three returned texts.
    EXPECT_EQ(menu->actions()[6]->menu()->actions().size(), 3);
    h->MenuClick("GG");
    EXPECT_TRUE(f.view->grid_mode());
    EXPECT_TRUE(names_of(h->BuildGridMenu(false)).contains("GG=&G.Izklopi hitri pregled"));
    // Unfilled points answer "not available".
    h->MenuClick("BA");
    h->MenuClick("TG");
    h->MenuClick("XG");
    const QStringList texts = test::message_texts(ui_->messages());
    EXPECT_EQ(texts.count("Ne najdem ComponentPrinter-ja!"), 2);
    // Three clicks give three messages: printing and exporting share one text, and the colouring
    // item has another.
    EXPECT_EQ(texts.size(), 3);
}

// Without sorting a header click leaves the order and shows no indicator; without
// customizing the columns stay in place and the column settings are not offered.
TEST_F(CxGridTest, UserRightsStopHeaderSortingColumnMovesAndColumnSettings) {
    test::CxGridForm f("form_pregled", kPregledFields);
    auto h = open(f);
    const int kraj = f.view->column_of_field("KRAJ");
    CxGridView::UserRights none;
    none.grouping = none.sorting = none.filtering = none.customizing = none.group_sorting = false;
    f.view->set_user_rights(none);
    // Emitting the header's signal stands in for a mouse click. A sort column of -1 means
    // unsorted.
    emit f.view->header()->sectionClicked(kraj);
    EXPECT_EQ(f.view->proxy()->sort_column(), -1);
    EXPECT_FALSE(f.view->header()->isSortIndicatorShown());
    EXPECT_FALSE(f.view->header()->sectionsMovable());
    EXPECT_TRUE(names_of(h->BuildGridMenu(false)).contains("GR=&A. Nastavitve preglednice (off)"));

    // Filtering alone switched off leaves sorting and the column settings to the user.
    CxGridView::UserRights no_filter;
    // Fresh rights allow everything, so this takes away filtering alone, and the same click on
    // KRAJ now sorts.
    no_filter.filtering = false;
    f.view->set_user_rights(no_filter);
    emit f.view->header()->sectionClicked(kraj);
    EXPECT_EQ(f.view->proxy()->sort_column(), kraj);
    EXPECT_TRUE(f.view->header()->isSortIndicatorShown());
    EXPECT_TRUE(f.view->header()->sectionsMovable());
    EXPECT_TRUE(names_of(h->BuildGridMenu(false)).contains("GR=&A. Nastavitve preglednice"));
}

TEST_F(CxGridTest, MenuSlotItemLoadsAndRecordsTheChoice) {
    store("POSTAJA1", 4, "Četrta", true, false, {"CENA"});
    test::CxGridForm f("form_pregled", kPregledFields);
    auto h = open(f);
    h->MenuClick("N4");
    EXPECT_EQ(h->current_slot, 4);
    // Read with a default of 0, so a 4 can come only from the choice recorded by the menu click.
    EXPECT_EQ(read_setting("GRIDI", "FORM_PREGLED-TVPREGLED", 0).toInt(), 4);
    h->MenuClick("N0");
    EXPECT_EQ(f.shown_fields(), kPregledFields);
}

TEST_F(CxGridTest, PrintAndExportGoThroughTheOnePointWithTheirDialogs) {
    test::CxGridForm f("form_pregled", kPregledFields, 4);
    f.form.setWindowTitle("Pregled artiklov");
    current_company().naziv = "Podjetje d.o.o.";
    auto h = open(f);
    EXPECT_EQ(h->default_export_name(), "Pregled.xls");
    f.form.setWindowTitle("A<b>|c\" d");
    // The name is the first word of the title without the characters a file name may not hold:
    // A<b>|c" becomes Abc, and the d after the blank is dropped.
    EXPECT_EQ(h->default_export_name(), "Abc.xls");
    f.form.setWindowTitle("Pregled artiklov");

    std::vector<GridOutputRequest> printed, exported;
    // The output points are global and the replacements write into local vectors, so the old ones
    // are kept and put back after the export.
    GridOutputs saved = grid_outputs();
    grid_outputs().print = [&](const GridOutputRequest& r) { printed.push_back(r); return true; };
    grid_outputs().export_to_file = [&](const GridOutputRequest& r) { exported.push_back(r); return true; };
    QTemporaryDir dir;
    const QString existing = dir.path() + "/obstaja.xls";
    // The temporary QFile closes at the end of the statement and leaves an empty file behind,
    // which the overwrite question needs.
    QFile(existing).open(QIODevice::WriteOnly);
    {
        test::EkranScript script;
        script.then([](test::EkranDriver& d) {
            d.set_text(test::field_of(d.dialog(), "Naslov izpisa"), "Moj naslov");
            d.f9();
        });
        h->PrintGrid();
        ASSERT_EQ(printed.size(), 1u);
        // value() gives an empty text for a missing line instead of failing on the index, so a
        // short title list shows up as a plain mismatch.
        EXPECT_EQ(printed[0].title_lines.value(0), "Podjetje d.o.o.");
        EXPECT_EQ(printed[0].title_lines.value(2), "Moj naslov");
        EXPECT_EQ(printed[0].view, f.view);
    }
    {
        test::EkranScript script;
        const QString file_field = "Ime datoteke";
        // Each of the first four steps is turned down for a different reason (blank name,
        // forbidden character, missing folder, existing file) and brings the dialog back, so the
        // fifth step is reached only if all four were refused.
        script.then([&](test::EkranDriver& d) {
            d.set_text(test::field_of(d.dialog(), file_field), "  ");
            d.f9();
        });
        script.then([&](test::EkranDriver& d) {
            d.set_text(test::field_of(d.dialog(), file_field), dir.path() + "/a?b");
            d.f9();
        });
        script.then([&](test::EkranDriver& d) {
            d.set_text(test::field_of(d.dialog(), file_field), dir.path() + "/manjka/izvoz");
            d.f9();
        });
        script.then([&](test::EkranDriver& d) {
            d.set_text(test::field_of(d.dialog(), file_field), existing);
            d.f9();  // overwriting refused: the dialog again
        });
        script.then([&](test::EkranDriver& d) {
            // The .txt ending is replaced, not extended: with the XLSX box ticked the request must
            // name nov.xlsx.
            d.set_text(test::field_of(d.dialog(), file_field), dir.path() + "/nov.txt");
            d.set_check(test::field_of(d.dialog(), "Zapis v formatu XLSX"), true);
            d.set_check(test::field_of(d.dialog(), "Odprem program Excel"), false);
            d.f9();
        });
        // Queued before the export starts; it is the "no" to the question whether obstaja.xls may
        // be overwritten.
        ui_->answer_next(false);
        h->ExportToExcel();
        EXPECT_EQ(script.played(), 5);
    }
    grid_outputs() = saved;
    // Five confirmed dialogs lead to one request, so none of the refused names reached the export
    // point.
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(exported[0].file_name, dir.path() + "/nov.xlsx");
    EXPECT_FALSE(exported[0].open_file);
    const QStringList texts = test::message_texts(ui_->messages());
    EXPECT_TRUE(texts.contains("Vnesite ime datoteke!"));
    EXPECT_TRUE(texts.contains("Neveljavno ime datoteke!"));
    EXPECT_TRUE(texts.contains("Mapa datoteke ne obstaja!"));
    EXPECT_TRUE(texts.contains("Datoteka že obstaja! Ali jo prepišem?"));
}

}  // namespace
}  // namespace zeter::grids
