// The grid preview "Pregled izpisa": levels from a report's sheets (columns, formats,
// groups, sums, master/detail), the form's keys, font steps and copy, the report's sums
// and named group rows, and the search.
#include "core/memdata/mem_dataset.h"
#include "core/settings/settings.h"
#include "core/lookups/code_list_registry.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "forms/binding/dataset_table_model.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/cx/display_format.h"
#include "printing/gridpreview/form_tiskalnik_grid.h"
#include "printing/gridpreview/report_access.h"
#include "printing/tests/grid_preview_fixture.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QAction>
#include <QPainter>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using grids::CxGridView;

int column(CxGridView* v, const QString& field) { return v->column_of_field(field); }

// The data rows in the order shown, as the text of the column.
QStringList shown(CxGridView* v, int col, const QModelIndex& parent = {}) {
    // Group rows are descended into rather than listed and group footers are skipped, so the
    // result is one flat list of data rows whatever the depth of grouping. The walk goes over the
    // proxy's rows, so a collapsed group still contributes its records.
    QStringList out;
    auto* p = v->proxy();
    for (int r = 0; r < p->rowCount(parent); ++r) {
        // Children hang from the index in column 0, so the group test and the recursion use that
        // one; the wanted column is read through its sibling in the same row.
        const QModelIndex i = p->index(r, 0, parent);
        if (p->is_group(i))
            out << shown(v, col, i);
        else if (!p->is_group_footer(i))
            out << i.siblingAtColumn(col).data().toString();
    }
    return out;
}

