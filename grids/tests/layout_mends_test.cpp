// Stored layouts that must not break a grid: captions holding ";" (and the entries written
// before they could), slots with no usable column, very long layouts and formulas, and the
// printout list, whose saved layout stays on through a restart and every refresh.
#include "core/memdata/mem_dataset.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "grids/handlers/vk_grid.h"
#include "grids/layout/grid_keys.h"
#include "grids/layout/grid_store.h"
#include "grids/layout/gridi_settings.h"
#include "grids/printouts/form_tiskanje_iz_tabel.h"
#include "grids/printouts/printout_store.h"
#include "grids/register_grids.h"
#include "grids/rules/colour_rules.h"
#include "grids/rules/formula_eval.h"
#include "grids/tests/grid_fixture.h"

#include <QCoreApplication>
#include <QHeaderView>

#include <gtest/gtest.h>

namespace zeter::grids {
namespace {

// An entry reads field, caption, width, visibility, parted by semicolons. The field ends at the
// first semicolon and a full entry gives up its last two parts as width and visibility, so
// whatever lies between is the caption, semicolons included. "CENA;;a;b;;;12;1" thus leaves
// ";a;b;;" as caption, 12 as width and shown. Shorter entries fall back to an empty caption, width
// 0 and shown.
TEST(ColumnEntry, CaptionsWithSemicolonsRoundTripAndOldEntriesReadAsBefore) {
    struct Case {
        const char* entry;
        const char* field;
        const char* caption;
        int width;
        bool visible;
    };
    const Case cases[] = {
        {"SIFRA;Šifra;40;1", "SIFRA", "Šifra", 40, true},
        {"NAZIV;Naziv;100;0", "NAZIV", "Naziv", 100, false},
        {"CENA;Cena; z DDV;333;0", "CENA", "Cena; z DDV", 333, false},
        {"CENA;;a;b;;;12;1", "CENA", ";a;b;;", 12, true},
        {"KRAJ;Kraj;široko;1", "KRAJ", "Kraj", 0, true},  // a width that is no number
        {"KRAJ;Kraj;50", "KRAJ", "Kraj", 50, true},       // no visibility: shown
        {"KRAJ", "KRAJ", "", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const ColumnEntry e = parse_column_entry(QString::fromUtf8(c.entry));
        EXPECT_EQ(e.field, QString::fromUtf8(c.field));
        EXPECT_EQ(e.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(e.width, c.width);
        EXPECT_EQ(e.visible, c.visible);
    }
    // The caption "a;1;0" is the hard case: its own tail looks like a width and a visibility, so a
    // reader that stopped at the first number would give width 1 instead of 333.
    for (const QString& caption : {QStringLiteral("Cena; z DDV"), QStringLiteral(";"), QStringLiteral("a;1;0")}) {
        const ColumnEntry e = parse_column_entry(column_entry("CENA", caption, 333, false));
        EXPECT_EQ(e.caption, caption);
        EXPECT_EQ(e.width, 333);
        EXPECT_FALSE(e.visible);
    }
}

const QStringList kFields{"SIFRA", "NAZIV", "CENA", "KRAJ"};

// The members exist before SetUp and are destroyed after TearDown, so both resets of the company
// state run while the test settings and the database are still there.
class LayoutMendsTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_company_state();
        register_grids();
    }
    void TearDown() override { reset_company_state(); }
    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    test::LayoutDatabase ldb_;
};

TEST_F(LayoutMendsTest, HiddenColumnWithASemicolonInItsCaptionComesBackAsStored) {
    // The tests below seed slots 1 and 2 as GRIDI settings and slot 5 as GRID rows; running a low
    // and a high slot sends the same caption through both.
    for (int slot : {2, 6}) {
        SCOPED_TRACE(slot);
        {
            // Form and handler live in an inner scope, so they are gone before the second pair is
            // built and the layout can come back from storage alone.
            test::DbGridForm f("form_cene", kFields);
            TVKGrid h(f.grid, &f.form, false);
            h.ApplyStartLayout();
            apply_grid_columns(f.grid, {{true, "Šifra", "SIFRA", 40}, {false, "Cena; z DDV", "CENA", 333}});
            h.slot_names[static_cast<std::size_t>(slot)] = "Cene";
            ASSERT_TRUE(h.StoreSlot(slot));
            // Makes the stored slot the grid's choice, which ApplyStartLayout of the second
            // handler has to follow. The key is the form and grid name in capitals, joined by a
            // hyphen.
            write_slot_choice("FORM_CENE-DBGRID", slot);
        }
        // Without the reload the second handler could be served from what the first one left in
        // the cache, and the test would not show that the stored text reads back.
        reload_grid_cache(0);
        test::DbGridForm f("form_cene", kFields);
        TVKGrid h(f.grid, &f.form, false);
        h.ApplyStartLayout();
        EXPECT_EQ(h.current_slot, slot);
        const std::vector<def_col_rec> columns = grid_columns(f.grid);
        // Stops here on a wrong count, since the lines below index the second column.
        ASSERT_EQ(columns.size(), 2u);
        EXPECT_EQ(columns[1].d_field, "CENA");
        EXPECT_EQ(columns[1].d_title, "Cena; z DDV");
        EXPECT_EQ(columns[1].d_width, 333);
        EXPECT_FALSE(columns[1].d_visible);
    }
}

// Slot 1 names fields the dataset lacks and slot 2 has an entry with neither field nor caption.
// Both must end in slot 0 with the program's four columns, not in an empty grid, while the stored
// choice stays as it was.
TEST_F(LayoutMendsTest, SlotWithoutAUsableColumnShowsTheProgramColumns) {
    const QString k = "FORM_A-DBGRID";
    // Every field of the slot is gone from the grid's dataset.
    write_setting("GRIDI", slot_column_value(k, 1, 0), "IZGINILO;Ga ni;100;1");
    write_setting("GRIDI", slot_column_value(k, 1, 1), "TUDI_NE;Tudi ne;100;1");
    // Entries that name no field or caption.
    write_setting("GRIDI", slot_column_value(k, 2, 0), ";;100;1");
    for (int slot : {1, 2}) {
        SCOPED_TRACE(slot);
        write_setting("GRIDI", k, slot);
        test::DbGridForm f("form_a", kFields);
        TVKGrid h(f.grid, &f.form, false);
        h.ApplyStartLayout();
        EXPECT_EQ(h.current_slot, 0);
        EXPECT_EQ(f.shown_fields(), kFields);
        EXPECT_EQ(read_setting("GRIDI", k, 0).toInt(), slot);  // the user's choice stays
    }
}

// The 10,000 entries all name NAZIV, which the dataset has, so none drops out as unknown and the
// final count shows the bound itself. Repeated fields count towards it one by one.
TEST_F(LayoutMendsTest, ALayoutOfTenThousandColumnsIsReadUpToTheBound) {
    // GRID rows of slot 5 (one transaction), all of one existing field.
    ASSERT_TRUE(ensure_grid_table("GRID", ldb_.db.connection_name()));
    std::vector<GridStatement> rows;
    const QString insert = "INSERT INTO GRID (IME_PROGRAMA, ST_GRIDA, ST_STOLPCA, FORMGRID, VREDNOST) VALUES "
                           "('TESTPROG', 5, ?, 'FORM_A-DBGRID', ?)";
    // Column number -1 carries a plain word instead of a column entry; the columns themselves are
    // numbered from 0.
    rows.push_back({insert, {{{}, -1}, {{}, QString("Široka")}}});
    for (int i = 0; i < 10000; ++i)
        rows.push_back({insert, {{{}, i}, {{}, column_entry("NAZIV", QString::number(i), 20, true)}}});
    ASSERT_TRUE(run_in_transaction(ldb_.db.connection_name(), rows));
    // The rows went straight into the table, past the handler, so the cache has to be read again
    // before the layout is asked for.
    reload_grid_cache(0);
    write_setting("GRIDI", "FORM_A-DBGRID", 5);
    test::DbGridForm f("form_a", kFields);
    TVKGrid h(f.grid, &f.form, false);
    h.ApplyStartLayout();
    EXPECT_EQ(h.current_slot, 5);
    EXPECT_EQ(static_cast<int>(grid_columns(f.grid).size()), kMaxLayoutColumns);
}

TEST(FormulaBound, TheTypedTextIsCheckedBeforeItsFieldsAreExpanded) {
    auto data = test::make_dataset({"SIFRA"}, 1);  // SIFRA is an integer: 1
    DatasetRowRecord record(*data, 0);
    // Within the bound as typed: expanded, whatever length that gives.
    QString sum = "@SIFRA@";
    // A marker has 7 characters and each further term adds 8, so the text stops just under the
    // bound: at a bound of 4000 it would end at 7 + 499 * 8 = 3999.
    while (sum.size() + 8 <= kFormulaMaxLength)
        sum += "+@SIFRA@";
    bool error = false;
    const QString expanded = expand_formula(sum, record, RuleGrid::Db, error);
    EXPECT_FALSE(error);
    // The value 1 is expanded as "01", so 7 typed characters become 2 here.
    EXPECT_TRUE(expanded.startsWith("01+01+"));
    // 100,000 characters as typed: not expanded, a formula error.
    QString huge;
    // Eight characters a turn reach exactly 100,000 after 12,500 turns.
    while (huge.size() < 100000)
        huge += "@SIFRA@+";
    ASSERT_GT(huge.size(), kFormulaMaxLength);
    // Cleared again, so that a true below can come from this call alone.
    error = false;
    EXPECT_TRUE(expand_formula(huge, record, RuleGrid::Db, error).isEmpty());
    EXPECT_TRUE(error);
}

// The printout list of a grid, shown as open_table_printout shows it.
struct PrintoutList {
    // The grid must be set before show, because the list is about that grid. Pending events then
    // run, so the columns are read after the form has settled.
    explicit PrintoutList(test::DbGridForm& g) {
        list.grid = g.grid;
        list.show();
        QCoreApplication::processEvents();
    }
    // Runs before the list member is destroyed, so the form is hidden while it is still whole.
    ~PrintoutList() { list.hide(); }
    // Null when the list grid has no handler or one of another class; the test checks this before
    // using it.
    TVKGrid* handler() { return dynamic_cast<TVKGrid*>(list.grids().handler(list.grid_dat)); }
    // Fields of the visible columns in grid order, so a comparison also catches a changed order.
    QStringList shown() const {
        QStringList out;
        for (const def_col_rec& c : grid_columns(list.grid_dat))
            if (c.d_visible)
                out << c.d_field;
        return out;
    }
    // Hidden columns are searched too; -1 means the field has no column.
    int width_of(const QString& field) const {
        for (const def_col_rec& c : grid_columns(list.grid_dat))
            if (c.d_field == field)
                return c.d_width;
        return -1;
    }
    Tform_tiskanje_iz_tabel list;
};

// Saves a changed layout in slot 6, reads the caches anew and opens the list again. Copying,
// making a printout from the grid and deleting each change the records, and after each one the
// saved columns must still be shown.
TEST_F(LayoutMendsTest, PrintoutListShowsItsSavedSlotAfterARestartAndEveryRefresh) {
    ASSERT_TRUE(ensure_printout_tables());
    test::DbGridForm g("form_partnerji", kFields);
    QStringList own;
    {
        PrintoutList p(g);
        TVKGrid* h = p.handler();
        ASSERT_TRUE(h) << "the list grid has its handler";
        // Taken before any change: the later expectation is this list less NASLOV_IZPISA, so the
        // test does not depend on which other columns the program shows.
        own = p.shown();
        ASSERT_TRUE(own.contains("NASLOV_IZPISA"));
        // Slot 6 without the title column and with a wide name.
        std::vector<def_col_rec> columns = grid_columns(p.list.grid_dat);
        for (def_col_rec& c : columns) {
            if (c.d_field == "NASLOV_IZPISA")
                c.d_visible = false;
            if (c.d_field == "NAZIV")
                c.d_width = 321;
        }
        apply_grid_columns(p.list.grid_dat, columns);
        h->slot_names[6] = "Brez naslova";
        ASSERT_TRUE(h->StoreSlot(6));
        // No slot choice is written by hand here, so loading the slot must itself be what makes
        // the next opening start with slot 6.
        h->LoadLayout(6);
    }
    // The program starts again: the caches are read anew.
    reload_grid_cache(0);
    PrintoutList p(g);
    ASSERT_TRUE(p.handler());
    EXPECT_EQ(p.handler()->current_slot, 6);
    QStringList expected = own;
    expected.removeAll("NASLOV_IZPISA");
    EXPECT_EQ(p.shown(), expected);
    EXPECT_EQ(p.width_of("NAZIV"), 321);

    // The answer is queued before the click, as the question is asked within it. The counts then
    // go to 2 after the copy, 3 after the new printout and back to 2 after the delete.
    ui_->answer_next(true);
    p.list.kopirajClick();
    ASSERT_EQ(p.list.fdat()->record_count(), 2);
    EXPECT_EQ(p.shown(), expected) << "after a copy";
    ui_->answer_next(true);
    p.list.izdelaj_iz_preglednice_Click();
    EXPECT_EQ(p.list.fdat()->record_count(), 3);
    EXPECT_EQ(p.shown(), expected) << "after Izdelaj iz preglednice";
    ui_->answer_next(true);
    p.list.brisiClick();
    EXPECT_EQ(p.list.fdat()->record_count(), 2);
    EXPECT_EQ(p.shown(), expected) << "after a delete";
    EXPECT_EQ(p.width_of("NAZIV"), 321);
    EXPECT_EQ(p.handler()->current_slot, 6);
}

}  // namespace
}  // namespace zeter::grids
