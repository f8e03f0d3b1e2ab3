// Grids in the base forms through the grid-settings handlers (a recording fake).
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "forms/interfaces/grid_handlers.h"
#include "forms/base/grid_helpers.h"
#include "forms/base/vf_prazna.h"
#include "forms/base/vf_prazna_cel.h"
#include "forms/controls/vctrl_grid.h"
#include "form_fakes.h"
#include "form_test_support.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace zeter {
namespace {

using test::FormTest;
using test::GridRecorder;

// Columns are numbered by the runs of digits, not by the separators. In "80;120;;45" the empty
// place takes no column, so 45 goes to column 2 and not 3, and in "80,x,90" the x is passed over
// the same way. A number too large for an int still counts as a run: "99999999999;50" gives column
// 0 no width and puts 50 in column 1.
TEST(VgridWidths, Parsing) {
    using Map = std::map<int, int>;
    const std::pair<const char*, Map> cases[] = {
        {"80;120;;45", {{0, 80}, {1, 120}, {2, 45}}},
        {"", {}},
        {"80", {{0, 80}}},
        {"80,x,90", {{0, 80}, {1, 90}}},
        {";;80", {{0, 80}}},
        {"99999999999;50", {{1, 50}}},  // a run that does not convert still takes its column
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parse_vgrid_widths(text), expected) << text;
}

// A full form with a database grid, a typed grid and a cx grid, and an edit.
class GridForm : public Tvf_prazna_cel {
public:
    // The object names matter: the recorder reports grids by them, and the VGRID setting is looked
    // up by the form's and the grid's name together. The layout takes the widgets over as children
    // of ResizePanel1, in the order in which the handlers are later expected.
    GridForm() {
        setObjectName("form_mreze");
        auto* layout = new QVBoxLayout(ResizePanel1);
        edit = new QLineEdit;
        edit->setObjectName("edit");
        // This grid gets no set_grid_kind call, so it is served as a database grid, the default
        // kind.
        db = new QTableView;
        db->setObjectName("db");
        model.setRowCount(10);
        model.setColumnCount(3);
        db->setModel(&model);
        typed = new QTableWidget(3, 3);
        typed->setObjectName("typed");
        set_grid_kind(typed, GridKind::Ctrl);
        cx = new QTableView;
        cx->setObjectName("cx");
        // Both views share one model but keep their own current index, so moving the cursor in one
        // leaves the other where it was.
        cx->setModel(&model);
        set_grid_kind(cx, GridKind::Cx);
        for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(db), static_cast<QWidget*>(typed),
                           static_cast<QWidget*>(cx)})
            layout->addWidget(w);
        // The switches are set before the form is shown, because the handlers made at show take
        // the restrictions from them.
        grids().switches().PrepovedanaPolja = "NABAVNA_CENA";
        grids().switches().SplosnaPrepovedNabavnihPolj = true;
        grids().switches().BarvajZePobarvane = true;
    }
    QLineEdit* edit;
    QTableView* db;
    QTableWidget* typed;
    QTableView* cx;
    QStandardItemModel model;
};

// The key goes to whatever widget has the focus after setFocus, as a real key press would. The
// form must already be the active window, so callers show it with show_active first; otherwise
// focusWidget may be null.
void press_f12(QWidget* focus, Qt::KeyboardModifiers mods) {
    focus->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F12, mods);
}

// Follows the handlers through two showings. The recorder is declared before the form here and in
// the other tests, so the handlers can still record their release while the form is being
// destroyed.
TEST_F(FormTest, GridsGetHandlersAtShowWithTheFormsRestrictions) {
    GridRecorder grids;
    GridForm form;
    form.show();
    EXPECT_EQ(grids.ops(), QStringList({"db:Init", "db:ApplyStartLayout", "typed:Init", "typed:ApplyStartLayout",
                                        "cx:Init", "cx:ApplyStartLayout"}));
    for (const test::GridCall& c : grids.calls) {
        // The restrictions are checked from ApplyStartLayout on, since the Init entry is recorded
        // before the form can pass them to the new handler.
        if (c.op == "ApplyStartLayout") {
            EXPECT_EQ(c.PrepovedanaPolja, "NABAVNA_CENA");
            EXPECT_TRUE(c.SplosnaPrepovedNabavnihPolj);
        }
        if (c.op == "Init") {
            // BarvajZePobarvane is on for the whole form, yet the typed grid's handler is created
            // without colouring.
            EXPECT_EQ(c.colouring, c.grid != "typed");
        }
    }
    // A second show builds them afresh; destruction releases them once, by kind.
    form.hide();
    // Clearing between hide and show leaves only the calls of the second showing. The three
    // releases there belong to the first set of handlers, and the count of 3 shows that the new
    // set replaced the old one.
    grids.clear();
    form.show();
    EXPECT_EQ(grids.ops_of("release"), QStringList({"db", "typed", "cx"}));
    EXPECT_EQ(form.grids().count(), 3);
}