TEST(GridDisplayFormat, MasksOfTheReportKinds) {
    // The third section of a mask covers zero, and an empty one prints nothing. The value is
    // rounded first: -0.004 becomes 0 at two decimals and so prints nothing, while "#,##0.00" with
    // a single section prints 0 as "0,00". -1.2345 at three decimals is expected as "-1,235", the
    // half going away from zero.
    struct Case {
        const char* mask;
        double value;
        const char* text;
    } cases[] = {
        {"#,##0;-#,##0;", 1234567, "1.234.567"}, {"#,##0;-#,##0;", -12, "-12"}, {"#,##0;-#,##0;", 0, ""},
        {"#,##0.00;-#,##0.00;", 1234.5, "1.234,50"}, {"#,##0.00;-#,##0.00;", -0.004, ""},
        {"#,##0.00", 0, "0,00"}, {"#,##0.000;-#,##0.000;", -1.2345, "-1,235"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grids::format_number_mask(c.mask, c.value), QString::fromUtf8(c.text)) << c.mask << " " << c.value;
    // Date masks in the suite's notation, in either case; "mm" after the hour is minutes.
    const QDateTime at(QDate(2026, 7, 3), QTime(14, 5));
    EXPECT_EQ(grids::format_display_value("dd.mm.yyyy hh:nn", at), "03.07.2026 14:05");
    EXPECT_EQ(grids::format_display_value("DD.MM.YYYY HH:MM", at), "03.07.2026 14:05");
    // A value that is a date without a time goes through the same date masks.
    EXPECT_EQ(grids::format_display_value("DD.MM.YYYY", QDate(2026, 7, 3)), "03.07.2026");
    EXPECT_EQ(grids::format_display_value("HH:MM", at), "14:05");
}

TEST(GridLevels, ColumnsFormatsGroupsAndSumsOfAReport) {
    test::GridPreviewFixture f;
    // Running the report is what gives the fixture its sheets, so this comes before any use of
    // f.sheets.
    PForm* report = f.report();
    ASSERT_EQ(f.sheets.size(), 1u);
    Tform_tiskalnik_grid form;
    ASSERT_TRUE(form.CreateLevels(as_print_report(report), f.sheets));
    ASSERT_EQ(form.Levels.size(), 1u);
    CxGridView* tv = form.Levels[0].tv;
    EXPECT_EQ(tv->objectName(), "tv0");
    EXPECT_EQ(form.Levels[0].name, "lvl0");
    // XLS fields and the sum marker never show; the grouping columns are hidden.
    EXPECT_TRUE(tv->isColumnHidden(column(tv, "XLS_AUTO_ID")));
    EXPECT_TRUE(tv->isColumnHidden(column(tv, "V_SESTEVAM")));
    EXPECT_TRUE(tv->isColumnHidden(column(tv, "KONTO")));
    EXPECT_TRUE(tv->isColumnHidden(column(tv, "KRAJ")));
    EXPECT_FALSE(tv->isColumnHidden(column(tv, "NAZIV")));
    // The order of the vector is the nesting order: KONTO is the outer group, KRAJ the inner one.
    EXPECT_EQ(tv->proxy()->group_columns(), (std::vector<int>{column(tv, "KONTO"), column(tv, "KRAJ")}));
    EXPECT_EQ(tv->proxy()->display_format(column(tv, "ZNESEK")), "#,##0.00;-#,##0.00;");
    EXPECT_EQ(tv->column_caption(column(tv, "ZNESEK")), "Znesek");
    // Footer and group-footer sums of the summed columns.
    EXPECT_TRUE(tv->proxy()->has_footer_sum(column(tv, "ZNESEK")));
    EXPECT_TRUE(tv->proxy()->has_group_footer_sum(column(tv, "DEBET")));
    // The total is the sum of the two accounts' amounts, 12,50 for 1200 and 7,50 for 1300.
    EXPECT_EQ(tv->proxy()->footer_text(column(tv, "ZNESEK")), "20,00");
    // The names come out in group order, by account and then by place within it, not
    // alphabetically.
    EXPECT_EQ(shown(tv, column(tv, "NAZIV")), QStringList({"Bojan", "Ana", "Cene", "ANA d.o.o."}));
    // The group row of an integer account carries the code table's name.
    const QModelIndex first = tv->proxy()->index(0, tv->proxy()->group_text_column());
    EXPECT_EQ(tv->proxy()->group_text_column(), column(tv, "NAZIV"));  // the first shown column
    EXPECT_EQ(first.data().toString(), "Konto: (1200) Kupci doma");
    // No message box may have come up on the way; if one did, its text is printed with the
    // failure.
    EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().join('\n').toStdString();
}

TEST(GridLevels, HandMadeSheetsDescriptorsAndMasterDetail) {
    // Three descriptors serve a sheet of four fields. XLS_ST has none, so descriptor 0 belongs to
    // column 1, descriptor 1 to column 2 and descriptor 2 to column 3, which is why captions and
    // formats are checked at those indexes.
    std::vector<TMtxPolja> polja(3);
    // The blanks around the title are deliberate: the caption is expected without them.
    polja[0].Title = " Šifra ";
    polja[0].FieldName = "SIFRA";
    polja[0].TipPolja = u'I';
    polja[0].Sort = 1;
    polja[1].Title = "Naziv";
    polja[2].Title = "Znesek";
    polja[2].TipPolja = u'N';
    polja[2].Decimalk = 3;
    polja[2].Sestejem = true;
    // This takes away the subtotals of the column but leaves its grand total, so the two kinds of
    // sum can be told apart below.
    polja[2].BrezVmesnihVsot = true;
    auto a = test::make_sheet("Prvi", {"XLS_ST", "SIFRA", "NAZIV", "ZNESEK"}, "IITN",
                              {{1, 7, "A", 1.5}, {2, 7, "B", 2.0}, {3, 8, "C", 3.0}}, polja);
    auto b = test::make_sheet("Drugi", {"SIFRA", "OPIS"}, "IT", {{7, "x"}, {8, "y"}, {8, "z"}});
    auto c = test::make_sheet("Tretji", {"SIFRA", "NAZIV"}, "IT", {{7, "Sedem"}, {8, "Osem"}});
    {
        // Without descriptors: labels, no formats, no groups, no sums.
        LevelGrid grid;
        TLevels levels;
        ASSERT_TRUE(create_grid_levels(levels, grid, {b}, {}, {}));
        EXPECT_TRUE(levels[0].tv->proxy()->group_columns().empty());
        EXPECT_TRUE(levels[0].tv->proxy()->summaries().empty());
        EXPECT_EQ(levels[0].tv->column_caption(1), "OPIS");
    }
    {
        LevelGrid grid;
        TLevels levels;
        GridLevelOptions o;
        // The grand total has to be allowed explicitly here; the same sheet is built again below
        // with it forbidden.
        o.no_grand_totals = false;
        ASSERT_TRUE(create_grid_levels(levels, grid, {a}, {}, o));
        CxGridView* tv = levels[0].tv;
        EXPECT_EQ(tv->column_caption(1), QString::fromUtf8("Šifra"));
        EXPECT_EQ(tv->proxy()->display_format(1), "#,##0;-#,##0;");
        EXPECT_EQ(tv->proxy()->display_format(3), "#,##0.000;-#,##0.000;");
        EXPECT_TRUE(tv->isColumnHidden(0));
        EXPECT_TRUE(tv->proxy()->has_footer_sum(3));
        EXPECT_FALSE(tv->proxy()->has_group_footer_sum(3));  // no subtotals
        // With grand totals off and subtotals already refused by the descriptor, the column has no
        // sum left, so the list of summaries must be empty.
        o.no_grand_totals = true;
        TLevels none;
        LevelGrid grid2;
        ASSERT_TRUE(create_grid_levels(none, grid2, {a}, {}, o));
        EXPECT_TRUE(none[0].tv->proxy()->summaries().empty());
    }
    {
        // Master index 2 of 3: sheet 2 on top, sheets 0 and 1 below it, filtered by key.
        LevelGrid grid;
        TLevels levels;
        GridLevelOptions o;
        o.master_level = 2;
        o.master_fields = "SIFRA";
        o.detail_fields = "SIFRA";
        // The master moves to the front and the others keep their order behind it, so sheets {a,
        // b, c} become levels with sheet numbers 2, 0, 1. From here on Levels must be indexed by
        // level, not by sheet.
        ASSERT_TRUE(create_grid_levels(levels, grid, {a, b, c}, {}, o));
        ASSERT_EQ(levels.size(), 3u);
        EXPECT_EQ(levels[0].sheet, 2);
        EXPECT_EQ(levels[1].sheet, 0);
        EXPECT_EQ(levels[2].sheet, 1);
        EXPECT_FALSE(levels[0].detail);
        EXPECT_TRUE(levels[1].detail && levels[2].detail);
        // Details sit under their master, so three levels take up a single page; without a master
        // each level has its own page, as the last block shows.
        EXPECT_EQ(grid.pages()->count(), 1);
        CxGridView* master = levels[0].tv;
        // Moving the master's current row is what refilters the details. Row 1 of sheet c has key
        // 8, which leaves "y" and "z" in sheet b; row 0 has key 7 and leaves "x".
        master->setCurrentIndex(master->proxy()->index(1, 0));  // key 8
        EXPECT_EQ(shown(levels[2].tv, 1), QStringList({"y", "z"}));
        master->setCurrentIndex(master->proxy()->index(0, 0));  // key 7
        EXPECT_EQ(shown(levels[2].tv, 1), QStringList({"x"}));
    }
    {
        // A master index past the sheets counts as none.
        LevelGrid grid;
        TLevels levels;
        GridLevelOptions o;
        // Index 5 with two sheets has to fall back to two independent levels instead of reading
        // past the end.
        o.master_level = 5;
        ASSERT_TRUE(create_grid_levels(levels, grid, {b, c}, {}, o));
        ASSERT_EQ(levels.size(), 2u);
        EXPECT_FALSE(levels[0].detail || levels[1].detail);
        EXPECT_EQ(grid.pages()->count(), 2);
    }
}

class GridPreviewForm : public ::testing::Test {
protected:
    void SetUp() override {
        // The company state is shared by the whole process, so the menu item is kept and put back
        // in TearDown. Item 412 ends up in the name of the font-size setting, and it lies outside
        // the general-ledger items 351 and 352.
        saved_menu_ = current_company().izbran_menu;
        current_company().izbran_menu = "412";
        defs_.ime_programa = "ZAVIZ";
        previous_defs_ = table_definitions();
        // The global pointer now refers to a member of this fixture. It must be set back before
        // the fixture is destroyed, or later code would follow a dangling pointer.
        set_table_definitions(&defs_);
    }
    void TearDown() override {
        current_company().izbran_menu = saved_menu_;
        set_table_definitions(previous_defs_);
    }
    TDatoteke defs_;
    TDatoteke* previous_defs_ = nullptr;
    QString saved_menu_;
    test::TempSettings settings_;
};

TEST_F(GridPreviewForm, NextLevelOnlyWithTwoLevelsAndNoMasterAndItCycles) {
    auto a = test::make_sheet("A", {"X"}, "T", {{"1"}});
    auto b = test::make_sheet("B", {"X"}, "T", {{"2"}});
    auto c = test::make_sheet("C", {"X"}, "T", {{"3"}});
    {
        Tform_tiskalnik_grid form;
        // The options of the form are set before CreateLevels and before it is shown, here and in
        // the other tests; the levels are built from them.
        form.prikazi_skeniranje = false;
        ASSERT_TRUE(form.CreateLevels(nullptr, {a}));
        test::show_modal(form);
        EXPECT_FALSE(form.actNaslednjiLevel->isVisible());
        form.close();
    }
    {
        Tform_tiskalnik_grid form;
        form.prikazi_skeniranje = false;
        // Two sheets would normally offer the next-level button, but with a master they are one
        // page, so there is nothing to step to.
        form.MasterLevelIdx = 0;
        form.MasterFieldNames = form.DetailFieldNames = "X";
        ASSERT_TRUE(form.CreateLevels(nullptr, {a, b}));
        test::show_modal(form);
        EXPECT_FALSE(form.actNaslednjiLevel->isVisible());
        form.close();
    }
    Tform_tiskalnik_grid form;
    form.prikazi_skeniranje = false;
    ASSERT_TRUE(form.CreateLevels(nullptr, {a, b, c}));
    test::show_modal(form);
    EXPECT_TRUE(form.actNaslednjiLevel->isVisible());
    EXPECT_EQ(form.gIzpis->active_view(), form.Levels[0].tv);
    // Starting on the last of three levels makes the first trigger prove the wrap from 2 to 0, and
    // the second the ordinary step from 0 to 1.
    form.gIzpis->set_active_view(form.Levels[2].tv);
    form.actNaslednjiLevel->trigger();
    EXPECT_EQ(form.gIzpis->active_view(), form.Levels[0].tv);
    form.actNaslednjiLevel->trigger();
    EXPECT_EQ(form.gIzpis->active_view(), form.Levels[1].tv);
    form.close();
}

// The bar as the user sees it: the buttons of hidden actions are gone (not greyed), the
// others show their whole captions side by side, the extra button its caption, the pane
// button a picture, and the font-size track has room.
TEST_F(GridPreviewForm, HiddenButtonsAreGoneAndTheBarIsLaidOut) {
    auto a = test::make_sheet("A", {"X"}, "T", {{"1"}});
    // The button of an action is found by its object name, "b_" followed by the action's name, so
    // renaming either breaks the lookup.
    const auto button = [](Tform_tiskalnik_grid& form, const char* action) {
        return form.findChild<QToolButton*>(QString("b_") + action);
    };
    for (const bool extras : {false, true}) {
        SCOPED_TRACE(extras);
        Tform_tiskalnik_grid form;
        form.prikazi_skeniranje = false;
        // The second pass turns on the next-report button and gives the extra button a caption, so
        // two more buttons are expected: at least 7 where the first pass wants at least 5.
        form.DodajGumbNaslednjiIzpis = extras;
        if (extras) form.CaptionDodatniGumb = "Dodatno";
        ASSERT_TRUE(form.CreateLevels(nullptr, {a}));
        test::show_modal(form);
        // A single sheet has no next level and the pane is switched off above, so both buttons
        // must exist but stay invisible in either pass.
        for (const char* hidden : {"actNaslednjiLevel", "actPriloga"}) {
            ASSERT_TRUE(button(form, hidden)) << hidden;
            EXPECT_FALSE(button(form, hidden)->isVisible()) << hidden;
        }
        EXPECT_EQ(button(form, "actNaslednjiIzpis")->isVisible(), extras);
        EXPECT_EQ(button(form, "actDodatniGumb")->isVisible(), extras);
        std::vector<QToolButton*> shown;
        for (QToolButton* b : form.findChildren<QToolButton*>())
            if (b->objectName().startsWith("b_act") && b->isVisible()) shown.push_back(b);
        ASSERT_GE(shown.size(), extras ? 7u : 5u);
        for (QToolButton* b : shown) {
            // The ampersand only marks the shortcut letter and takes no room on the button, so it
            // is removed before the text is measured.
            const QString text = b->defaultAction()->text().remove('&');
            EXPECT_FALSE(text.isEmpty()) << b->objectName().toStdString();
            EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(text)) << b->objectName().toStdString();
            // The geometries are relative to the parent widget, so comparing them assumes that the
            // buttons share one parent.
            for (QToolButton* other : shown) {
                if (other != b) {
                    EXPECT_FALSE(b->geometry().intersects(other->geometry())) << b->objectName().toStdString();
                }
            }
        }
        if (extras) {
            EXPECT_EQ(button(form, "actDodatniGumb")->text(), "Dodatno");
        }
        // The pane button is hidden in this test, but its picture and its icon-only style are set
        // up regardless and can be checked.
        EXPECT_FALSE(form.actPriloga->icon().isNull());
        EXPECT_EQ(button(form, "actPriloga")->toolButtonStyle(), Qt::ToolButtonIconOnly);
        const QSlider* track = form.findChild<QSlider*>("btbVelikostPisave");
        ASSERT_TRUE(track);
        // The required length is that of twelve zeros in the slider's own font, so the limit
        // follows the font and the screen instead of a fixed number of pixels.
        EXPECT_GE(track->width(), track->fontMetrics().horizontalAdvance(QString(12, '0')));
        form.close();
    }
    // The option of a report leaves the pane off unless the report asks for it.
    EXPECT_FALSE(GridPreviewOptions{}.prikazi_skeniranje);
}

TEST_F(GridPreviewForm, FontStepsAndTheSettingWrittenOnlyWhenChanged) {
    auto a = test::make_sheet("A", {"X"}, "T", {{"1"}});
    // The key ends with the selected menu item, 412 from SetUp, so each menu item has a font size
    // of its own.
    const QString key = "TG_BTB_VELIKOST_PISAVE_412";
    // A value left behind would change the starting size, and the check that nothing was written
    // would fail for the wrong reason.
    delete_setting("RAZNO", key);
    {
        Tform_tiskalnik_grid form;
        form.prikazi_skeniranje = false;
        ASSERT_TRUE(form.CreateLevels(nullptr, {a}));
        test::show_modal(form);
        EXPECT_EQ(form.btbVelikostPisave->value(), 8);
        // 8 is both the default and the lower limit, so the step down changes nothing and closing
        // must leave the setting unwritten.
        form.bbZmanjsajPisavoClick(Tform_tiskalnik_grid::FontStep::Smaller);
        EXPECT_EQ(form.btbVelikostPisave->value(), 8);
        form.close();
    }
    EXPECT_FALSE(setting_exists("RAZNO", key));
    {
        Tform_tiskalnik_grid form;
        form.prikazi_skeniranje = false;
        ASSERT_TRUE(form.CreateLevels(nullptr, {a}));
        test::show_modal(form);
        QList<int> steps;
        // Each step adds 4 to the size, from 8 to 12, 16, 20 and 24. The fifth click shows the
        // upper limit: the size stays at 24.
        for (int i = 0; i < 5; ++i) {
            form.bbZmanjsajPisavoClick(Tform_tiskalnik_grid::FontStep::Larger);
            steps << form.btbVelikostPisave->value();
        }
        EXPECT_EQ(steps, QList<int>({12, 16, 20, 24, 24}));
        EXPECT_EQ(form.Levels[0].tv->font().pointSize(), 24);
        form.close();
    }
    EXPECT_EQ(read_setting("RAZNO", key, 0).toInt(), 24);
    // The stored size is already there after construction, before any level is created.
    Tform_tiskalnik_grid again;
    EXPECT_EQ(again.btbVelikostPisave->value(), 24);
    delete_setting("RAZNO", key);
}