// Runs F12 with different modifiers against each kind of grid and both blocks. The block for
// everybody stops every command. The form's own block stops a database grid but not a cx grid:
// that one still saves, and its menu opens with blocked set to true. Saving differs as well, with
// SaveCurrentLayout for database and typed grids and SaveLayoutAs for cx grids.
TEST_F(FormTest, F12GridCommands) {
    struct Case {
        const char* name;
        bool everybody, form_block;
        const char* grid;
        Qt::KeyboardModifiers mods;
        QStringList ops;
    } cases[] = {
        {"Alt on a database grid saves", false, false, "db", Qt::AltModifier, {"db:SaveCurrentLayout"}},
        {"Ctrl+Alt on a database grid opens its menu", false, false, "db", Qt::ControlModifier | Qt::AltModifier,
         {"db:ShowGridMenu"}},
        {"Alt on a typed grid saves", false, false, "typed", Qt::AltModifier, {"typed:SaveCurrentLayout"}},
        {"Alt on a cx grid asks where", false, false, "cx", Qt::AltModifier, {"cx:SaveLayoutAs"}},
        {"Ctrl+Alt on a cx grid", false, false, "cx", Qt::ControlModifier | Qt::AltModifier, {"cx:ShowGridMenu"}},
        {"Shift+Alt does nothing", false, false, "cx", Qt::ShiftModifier | Qt::AltModifier, {}},
        // The second binding of the menu, which no desktop takes for its consoles.
        {"Ctrl+Shift on a database grid opens its menu", false, false, "db",
         Qt::ControlModifier | Qt::ShiftModifier, {"db:ShowGridMenu"}},
        {"Ctrl+Shift on a typed grid opens its menu", false, false, "typed", Qt::ControlModifier | Qt::ShiftModifier,
         {"typed:ShowGridMenu"}},
        {"Ctrl+Shift on a cx grid", false, false, "cx", Qt::ControlModifier | Qt::ShiftModifier, {"cx:ShowGridMenu"}},
        {"form block: Ctrl+Shift on a database grid does nothing", false, true, "db",
         Qt::ControlModifier | Qt::ShiftModifier, {}},
        {"form block: Ctrl+Shift, the cx menu with the block", false, true, "cx",
         Qt::ControlModifier | Qt::ShiftModifier, {"cx:ShowGridMenu"}},
        {"blocked for everybody: Ctrl+Shift", true, false, "typed", Qt::ControlModifier | Qt::ShiftModifier, {}},
        {"outside any grid", false, false, "edit", Qt::AltModifier, {}},
        {"blocked for everybody", true, false, "cx", Qt::AltModifier, {}},
        {"blocked for everybody, database grid", true, false, "db", Qt::AltModifier, {}},
        {"form block: database grid does nothing", false, true, "db", Qt::ControlModifier | Qt::AltModifier, {}},
        {"form block: cx grid still saves", false, true, "cx", Qt::AltModifier, {"cx:SaveLayoutAs"}},
        {"form block: cx menu with the block", false, true, "cx", Qt::ControlModifier | Qt::AltModifier,
         {"cx:ShowGridMenu"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written for every case, also when false, because the company state outlives the form and
        // would carry over from the case before.
        current_company().blokada_nastavitve_gridov = c.everybody;
        GridRecorder grids;
        GridForm form;
        // The form's block has to be set before the show, as it also decides whether start layouts
        // are applied.
        form.grids().switches().blokada_nastavitve_gridov = c.form_block;
        test::show_active(&form);
        // Drops the Init and ApplyStartLayout entries of the show, so ops() holds only what the
        // key caused.
        grids.clear();
        press_f12(form.findChild<QWidget*>(c.grid), c.mods);
        EXPECT_EQ(grids.ops(), c.ops);
        for (const test::GridCall& call : grids.calls) {
            // No menu opens under the block for everybody, so blocked can be compared with the
            // form's block alone. It is true just for the cx cases.
            if (call.op == "ShowGridMenu") {
                EXPECT_EQ(call.blocked, c.form_block);
                EXPECT_EQ(call.PrepovedanaPolja, "NABAVNA_CENA") << "copied before the menu";
            }
        }
    }
}

// The typed string grid is a typed grid wherever it is made: its form gives it the typed
// grid's handler and its keys, without the form declaring anything.
TEST_F(FormTest, ATypedStringGridGetsTheTypedGridsHandler) {
    // The grid is made directly in a plain form and is never given a kind by the test. That the
    // recorded kind is Ctrl therefore comes from the grid's own class.
    GridRecorder grids;
    Tvf_prazna form;
    form.setObjectName("form_seznam");
    auto* grid = new TVCtrlGrid(&form);
    grid->setObjectName("seznam");
    grid->setColumnCount(2);
    grid->setRowCount(2);
    test::show_active(&form);
    // This is an ASSERT because the next line reads calls[0], which must not happen on an empty
    // list.
    ASSERT_EQ(grids.calls.size(), 2u) << grids.ops().join(",").toStdString();
    EXPECT_EQ(grids.calls[0].kind, GridKind::Ctrl);
    EXPECT_EQ(grids.ops(), QStringList({"seznam:Init", "seznam:ApplyStartLayout"}));
    grids.clear();
    press_f12(grid, Qt::ControlModifier | Qt::ShiftModifier);
    press_f12(grid, Qt::AltModifier);
    // The menu action has no grid argument and works on the focused one, so the focus is put back
    // before the trigger.
    grid->setFocus();
    form.findChild<QAction*>("menu_caf12")->trigger();
    EXPECT_EQ(grids.ops(), QStringList({"seznam:ShowGridMenu", "seznam:SaveCurrentLayout", "seznam:ShowGridMenu"}));
}

// The same switch is set on a full form and on a plain one. It suppresses the start layouts of the
// first only, so the list that was empty after the first show holds just "g" after the second.
TEST_F(FormTest, TheFormsBlockSkipsTheStartLayouts) {
    GridRecorder grids;
    GridForm form;
    form.grids().switches().blokada_nastavitve_gridov = true;
    form.show();
    EXPECT_TRUE(grids.ops_of("ApplyStartLayout").isEmpty());
    // The plain form has no block of its own: its start layouts always run.
    Tvf_prazna dialog;
    auto* grid = new QTableView(&dialog);
    grid->setObjectName("g");
    dialog.grids().switches().blokada_nastavitve_gridov = true;
    dialog.show();
    EXPECT_EQ(grids.ops_of("ApplyStartLayout"), QStringList({"g"}));
}

// The hook plays a layout that disturbs the current record, and the form has to put it back
// afterwards. In the first two cases the data stay the same and the hook jumps to row 0, so rows 4
// and 9 must come back as they were.
TEST_F(FormTest, TheCurrentRecordSurvivesTheStartLayout) {
    struct Case {
        int row;
        int expected;
    } cases[] = {{4, 4}, {9, 9}};
    for (const Case& c : cases) {
        GridRecorder grids;
        GridForm form;
        // The cursor is placed before the show, because the start layout that moves it runs during
        // the show.
        form.db->setCurrentIndex(form.model.index(c.row, 0));
        // A layout that reloads the data moves the cursor to the first record.
        grids.on_start_layout = [](QAbstractItemView* view) {
            if (view->objectName() == "db")
                view->setCurrentIndex(view->model()->index(0, 0));
        };
        form.show();
        EXPECT_EQ(form.db->currentIndex().row(), c.expected);
    }
    // Data reloaded by the layout: a grid that was on the last record goes to the new last one.
    GridRecorder grids;
    GridForm form;
    // Row 9 is the last of 10. The hook reloads 20 rows, so keeping the number would give 9, but
    // the grid is expected on the new last row, 20 - 1 = 19.
    form.db->setCurrentIndex(form.model.index(9, 0));
    grids.on_start_layout = [&form](QAbstractItemView* view) {
        if (view->objectName() == "db") {
            // clear() also removes the columns, so they are set again; without a column there
            // would be no valid index to go to.
            form.model.clear();
            form.model.setRowCount(20);
            form.model.setColumnCount(3);
        }
    };
    form.show();
    EXPECT_EQ(form.db->currentIndex().row(), 19);
}

// Each block has its own recorder and form. The three cover the default, the form's AutoSaveGrids
// switch turned off, and the block for everybody, and either of the last two is enough to stop the
// saving.
TEST_F(FormTest, CxLayoutsAreSavedWhenTheFormCloses) {
    {
        GridRecorder grids;
        GridForm form;
        form.show();
        grids.clear();
        form.close();
        EXPECT_EQ(grids.ops_of("AutoSaveOnClose"), QStringList({"cx"})) << "only cx grids";
    }
    {
        GridRecorder grids;
        GridForm form;
        form.grids().switches().AutoSaveGrids = false;
        form.show();
        grids.clear();
        form.close();
        EXPECT_TRUE(grids.ops_of("AutoSaveOnClose").isEmpty());
    }
    {
        // Set before the form is built, so it holds for both the show and the close.
        current_company().blokada_nastavitve_gridov = true;
        GridRecorder grids;
        GridForm form;
        form.show();
        grids.clear();
        form.close();
        EXPECT_TRUE(grids.ops_of("AutoSaveOnClose").isEmpty());
    }
}

// Calls the grid commands directly, without a key. The argument 0 opens the menu and 1 saves, and
// the target is the grid that has the focus, so the same call with 1 gives SaveLayoutAs on cx and
// SaveCurrentLayout on db.
TEST_F(FormTest, GridCommandsFromCode) {
    GridRecorder grids;
    GridForm form;
    test::show_active(&form);
    grids.clear();
    form.cx->setFocus();
    form.poklici_nastavitve_grida(0);
    form.poklici_nastavitve_grida(1);
    form.db->setFocus();
    form.poklici_nastavitve_grida(1);
    form.NastaviGridRecCount(form.cx, 2, 100, 40);
    form.NastaviGridRecCount(nullptr, 2, 100, 40);  // no grid: nothing
    EXPECT_EQ(grids.ops(), QStringList({"cx:ShowGridMenu", "cx:SaveLayoutAs", "db:SaveCurrentLayout",
                                        "cx:SetRecordCountColumn"}));
    // The indexes follow the list above: entry 0 is the cx menu and entry 3 the record count. The
    // call with a null grid added no entry.
    EXPECT_FALSE(grids.calls[0].blocked);
    EXPECT_EQ(grids.calls[3].column, 2);
    EXPECT_EQ(grids.calls[3].records, 100);
    EXPECT_EQ(grids.calls[3].visible, 40);
    // The popup item serves every kind of grid.
    grids.clear();
    // The database grid still has the focus from the commands above, so the first trigger goes to
    // it without a setFocus.
    form.findChild<QAction*>("menu_caf12")->trigger();
    form.typed->setFocus();
    form.findChild<QAction*>("menu_caf12")->trigger();
    form.cx->setFocus();
    form.findChild<QAction*>("menu_caf12")->trigger();
    EXPECT_EQ(grids.ops(), QStringList({"db:ShowGridMenu", "typed:ShowGridMenu", "cx:ShowGridMenu"}));
    // A typed grid under the form's block: nothing, as a database grid.
    form.grids().switches().blokada_nastavitve_gridov = true;
    grids.clear();
    form.typed->setFocus();
    form.findChild<QAction*>("menu_caf12")->trigger();
    EXPECT_TRUE(grids.ops().isEmpty()) << grids.ops().join(",").toStdString();
}

// A form that makes its cx grid in its own show, after the base made the handlers, and
// rebuilds the columns of its database grid there (the way a list reads its rows).
class LateGridForm : public Tvf_prazna_cel {
public:
    // The model starts with two columns, and FormShow raises it to four; that difference is how
    // the form's grid code can tell that the columns were rebuilt.
    LateGridForm() {
        setObjectName("form_pozni");
        auto* layout = new QVBoxLayout(ResizePanel1);
        db = new QTableView;
        db->setObjectName("db");
        model.setColumnCount(2);
        db->setModel(&model);
        layout->addWidget(db);
    }
    // The base runs first and makes the handlers for the grids that exist by then, so cx comes too
    // late for that round. The null check keeps a second show from adding another cx grid.
    void FormShow() override {
        Tvf_prazna_cel::FormShow();
        if (!cx) {
            cx = new QTableView;
            cx->setObjectName("cx");
            cx->setModel(&model);
            set_grid_kind(cx, GridKind::Cx);
            ResizePanel1->layout()->addWidget(cx);
        }
        model.setColumnCount(4);
        model.setHorizontalHeaderLabels({"A", "B", "C", "D"});
    }
    QTableView* db;
    QTableView* cx = nullptr;
    QStandardItemModel model;
};

// Covers grids that appear or change after the base has done its round, first by themselves and
// then when the form reports them.
TEST_F(FormTest, GridsTheFormMakesOrRebuildsInItsOwnShowAreServed) {
    GridRecorder grids;
    LateGridForm form;
    test::show_active(&form);
    QCoreApplication::processEvents();  // the grid added to the shown form shows
    // The first db layout comes from the base while there are two columns, the second follows the
    // rebuild to four. The cx grid gets its Init and layout last, once it is seen on the shown
    // form.
    EXPECT_EQ(grids.ops(), QStringList({"db:Init", "db:ApplyStartLayout", "db:ApplyStartLayout", "cx:Init",
                                        "cx:ApplyStartLayout"}));
    // Stops here if the late grid has no handler, since the key presses below would then have
    // nothing to reach.
    ASSERT_TRUE(form.grids().handler(form.cx));
    grids.clear();
    press_f12(form.cx, Qt::ControlModifier | Qt::AltModifier);
    press_f12(form.cx, Qt::AltModifier);
    form.cx->setFocus();
    form.findChild<QAction*>("menu_caf12")->trigger();
    EXPECT_EQ(grids.ops(), QStringList({"cx:ShowGridMenu", "cx:SaveLayoutAs", "cx:ShowGridMenu"}));

    // The form says it rebuilt the columns: the layout goes on again; a grid it made later
    // still gets its handler then.
    grids.clear();
    // The existing handler is kept, so only the layout is applied again and no second Init appears
    // for db.
    form.grids().columns_rebuilt(form.db);
    auto* later = new QTableView(form.ResizePanel1);
    later->setObjectName("later");
    later->setModel(&form.model);
    // This grid has no handler yet, so the same call first makes one and then applies the layout.
    form.grids().columns_rebuilt(later);
    // A view without a parent is not inside the form, which is what makes the call for it do
    // nothing.
    QTableView outside;
    outside.setModel(&form.model);
    form.grids().columns_rebuilt(&outside);  // not the form's: nothing
    EXPECT_EQ(grids.ops(), QStringList({"db:ApplyStartLayout", "later:Init", "later:ApplyStartLayout"}));
}

// A form that only sets the header of the layout it was given keeps that layout.
class HeaderTweakForm : public GridForm {
public:
    // Changes the header after the base has applied the layout. Hiding a column and setting a
    // width leave the number of columns as it was, unlike the rebuild in LateGridForm.
    void FormShow() override {
        GridForm::FormShow();
        db->setColumnHidden(1, true);
        db->setColumnWidth(0, 123);
    }
};

TEST_F(FormTest, HeaderSetInTheFormsShowDoesNotApplyTheLayoutAgain) {
    GridRecorder grids;
    HeaderTweakForm form;
    form.show();
    // One entry for each grid is the point: a second "db" would mean that the layout had been
    // applied again over the form's own header settings.
    EXPECT_EQ(grids.ops_of("ApplyStartLayout"), QStringList({"db", "typed", "cx"}));
    EXPECT_TRUE(form.db->isColumnHidden(1));
}

// Gives the record counts while the grid has no handler, so the form has to hold them until one is
// made at the show.
TEST_F(FormTest, RecordCountsGivenBeforeTheGridHasAHandlerReachItLater) {
    GridRecorder grids;
    LateGridForm form;
    // This local cx is a separate grid named cx2; the form's own cx member is still null and is
    // created in FormShow. No counts were given for that one, so the list holds only cx2.
    auto* cx = new QTableView(form.ResizePanel1);
    cx->setObjectName("cx2");
    cx->setModel(&form.model);
    set_grid_kind(cx, GridKind::Cx);
    form.NastaviGridRecCount(cx, 1, 450, 120);  // before the show: kept
    form.show();
    ASSERT_EQ(grids.ops_of("SetRecordCountColumn"), QStringList({"cx2"}));
    // The result is dereferenced without a check, which the ASSERT above allows: it has
    // established that there is exactly one such entry.
    const test::GridCall& call = *std::find_if(grids.calls.begin(), grids.calls.end(),
                                               [](const test::GridCall& c) { return c.op == "SetRecordCountColumn"; });
    EXPECT_EQ(call.column, 1);
    EXPECT_EQ(call.records, 450);
    EXPECT_EQ(call.visible, 120);
    // Shown again on request, and not after they were removed.
    grids.clear();
    // The first call repeats the kept counts. Passing column -1 is itself handed to the handler,
    // which makes the second entry, and also forgets the counts, so the last call adds nothing.
    form.grids().show_record_counts_again(cx);
    form.NastaviGridRecCount(cx, -1, 0, 0);
    form.grids().show_record_counts_again(cx);
    EXPECT_EQ(grids.ops(), QStringList({"cx2:SetRecordCountColumn", "cx2:SetRecordCountColumn"}));
}

// Without a recorder the test registers no handler factory, so showing, pressing F12 and closing
// must all work with no handler and raise no message.
TEST_F(FormTest, WithoutAGridSubsystemTheGridsHaveNoHandler) {
    GridForm form;
    test::show_active(&form);
    press_f12(form.cx, Qt::AltModifier);
    form.close();
    EXPECT_EQ(form.grids().handler(form.cx), nullptr);
    EXPECT_TRUE(ui->messages().empty());
}

// No GridRecorder is made here either, so the widths are seen to reach the typed grid without a
// handler.
TEST_F(FormTest, TypedGridsTakeTheirColumnWidthsFromVgrid) {
    auto* defs = new TDatoteke;
    // The program name is set before the setting is written and stays in force while the form
    // reads it back.
    defs->ime_programa = "ZAVIZ";
    set_table_definitions(defs);
    // The key is the form's object name, a hyphen and the grid's object name. As in the parsing
    // test, the empty place in the value takes no column, so 45 lands in column 2.
    ASSERT_TRUE(write_setting("VGRID", "form_mreze-typed", QString("80;120;;45")));
    {
        GridForm form;
        form.show();
        EXPECT_EQ(form.typed->columnWidth(0), 80);
        EXPECT_EQ(form.typed->columnWidth(1), 120);
        EXPECT_EQ(form.typed->columnWidth(2), 45);
    }
    // The form is gone by the end of the inner block. The registered pointer is then cleared
    // before the delete, so nothing can reach the freed definitions through it.
    set_table_definitions(nullptr);
    delete defs;
}

// Grid mode switches sorting off and empties the filter of the proxy model; leaving it brings the
// sorting back. The objects are declared from model to proxy to view, so each is destroyed before
// the one it reads from.
TEST(GridHelpers, GridModeAndTheActiveGrid) {
    QStandardItemModel model(3, 2);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setFilterFixedString("x");
    QTableView view;
    view.setModel(&proxy);
    view.setSortingEnabled(true);
    grid_mode_on(&view);
    EXPECT_FALSE(view.isSortingEnabled());
    EXPECT_TRUE(proxy.filterRegularExpression().pattern().isEmpty());
    EXPECT_TRUE(in_grid_mode(&view));
    grid_mode_off(&view);
    EXPECT_TRUE(view.isSortingEnabled());
    EXPECT_FALSE(in_grid_mode(&view));
}

// The function answers only for cx grids: an edit and a database grid both give null. The form has
// to be active, as the answer depends on which widget has the focus.
TEST_F(FormTest, GridOfTheActiveControl) {
    GridForm form;
    test::show_active(&form);
    form.edit->setFocus();
    EXPECT_EQ(grid_of_active_control(&form), nullptr) << "an edit outside any grid";
    form.cx->setFocus();
    EXPECT_EQ(grid_of_active_control(&form), form.cx);
    // Opening the cell editor moves the focus to a child widget of the grid, so the grid has to be
    // found by going up from the focused widget.
    form.cx->edit(form.model.index(0, 0));
    EXPECT_NE(QApplication::focusWidget(), form.cx);
    EXPECT_EQ(grid_of_active_control(&form), form.cx) << "from its cell editor";
    form.db->setFocus();
    EXPECT_EQ(grid_of_active_control(&form), nullptr) << "a database grid is no cx grid";
}

}  // namespace
}  // namespace zeter