TEST_F(GridPreviewForm, CopyOnlyWithCellSelectionAndF4GivesIzhodZero) {
    auto a = test::make_sheet("A", {"X", "Y"}, "TT", {{"prva", "druga"}});
    Tform_tiskalnik_grid form;
    form.prikazi_skeniranje = false;
    form.DodajGumbNaslednjiIzpis = true;
    ASSERT_TRUE(form.CreateLevels(nullptr, {a}));
    test::show_modal(form);
    CxGridView* tv = form.Levels[0].tv;
    tv->setCurrentIndex(tv->proxy()->index(0, 1));
    // A known text is put on the clipboard first, so that a copy which must not happen would be
    // noticed.
    QApplication::clipboard()->setText("prej");
    form.CtrlC1Click();
    EXPECT_EQ(QApplication::clipboard()->text(), "prej");
    EXPECT_TRUE(form.last_balloon.isEmpty());
    tv->set_cell_selection(true);
    // The cell is made current again after the selection mode has changed, so the copy has a
    // definite cell to take: column 1, "druga".
    tv->setCurrentIndex(tv->proxy()->index(0, 1));
    tv->setFocus();
    // This time the copy goes through the key press in the grid and not through the handler, so
    // the shortcut itself is covered too.
    QTest::keyClick(tv, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "druga");
    EXPECT_EQ(form.last_balloon, QString::fromUtf8("Kopirano v odložišče."));
    // Izhod stays at -1 while the form is open. F4 sets it to 0 and closes the form, which is how
    // the caller can tell this exit from an ordinary close.
    EXPECT_EQ(form.Izhod, -1);
    QTest::keyClick(tv, Qt::Key_F4);
    EXPECT_EQ(form.Izhod, 0);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(GridPreviewForm, MarkedRowsSumAndTheReportTotalsUnlessFiltered) {
    std::vector<TMtxPolja> polja(2);
    polja[0].Title = "Skupina";
    polja[0].Sort = 1;
    polja[1].Title = "Znesek";
    polja[1].TipPolja = u'N';
    polja[1].Decimalk = 2;
    polja[1].Sestejem = true;
    // The second row has marker 0 and is left out of the sums: 1 + 300 = 301, not 321. The amounts
    // differ in size so that a wrong total shows at once which row was counted.
    auto a = test::make_sheet("A", {"SKUPINA", "ZNESEK", "V_SESTEVAM"}, "TNI",
                              {{"g", 1.0, 1}, {"g", 20.0, 0}, {"g", 300.0, 1}}, polja);
    Tform_tiskalnik_grid form;
    form.prikazi_skeniranje = false;
    form.DodajVsotoIzSestevka = true;
    ASSERT_TRUE(form.CreateLevels(nullptr, {a}));
    CxGridView* tv = form.Levels[0].tv;
    const int z = column(tv, "ZNESEK");
    EXPECT_DOUBLE_EQ(tv->proxy()->footer_sum(z), 301.0);
    // All three rows are in group "g", so the subtotal must equal the footer and apply the marker
    // in the same way.
    EXPECT_DOUBLE_EQ(tv->proxy()->group_sum(tv->proxy()->index(0, 0), z), 301.0);

    // The report's own totals stand in the footer while no filter is active.
    test::GridPreviewFixture f;
    // The checks run inside a callback. This flag proves that it was called; otherwise the test
    // could pass without having checked anything.
    bool ran = false;
    f.during_output = [&](PForm* report) {
        ran = true;
        // 999 is far from the 20 the rows add up to, so seeing it in the footer means it came from
        // the report and not from the grid's own summing.
        f.set_report_total("Znesek", 999.0);
        Tform_tiskalnik_grid preview;
        preview.prikazi_skeniranje = false;
        ASSERT_TRUE(preview.CreateLevels(as_print_report(report), f.sheets));
        CxGridView* pv = preview.Levels[0].tv;
        const int pz = column(pv, "ZNESEK");
        EXPECT_DOUBLE_EQ(pv->proxy()->footer_sum(pz), 999.0);
        // The pattern ignores case and keeps "Ana" and "ANA d.o.o.", whose amounts make 11.5. The
        // report's total covers all records and would be wrong for a filtered view, so the grid's
        // own sum takes over until the filter is cleared.
        pv->proxy()->set_like_filter({{column(pv, "NAZIV"), "%ana%"}});
        EXPECT_DOUBLE_EQ(pv->proxy()->footer_sum(pz), 11.5);
        pv->proxy()->set_like_filter({});
        EXPECT_DOUBLE_EQ(pv->proxy()->footer_sum(pz), 999.0);
    };
    f.report();
    EXPECT_TRUE(ran);
}

TEST_F(GridPreviewForm, SharesOnceAndNoneOverAZeroTotal) {
    std::vector<TMtxPolja> polja(2);
    polja[0].Title = "Skupaj";
    polja[0].TipPolja = u'N';
    polja[0].Decimalk = 2;
    polja[0].Sestejem = true;
    polja[1].Title = "Znesek";
    polja[1].TipPolja = u'N';
    polja[1].Decimalk = 2;
    polja[1].Sestejem = true;
    test::GridPreviewFixture f;  // a report whose columns name Znesek as summed
    bool ran = false;
    // The preview is built while the report is putting out its result, since the total it needs is
    // set on the report at that point.
    f.during_output = [&](PForm* report) {
        ran = true;
        f.set_report_total("Znesek", 20.0);
        // The rows give Znesek a sum of 50, yet the footer shows the report's 20. The share uses
        // that same figure: 20 / 400 * 100 = 5. With the grid's own sum it would be 12,5 %.
        auto a = test::make_sheet("A", {"XLS_ST", "SKUPAJ", "ZNESEK"}, "INN", {{1, 200.0, 50.0}, {2, 200.0, 0.0}},
                                  polja);
        Tform_tiskalnik_grid form;
        form.prikazi_skeniranje = false;
        form.GridDodajDelezProcent = true;
        ASSERT_TRUE(form.CreateLevels(as_print_report(report), {a}));
        CxGridView* tv = form.Levels[0].tv;
        const int z = column(tv, "ZNESEK");
        // The report's total of Znesek (20) over the total of SKUPAJ (400): 5 %.
        QString text = tv->summary_footer_text(z);
        EXPECT_EQ(text, QString::fromUtf8("20,00 (5,000 %)"));
        QString again = text;
        // The handler gets a text that already carries its share and must leave it as it is, since
        // a footer cell can be drawn many times.
        form.tvDatCustomDrawFooterCell(z, again);
        EXPECT_EQ(again, text);  // applied once
    };
    f.report();
    EXPECT_TRUE(ran);
    // A total of 0: no share.
    auto zero = test::make_sheet("A", {"XLS_ST", "SKUPAJ", "ZNESEK"}, "INN", {{1, 0.0, 5.0}}, polja);
    Tform_tiskalnik_grid form0;
    form0.prikazi_skeniranje = false;
    form0.GridDodajDelezProcent = true;
    form0.NePrikaziSkupnegaSestevka = false;
    ASSERT_TRUE(form0.CreateLevels(nullptr, {zero}));
    // Column 2 is ZNESEK, counted with XLS_ST as column 0.
    EXPECT_FALSE(form0.Levels[0].tv->summary_footer_text(2).contains('%'));
}

TEST_F(GridPreviewForm, RedFrameOnlyAroundNegativeDebit) {
    // Both cells hold -5, so the field alone decides whether the frame is drawn.
    auto a = test::make_sheet("A", {"DEBET", "ZNESEK"}, "NN", {{-5.0, -5.0}});
    Tform_tiskalnik_grid form;
    form.prikazi_skeniranje = false;
    ASSERT_TRUE(form.CreateLevels(nullptr, {a}));
    CxGridView* tv = form.Levels[0].tv;
    // The handler paints into an image instead of the screen. Its return value tells whether it
    // drew the cell itself, and the image starts white on each call, so nothing is carried over
    // from the previous cell.
    auto draw = [&](int col, QImage& img) {
        img = QImage(80, 20, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter painter(&img);
        QStyleOptionViewItem o;
        // The cell covers the whole image, which puts the left edge of a frame at x = 0; the pixel
        // checked below lies on that edge at half height.
        o.rect = QRect(0, 0, 80, 20);
        o.text = tv->proxy()->index(0, col).data().toString();
        o.palette = tv->palette();
        return form.tvCustomDrawCell(tv, &painter, o, tv->proxy()->index(0, col));
    };
    QImage img;
    EXPECT_TRUE(draw(0, img));
    EXPECT_EQ(img.pixelColor(0, 10), QColor(Qt::red));
    EXPECT_FALSE(draw(1, img));
    EXPECT_NE(img.pixelColor(0, 10), QColor(Qt::red));
}

TEST_F(GridPreviewForm, GroupRowNamesFromTheNameTable) {
    test::GridPreviewFixture f;
    PForm* report = f.report();
    Tform_tiskalnik_grid form;
    form.prikazi_skeniranje = false;
    ASSERT_TRUE(form.CreateLevels(as_print_report(report), f.sheets));
    CxGridView* tv = form.Levels[0].tv;
    // The value arrives as shown in the grid, with a thousands separator: "1.200" has to be read
    // as 1200 before the name is looked up.
    EXPECT_EQ(form.GroupRowText(tv, "Konto : 1.200"), "Konto: (1200) Kupci doma");
    // 1250 has no entry of its own and takes the name of 1200, while the number in brackets
    // remains 1250.
    EXPECT_EQ(form.GroupRowText(tv, "Konto : 1.250"), "Konto: (1250) Kupci doma");  // the nearest before
    // An empty result means there is nothing to replace: here the text has no colon to split at,
    // and in the next line the column has no name table.
    EXPECT_TRUE(form.GroupRowText(tv, "brez dvopicja").isEmpty());
    EXPECT_TRUE(form.GroupRowText(tv, "Naziv : Ana").isEmpty());
}

// In the general-ledger menu items 351 and 352 a group value without a name table is
// named from the database: an account in the chosen language through TQ_KONTO_PREVOD,
// with language 0 from the code list; a value below 1 stays bare on screen.
TEST_F(GridPreviewForm, GeneralLedgerGroupRowsNameTheAccount) {
    test::GridPreviewFixture f;
    f.exec("CREATE TABLE KONTO (SIFRA INTEGER, NAZIV VARCHAR(40))");
    f.exec("INSERT INTO KONTO VALUES (1200, 'Kupci')");
    f.exec("CREATE TABLE TQ_KONTO_PREVOD (JEZIK INTEGER, KONTO VARCHAR(10), NAZIV VARCHAR(40))");
    // The account has a different name in each source, \"Trade debtors\" for language 2,
    // \"Debitoren\" for 3 and \"Kupci\" in the code list, so the expected text shows which source
    // was used.
    f.exec("INSERT INTO TQ_KONTO_PREVOD VALUES (2, '1200', 'Trade debtors')");
    f.exec("INSERT INTO TQ_KONTO_PREVOD VALUES (3, '1200', 'Debitoren')");
    // The registry is shared by the process, so the entry is erased again at the end of the test.
    code_list_registry()["KONTO"] = Trec_sifrant{"SIFRA", {}, u'I', "NAZIV", u'I', 0};
    TPodatkiPodjetja& c = current_company();
    // The program name and the language are put back by hand at the end; the menu item is not kept
    // here because TearDown restores it.
    const QString program = c.DatotekeImeProg;
    const int language = c.stevilka_dodatni_menu;
    auto a = test::make_sheet("A", {"KONTO", "ZNESEK"}, "IN", {{1200, 1.0}});
    Tform_tiskalnik_grid form;
    form.prikazi_skeniranje = false;
    ASSERT_TRUE(form.CreateLevels(nullptr, {a}));
    CxGridView* tv = form.Levels[0].tv;
    // The last two rows change one condition each: menu item 412 and program "ZA" both give an
    // empty text, so the program and the menu item must both match. The printed form of value 0
    // keeps the brackets, with an empty name and a trailing blank.
    struct Case {
        const char* program;
        const char* menu;
        int language;
        const char* text;
        bool printed;
        QString expected;
    } cases[] = {
        {"TQ", "351", 2, "Konto : 1200", false, "Konto: (1200) Trade debtors"},
        {"TQ", "352", 3, "Konto : 1200", false, "Konto: (1200) Debitoren"},
        {"TQ", "351", 0, "Konto : 1200", false, "Konto: (1200) Kupci"},
        {"TQ", "351", 2, "Konto : 0", false, "Konto: 0"},
        {"TQ", "351", 2, "Konto : 0", true, "Konto: (0) "},
        {"TQ", "412", 2, "Konto : 1200", false, ""},
        {"ZA", "351", 2, "Konto : 1200", false, ""},
    };
    for (const Case& k : cases) {
        // The trace names the failing row, since all cases share one expectation.
        SCOPED_TRACE(::testing::Message() << k.program << " " << k.menu << " " << k.language << " " << k.text);
        c.DatotekeImeProg = k.program;
        c.izbran_menu = k.menu;
        c.stevilka_dodatni_menu = k.language;
        EXPECT_EQ(form.GroupRowText(tv, k.text, k.printed), k.expected);
    }
    // The loop uses an expectation that does not return on failure, so these lines are reached
    // even after a failed case.
    c.DatotekeImeProg = program;
    c.stevilka_dodatni_menu = language;
    code_list_registry().erase("KONTO");
}

TEST_F(GridPreviewForm, SubtotalSortingMenuAndSwitchOff) {
    test::GridPreviewFixture f;
    PForm* report = f.report();
    Tform_tiskalnik_grid form;
    form.prikazi_skeniranje = false;
    ASSERT_TRUE(form.CreateLevels(as_print_report(report), f.sheets));
    test::show_modal(form);
    CxGridView* tv = form.Levels[0].tv;
    tv->setCurrentIndex(tv->proxy()->index(0, 0));
    // The menu handler is called directly, and what it filled in is read back from the actions of
    // the submenu.
    form.gMenuPopup();
    QStringList items;
    for (QAction* a : form.Sortiranjepovmesnihvsotah1->actions())
        items << a->text();
    // There is one entry for each summed column, Debet and Znesek, followed by the entry that
    // switches the sorting off.
    EXPECT_EQ(items, QStringList({"Sortiranje po vmesnih vsotah po stolpcu Debet",
                                  "Sortiranje po vmesnih vsotah po stolpcu Znesek",
                                  "Izklop sortiranja po vmesnih vsotah"}));
    // By Znesek: 1300 (7,50) before 1200 (12,50); switched off: by the account again.
    form.SortVmesnaVsota(column(tv, "ZNESEK"));
    const int text = tv->proxy()->group_text_column();
    EXPECT_TRUE(tv->proxy()->index(0, text).data().toString().contains("1300"));
    // 99999 is passed where a column index is expected and means switching off, so it must not be
    // looked up as a column.
    form.SortVmesnaVsota(99999);
    EXPECT_TRUE(tv->proxy()->index(0, text).data().toString().contains("1200"));
    form.close();
}

TEST_F(GridPreviewForm, TheReportOutputOpensThePreviewAndF4AsksForTheNext) {
    test::GridPreviewFixture f;
    f.real_preview = true;
    f.title_lines = {"Leto 2024"};
    f.preview_options().DodajGumbNaslednjiIzpis = true;
    f.preview_options().prikazi_skeniranje = false;
    QString caption;
    int levels = 0;
    bool hint = false;
    // The preview is modal, so f.report() does not return while it is open. The timer fires inside
    // the preview's own event loop and plays the user there.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        // The report creates the form itself and the test has no pointer to it, so it is looked
        // for among the top-level windows on each tick.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<Tform_tiskalnik_grid*>(w); form && form->isVisible()) {
                // The timer stops at the first hit, so that F4 is sent once. It is deleted later
                // because this code runs in its own timeout signal.
                timer->stop();
                timer->deleteLater();
                // Values are copied out now, because the form need not exist any more when
                // f.report() returns and the checks run.
                caption = form->windowTitle();
                levels = static_cast<int>(form->Levels.size());
                // The grouped view of a report shows the subtotal sorting hint by default.
                for (QWidget* c : QApplication::allWidgets())
                    if (c->objectName() == "chkNeNavodil" && c->window()->isVisible()) hint = true;
                // F4 closes the preview, which ends the modal loop and lets f.report() return;
                // without it the test would hang.
                QTest::keyClick(form->Levels[0].tv, Qt::Key_F4);
                return;
            }
    });
    timer->start(5);
    f.report();
    EXPECT_EQ(f.preview_calls, 1);
    // The caption joins the report's title and the title line set above with " - ".
    EXPECT_TRUE(caption.startsWith("Promet po kontih - Leto 2024")) << caption.toStdString();
    EXPECT_EQ(levels, 1);
    EXPECT_TRUE(f.next_report);
    EXPECT_TRUE(hint);
}

// The subtotal sorting hint is shown while the preview opens, before the window is on the
// screen: once the preview comes up, the hint is raised above it again, not left under it,
// with its check box whole inside it.
TEST_F(GridPreviewForm, TheSortingHintComesUpAboveThePreview) {
    struct Stacking : QObject {
        QStringList order;
        bool eventFilter(QObject* o, QEvent* e) override {
            // Qt sends ZOrderChange to a widget when it is raised or lowered, so each restacking
            // of the hint leaves one entry.
            if (e->type() == QEvent::ZOrderChange && o->objectName() == "FHintWin")
                order << "hint";
            // ActivationChange comes on losing the activation as well as on gaining it, so the
            // form is asked whether it is active now.
            if (auto* form = qobject_cast<Tform_tiskalnik_grid*>(o);
                form && e->type() == QEvent::ActivationChange && form->isActiveWindow())
                order << "preview";
            // Returning false lets the event go on to its widget; the filter only listens.
            return false;
        }
    } stacking;
    // The filter sits on the application because neither the preview nor the hint exists yet.
    qApp->installEventFilter(&stacking);
    test::GridPreviewFixture f;
    f.real_preview = true;
    f.preview_options().prikazi_skeniranje = false;
    // The starting values make the width check fail when no check box is found, as 0 is not at
    // least 1.
    int ticks = 0, box_width = 0, box_needs = 1;
    bool box_inside = false;
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<Tform_tiskalnik_grid*>(w); form && form->isVisible()) {
                // Activation may take some time, so it is asked for again on each tick. At 5 ms a
                // tick the limit of 2000 gives about ten seconds; after that the form is closed
                // anyway and the test fails on the recorded order instead of hanging.
                if (!form->isActiveWindow() && ++ticks < 2000) {
                    form->activateWindow();
                    return;
                }
                timer->stop();
                timer->deleteLater();
                if (auto* box = form->findChild<QCheckBox*>("chkNeNavodil")) {
                    box_width = box->width();
                    box_needs = box->sizeHint().width();
                    // The geometry of the box is in its parent's coordinates, the same as the
                    // parent's rect(), so the two can be compared directly.
                    box_inside = box->parentWidget()->rect().contains(box->geometry());
                }
                form->close();
                return;
            }
    });
    timer->start(5);
    f.report();
    // The filter is taken off before the checks, so that later events cannot add to the recorded
    // order.
    qApp->removeEventFilter(&stacking);
    EXPECT_GE(box_width, box_needs);
    EXPECT_TRUE(box_inside);
    // This has to stop the test when it fails, because last() must not be called on an empty list.
    ASSERT_TRUE(stacking.order.contains("preview")) << stacking.order.join(' ').toStdString();
    EXPECT_EQ(stacking.order.last(), "hint") << stacking.order.join(' ').toStdString();
}

TEST_F(GridPreviewForm, AReportWithoutRowsOpensNoPreview) {
    test::GridPreviewFixture f;
    f.real_preview = true;
    f.rows = 0;
    f.report();
    // With no rows the user gets a message box in place of the preview, and no preview window may
    // be left visible either.
    EXPECT_EQ(f.preview_calls, 0);
    EXPECT_FALSE(f.boxes().isEmpty());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<Tform_tiskalnik_grid*>(w) && w->isVisible());
}

// ---- search ----

struct ScriptedSearch {
    QString text;
    // These defaults are an ordinary forward search from the top in all columns; a test changes
    // just what it needs.
    bool backwards = false, from_top = true, match_case = false, only_matches = false;
    bool untick_all = false;
    QStringList messages;  // what the dialog's check said
    int asked = 0;
    // It takes the place of the dialog: it fills in the state, runs the dialog's check and returns
    // true for confirmed or false for given up. An empty text from the check means that the
    // entries are accepted.
    bool operator()(SearchDialogState& s, const std::function<QString()>& check) {
        ++asked;
        s.IskanjeTxt = text;
        s.IskanjeNazaj = backwards;
        s.IskanjeOdZacetka = from_top;
        s.VelikeMaleCrke = match_case;
        s.SamoPogoj = only_matches;
        if (untick_all)
            std::fill(s.ticks.begin(), s.ticks.end(), false);
        // The check judges the state as it stands, so it comes after all the fields have been
        // filled in.
        const QString m = check();
        if (!m.isEmpty()) {
            messages << m;
            return false;  // the user gives up after the message
        }
        return true;
    }
};

TEST_F(GridPreviewForm, SearchCases) {
    test::GridPreviewFixture f;
    PForm* report = f.report();
    Tform_tiskalnik_grid form;
    form.prikazi_skeniranje = false;
    ASSERT_TRUE(form.CreateLevels(as_print_report(report), f.sheets));
    test::show_modal(form);
    CxGridView* tv = form.Levels[0].tv;
    const int naziv = column(tv, "NAZIV");
    // The script is shared through a pointer because the handler is stored as a copy. Changes made
    // here between searches reach the handler, and its messages can be read back.
    auto script = std::make_shared<ScriptedSearch>();
    form.search_dialog = [script](SearchDialogState& s, const std::function<QString()>& c) { return (*script)(s, c); };

    // An empty text and no ticked column keep the dialog with its message.
    script->text = "  ";
    form.Search(true);
    script->text = "ana";
    script->untick_all = true;
    form.Search(true);
    EXPECT_EQ(script->messages, QStringList({"Vnesi iskano besedilo!", QString::fromUtf8("Označite vsaj en stolpec za iskanje!")}));
    script->untick_all = false;

    // 'ana' finds 'Ana' and 'ANA d.o.o.' in the view's order, then the end message.
    f.clear_boxes();
    form.Search(true);
    EXPECT_EQ(tv->currentIndex().column(), naziv);
    EXPECT_EQ(tv->currentIndex().data().toString(), "Ana");
    EXPECT_TRUE(form.IsSearchMatch(tv->currentIndex()));
    // With false the search goes on from the current record, without starting over: from "Ana" on
    // to "ANA d.o.o.".
    form.Search(false);
    EXPECT_EQ(tv->currentIndex().data().toString(), "ANA d.o.o.");
    form.Search(false);
    EXPECT_EQ(f.boxes(), QStringList({QString::fromUtf8("Ni več zapisov s tem pogojem iskanja!")}));
    // Having reached the end once, the next continuation begins again from the first record, so it
    // lands on "Ana".
    form.Search(false);  // starts at the top again
    EXPECT_EQ(tv->currentIndex().data().toString(), "Ana");

    // Backwards from the top starts at the last record.
    script->backwards = true;
    form.Search(true);
    EXPECT_EQ(tv->currentIndex().data().toString(), "ANA d.o.o.");
    script->backwards = false;

    // Nothing anywhere.
    f.clear_boxes();
    // A text found nowhere gets a message of its own, different from the one for running out of
    // further matches.
    script->text = "zzz";
    form.Search(true);
    EXPECT_EQ(f.boxes(), QStringList({"Noben zapis ne ustreza pogojem iskanja!"}));

    // Case-sensitive: 'ANA' only; the OR-LIKE filter keeps the matching rows.
    script->text = "ANA";
    script->match_case = true;
    script->only_matches = true;
    form.Search(true);
    EXPECT_EQ(tv->currentIndex().data().toString(), "ANA d.o.o.");
    EXPECT_EQ(shown(tv, naziv), QStringList({"Ana", "ANA d.o.o."}));  // LIKE is case-insensitive
    form.close();
}

TEST_F(GridPreviewForm, EscStopsARunningSearchWithoutClosing) {
    std::vector<std::vector<QVariant>> rows;
    // The number of rows is large so that the search is still under way when the key arrives; with
    // a few rows it could finish first.
    for (int i = 0; i < 100000; ++i)
        rows.push_back({i, QStringLiteral("vrstica %1").arg(i)});
    auto a = test::make_sheet("A", {"ST", "TXT"}, "IT", rows);
    Tform_tiskalnik_grid form;
    form.prikazi_skeniranje = false;
    ASSERT_TRUE(form.CreateLevels(nullptr, {a}));
    test::show_modal(form);
    ScriptedSearch script;
    script.text = "ni tega";
    form.search_dialog = [&](SearchDialogState& s, const std::function<QString()>& c) { return script(s, c); };
    bool was_running = false;
    // The call is queued before the search starts and runs once the search lets events through.
    // The flag records that it really was in the middle of a search, since Esc at any other time
    // closes the form.
    QTimer::singleShot(0, &form, [&] {
        was_running = form.search_running();
        QTest::keyClick(form.Levels[0].tv, Qt::Key_Escape);
    });
    test::GridPreviewFixture quiet;  // records the boxes
    form.Search(true);
    EXPECT_TRUE(was_running);
    EXPECT_FALSE(form.search_running());
    EXPECT_TRUE(form.isVisible());
    // A search that was stopped has not found out whether the text exists, so it must not report
    // that nothing was found.
    EXPECT_TRUE(quiet.boxes().isEmpty()) << quiet.boxes().join('\n').toStdString();
    // Esc with no search running closes.
    QTest::keyClick(form.Levels[0].tv, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
}


// The real parameter dialog, played as the user would: an empty text and no ticked
// column keep it open with their messages; the search then looks only in the ticked
// column, and the next dialog shows the ticks as they were left. With GRID_PREVIEW_SHOTS
// naming a folder its two pages are kept there as pictures.
TEST_F(GridPreviewForm, SearchThroughTheDialogLooksOnlyInTheTickedColumns) {
    test::RecordingUiGuard ui;
    auto a = test::make_sheet("A", {"IME", "KRAJ"}, "TT",
                              {{"Ana", "Maribor"}, {"Bojan", "Ankaran"}, {"Cene", "Kranj"}});
    Tform_tiskalnik_grid form;
    form.prikazi_skeniranje = false;
    ASSERT_TRUE(form.CreateLevels(nullptr, {a}));
    test::show_modal(form);
    CxGridView* tv = form.Levels[0].tv;
    const int ime = column(tv, "IME"), kraj = column(tv, "KRAJ");
    const QString shots = qEnvironmentVariable("GRID_PREVIEW_SHOTS");
    // Edit VNOS_1, blank line 2, check boxes VNOS_3..6; page 2: button VNOS_7, list CLB_9.
    QString title, at_open, caption_after_click, checks_after_click;
    // Each step plays one round in the dialog and ends with F9. When the check refuses the entries
    // the dialog stays open and the next step continues in it, so one Search call uses up three
    // steps.
    test::EkranScript script;
    script.then([&](test::EkranDriver& d) {
        title = d.dialog().windowTitle();
        // The list is read as one digit for each column in order, 1 for ticked and 0 for not: "11"
        // is IME and KRAJ both ticked.
        at_open = d.item_checks("CLB_9");
        EXPECT_EQ(d.text("VNOS_7"), QString::fromUtf8("Odznači vse"));
        d.set_text("VNOS_1", "  ");
        d.f9();
    });
    script.then([&](test::EkranDriver& d) {
        d.set_text("VNOS_1", "an");
        if (!shots.isEmpty())
            d.dialog().grab().toImage().save(QDir(shots).filePath("iskanje.png"));
        // The button does what its caption says and then offers the opposite. With everything
        // ticked it unticks both columns, "00", and changes to the caption for ticking them.
        d.click("VNOS_7");
        caption_after_click = d.text("VNOS_7");
        checks_after_click = d.item_checks("CLB_9");
        d.f9();
    });
    script.then([&](test::EkranDriver& d) {
        if (auto* pages = d.dialog().findChild<QTabWidget*>())
            pages->setCurrentIndex(1);
        // Item 1 is KRAJ, so the ticks are now "01" and the entries pass the check.
        d.set_item_check("CLB_9", 1, true);
        if (!shots.isEmpty())
            d.dialog().grab().toImage().save(QDir(shots).filePath("iskanje_polja.png"));
        d.f9();
    });
    form.Search(true);
    EXPECT_EQ(script.played(), 3);
    EXPECT_EQ(title, "Iskanje poljubnega besedila");
    EXPECT_EQ(at_open, "11");
    EXPECT_EQ(caption_after_click, QString::fromUtf8("Označi vse"));
    EXPECT_EQ(checks_after_click, "00");
    // The two refusals come in the order of the steps: first the blank text, then the missing
    // ticks.
    EXPECT_EQ(ui->take_message_texts(),
              QStringList({"Vnesi iskano besedilo!", QString::fromUtf8("Označite vsaj en stolpec za iskanje!")}));

    // Only Kraj: "Ana" is passed over; Ankaran, then Kranj, and no highlight in Ime.
    EXPECT_EQ(tv->currentIndex().column(), kraj);
    EXPECT_EQ(tv->currentIndex().data().toString(), "Ankaran");
    // "Ana" contains the text, but its column is not ticked, so the cell must not be highlighted.
    EXPECT_FALSE(form.IsSearchMatch(tv->proxy()->index(0, ime)));
    EXPECT_TRUE(form.IsSearchMatch(tv->proxy()->index(2, kraj)));
    form.Search(false);
    EXPECT_EQ(tv->currentIndex().data().toString(), "Kranj");

    // The ticks stay for the next dialog; the button ticks every column again.
    QString again, after_two_clicks;
    script.then([&](test::EkranDriver& d) {
        again = d.item_checks("CLB_9");
        d.click("VNOS_7");
        // Starting from "01", two clicks end with both columns ticked and the caption for
        // unticking them.
        d.click("VNOS_7");
        after_two_clicks = d.item_checks("CLB_9") + " " + d.text("VNOS_7");
        // The text is not entered again in this step, so "an" has to be kept from the dialog
        // before; with both columns ticked the first hit is now "Ana" in IME.
        d.f9();
    });
    form.Search(true);
    EXPECT_EQ(again, "01");
    EXPECT_EQ(after_two_clicks, QString::fromUtf8("11 Odznači vse"));
    EXPECT_EQ(tv->currentIndex().column(), ime);
    EXPECT_EQ(tv->currentIndex().data().toString(), "Ana");
    // No step may be left over, which would mean that a dialog expected here did not open.
    EXPECT_EQ(script.pending(), 0);
    form.close();
}

// ---- groups and details ----

// The group rows per level as "expanded/all", outermost level first.
QStringList expanded_levels(CxGridView* v) {
    // Each pair holds the expanded groups first and all groups second; the position in the vector
    // is the nesting level.
    std::vector<std::pair<int, int>> counts;
    // It is a std::function and not a plain lambda because it calls itself by name.
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int level) {
        for (int r = 0; r < v->proxy()->rowCount(parent); ++r) {
            const QModelIndex i = v->proxy()->index(r, 0, parent);
            if (!v->proxy()->is_group(i))
                continue;
            // The vector grows when a level is met for the first time, so a view without groups
            // gives an empty list.
            if (counts.size() <= static_cast<std::size_t>(level))
                counts.resize(static_cast<std::size_t>(level) + 1);
            counts[static_cast<std::size_t>(level)].second++;
            if (v->isExpanded(i))
                counts[static_cast<std::size_t>(level)].first++;
            // Collapsed groups are walked too, so the totals do not depend on what is open.
            walk(i, level + 1);
        }
    };
    walk({}, 0);
    QStringList out;
    for (const auto& [open, all] : counts)
        out << QStringLiteral("%1/%2").arg(open).arg(all);
    return out;
}

// A sheet grouped by its first `groups` fields (of A, B, C), with a summed amount.
std::shared_ptr<GridSheet> grouped_sheet(const QString& name, int groups, const QString& key = "KEY") {
    std::vector<TMtxPolja> polja(5);
    const QStringList titles{"A", "B", "C", "Znesek", key};
    const QStringList fields{"A", "B", "C", "ZNESEK", key};
    for (int i = 0; i < 5; ++i) {
        polja[static_cast<std::size_t>(i)].Title = titles[i];
        polja[static_cast<std::size_t>(i)].FieldName = fields[i];
    }
    // A Sort value of 1 is what makes a field a grouping column; with 0 groups the sheet stays
    // flat.
    for (int i = 0; i < groups; ++i)
        polja[static_cast<std::size_t>(i)].Sort = 1;
    polja[3].TipPolja = u'N';
    polja[3].Sestejem = true;
    // Grouped by all three fields, the four rows give 2 groups of A, 3 of B within A (a1/b1,
    // a1/b2, a2/b1) and 4 of C. Key 7 belongs to the rows of a1, key 8 to the row of a2.
    return test::make_sheet(name, fields, "TTTNI",
                            {{"a1", "b1", "c1", 1.0, 7}, {"a1", "b1", "c2", 2.0, 7}, {"a1", "b2", "c1", 3.0, 7},
                             {"a2", "b1", "c1", 4.0, 8}},
                            polja);
}

TEST_F(GridPreviewForm, ExpandStepsOpenTheGroupRowsOfTheirLevels) {
    using E = Tform_tiskalnik_grid::Expand;
    // The expected strings run from the outermost level inwards. With a single grouping level,
    // opening the first level already opens everything.
    struct Case {
        int groups;
        E how;
        QStringList expanded;
    } cases[] = {
        {3, E::FirstLevel, {"2/2", "0/3", "0/4"}},
        {3, E::FirstTwoLevels, {"2/2", "3/3", "0/4"}},
        {3, E::CollapseAll, {"0/2", "0/3", "0/4"}},
        {3, E::ExpandAll, {"2/2", "3/3", "4/4"}},
        {2, E::FirstLevel, {"2/2", "0/3"}},
        {2, E::FirstTwoLevels, {"2/2", "3/3"}},
        {1, E::FirstLevel, {"2/2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.groups << " groups, step " << int(c.how));
        Tform_tiskalnik_grid form;
        form.prikazi_skeniranje = false;
        ASSERT_TRUE(form.CreateLevels(nullptr, {grouped_sheet("A", c.groups)}));
        test::show_modal(form);
        form.bcxExpandClick(c.how);
        EXPECT_EQ(expanded_levels(form.Levels[0].tv).join(' '), c.expanded.join(' '));
        form.close();
    }

    // Master/detail: the master's groups open; its detail's groups stay closed, or open
    // on their first level only with "Razpri samo 1. in 2. nivo".
    auto master = test::make_sheet("M", {"KEY", "NAZIV"}, "IT", {{7, "Sedem"}, {8, "Osem"}});
    Tform_tiskalnik_grid form;
    form.prikazi_skeniranje = false;
    form.MasterLevelIdx = 0;
    form.MasterFieldNames = form.DetailFieldNames = "KEY";
    ASSERT_TRUE(form.CreateLevels(nullptr, {master, grouped_sheet("D", 3)}));
    test::show_modal(form);  // opens with "Razpri samo 1. nivo"
    CxGridView* detail = form.Levels[1].tv;
    ASSERT_TRUE(form.Levels[1].detail);
    // Key 7 leaves the three rows of a1 in the detail: one group of A, two of B and three of C,
    // the totals in the strings below.
    form.Levels[0].tv->setCurrentIndex(form.Levels[0].tv->proxy()->index(0, 0));  // key 7
    form.bcxExpandClick(E::FirstLevel);
    EXPECT_EQ(expanded_levels(detail).join(' '), "0/1 0/2 0/3");
    // The master counts as the first level here, so the second level of the step is the outermost
    // grouping of the detail, and only that one opens.
    form.bcxExpandClick(E::FirstTwoLevels);
    EXPECT_EQ(expanded_levels(detail).join(' '), "1/1 0/2 0/3");
    form.close();
}

// With NeOdpirajPraznegaZapisa (master sheet above 0) only details that hold records for
// the master's current row show; without it every detail shows, empty or not.
TEST_F(GridPreviewForm, EmptyDetailsOfAMasterRowDoNotOpen) {
    // The keys are chosen so that each master row is a different case: 7 has records in both
    // details, 8 only in the first, and 9 in neither.
    auto first = test::make_sheet("Prvi", {"KEY", "OPIS"}, "IT", {{7, "x"}, {8, "y"}});
    auto master = test::make_sheet("Glavni", {"KEY", "NAZIV"}, "IT", {{7, "Sedem"}, {8, "Osem"}, {9, "Devet"}});
    auto third = test::make_sheet("Tretji", {"KEY", "OPIS"}, "IT", {{7, "z"}});
    for (const bool option : {true, false}) {
        SCOPED_TRACE(option ? "NeOdpirajPraznegaZapisa" : "every detail");
        Tform_tiskalnik_grid form;
        form.prikazi_skeniranje = false;
        form.NeOdpirajPraznegaZapisa = option;
        form.MasterLevelIdx = 1;
        form.MasterFieldNames = form.DetailFieldNames = "KEY";
        ASSERT_TRUE(form.CreateLevels(nullptr, {first, master, third}));
        test::show_modal(form);
        QTabWidget* details = form.gIzpis->details();
        ASSERT_NE(details, nullptr);
        ASSERT_EQ(details->count(), 2);
        CxGridView* m = form.Levels[0].tv;
        QStringList shown_details;
        for (int row = 0; row < 3; ++row) {
            m->setCurrentIndex(m->proxy()->index(row, 0));
            // Each row is coded as a sign for the whole detail area and a digit for each of its
            // two tabs: "+10" means that the area is shown with the first tab alone, "-00" that
            // nothing is left to show.
            shown_details << QStringLiteral("%1%2%3")
                                 .arg(details->isHidden() ? "-" : "+")
                                 .arg(details->isTabVisible(0) ? 1 : 0)
                                 .arg(details->isTabVisible(1) ? 1 : 0);
        }
        EXPECT_EQ(shown_details, option ? QStringList({"+11", "+10", "-00"}) : QStringList({"+11", "+11", "+11"}));
        form.close();
    }
}

// What the options leave to the user on every level: OnemogociUrejanjeGrupiranje (and
// SamoPrivzetaNastavitevGrida) switch off grouping, sorting, filtering, customizing and
// group sorting, OnemogociFiltriranje filtering alone; the program's groups stay.
TEST_F(GridPreviewForm, EditingOptionsSwitchOffWhatTheUserMayChange) {
    struct Case {
        // The first three flags are the options set on the form, the next four the rights expected
        // from them.
        const char* name;
        bool no_editing, no_filter, default_layout;
        bool sorting, filtering, grouping, customizing;
    } cases[] = {
        {"nothing switched off", false, false, false, true, true, true, true},
        {"OnemogociFiltriranje", false, true, false, true, false, true, true},
        {"OnemogociUrejanjeGrupiranje", true, false, false, false, false, false, false},
        {"SamoPrivzetaNastavitevGrida", false, false, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tform_tiskalnik_grid form;
        form.prikazi_skeniranje = false;
        form.OnemogociUrejanjeGrupiranje = c.no_editing;
        form.OnemogociFiltriranje = c.no_filter;
        form.SamoPrivzetaNastavitevGrida = c.default_layout;
        // One sheet has groups and the other has none, so the rights are checked on both kinds of
        // level.
        ASSERT_TRUE(form.CreateLevels(nullptr, {grouped_sheet("A", 1), grouped_sheet("B", 0)}));
        test::show_modal(form);
        for (const GridLevel& l : form.Levels) {
            const CxGridView::UserRights& r = l.tv->user_rights();
            EXPECT_EQ(r.sorting, c.sorting);
            EXPECT_EQ(r.filtering, c.filtering);
            EXPECT_EQ(r.grouping, c.grouping);
            // Sorting by groups has no column in the table because it is expected to follow the
            // right to group.
            EXPECT_EQ(r.group_sorting, c.grouping);
            EXPECT_EQ(r.customizing, c.customizing);
            EXPECT_EQ(l.tv->header()->sectionsMovable(), c.customizing);
        }
        CxGridView* tv = form.Levels[0].tv;
        // The rights concern what the user may change; the group made by the program must still be
        // there in each case.
        EXPECT_EQ(tv->proxy()->group_columns().size(), 1u);
        const int amount = column(tv, "ZNESEK");
        // The header's signal is sent directly in place of a mouse click. When sorting is not
        // allowed the click must have no effect and the sort column stays at -1, meaning none.
        emit tv->header()->sectionClicked(amount);
        EXPECT_EQ(tv->proxy()->sort_column(), c.sorting ? amount : -1);
        form.close();
    }
}

}  // namespace
}  // namespace zeter
