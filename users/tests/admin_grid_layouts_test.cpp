// The grid layouts of the user administrations as the main form opens them, on a demo
// data folder whose skupna.fdb the administration connects: Alt+F12 saves the V3 window's
// layout into CXGRID, which the window shows again when the program opens it once more;
// the V2 and V3 grid menus open; without the shared database nothing is stored and the
// user is told once.
#include "admin/company_connections.h"
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/startup/company_databases.h"
#include "core/startup/service_passwords.h"
#include "core/state/company_state.h"
#include "forms/interfaces/grid_handlers.h"
#include "forms/interfaces/grid_outputs.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/handlers/cx_kgrid.h"
#include "grids/layout/grid_store.h"
#include "grids/register_grids.h"
#include "paramdialog/testing/ekran_script.h"
#include "printing/gridpreview/form_tiskalnik_grid.h"
#include "printing/register_printing.h"
#include "schema/companies/demo_data_folder.h"
#include "schema/companies/named_parameters.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"
#include "users/admin/vp_skupna_gesla.h"
#include "users/shared/shared_passwords_entry.h"
#include "users/v3/admin_v3.h"
#include "users/v3/vp_skupna_gesla_v3.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace zeter {
namespace {

// The input of a dialog field by its caption: a text field's "VNOS_n" or a group's name.
QString input_of(paramdialog::TForm_ekran& dialog, const QString& caption) {
    // A text field is found through its label: the number after "LAB_" also names the input, so a
    // label "LAB_3" with the wanted caption gives "VNOS_3". Both captions are trimmed, so padding
    // blanks do not matter.
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->objectName().startsWith("LAB_") && label->text().trimmed() == caption.trimmed())
            return "VNOS_" + label->objectName().mid(4);
    // Choice fields have no such label; their caption is the title of a group box, whose own
    // object name is the input. Labels are searched first, so a text field wins over a group with
    // the same caption.
    for (QGroupBox* group : dialog.findChildren<QGroupBox*>())
        if (group->title().trimmed() == caption.trimmed())
            return group->objectName();
    // ADD_FAILURE records the failure without leaving the function, so the caller goes on with an
    // empty input name.
    ADD_FAILURE() << "no field " << caption.toStdString();
    return {};
}

// The fields of a cx view in visual order, the visible ones.
QStringList shown_fields(grids::CxGridView& view) {
    QStringList out;
    const QHeaderView* h = view.header();
    // Goes by visual position and maps each to its logical column, so a moved column appears at
    // its new place. With logical indexes the list would stay the same after moveSection and the
    // layout comparisons would prove nothing.
    for (int v = 0; v < h->count(); ++v) {
        const int l = h->logicalIndex(v);
        if (!h->isSectionHidden(l))
            out << view.column_field(l);
    }
    return out;
}

// The first visible top-level window of the given class, or null. The timers of these tests call
// it until the window shows, so null only means "not yet".
template <typename Form>
Form* shown_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<Form*>(w); f && f->isVisible())
            return f;
    return nullptr;
}

// Copies the contents of one folder into another that already exists, making the subfolders on the
// way down. QFile::copy refuses to overwrite, so the target must not hold files of the same names.
void copy_folder(const QString& from, const QString& to) {
    for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QFileInfo(from + "/" + name).isDir()) {
            QDir().mkpath(to + "/" + name);
            copy_folder(from + "/" + name, to + "/" + name);
        } else {
            ASSERT_TRUE(QFile::copy(from + "/" + name, to + "/" + name));
        }
    }
}

// Runs the administrations from a real main form on a private copy of the demo data. The demo
// folder is built once for the suite and copied for each test, because the tests write layouts
// into the shared database or even delete its file. "Starting the program again" is imitated
// within one process by reloading the grid cache between two runs of the window.
class AdminGridLayouts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        demo_ = new QTemporaryDir;
        reset_company_state();
        DemoDataOptions options;
        options.register_users = true;
        ASSERT_TRUE(make_demo_data_folder(demo_->path() + "/", options).ok);
    }
    static void TearDownTestSuite() {
        delete demo_;
        demo_ = nullptr;
    }
    // Folders, globals and the service password are set before the main form is created, as the
    // form starts up on them. Grid state that outlives a test in the process is reset here too.
    void SetUp() override {
        // The static initializer makes the registration run once per process, although SetUp runs
        // before every test.
        static const bool grids = (register_grids(), true);
        (void)grids;
        copy_folder(demo_->path(), dir_.path());
        reset_company_state();
        program_globals() = {};
        program_globals().program_folder = program_.path() + "/";
        installation_folder() = dir_.path() + "/";
        ASSERT_TRUE(set_service_password(1, "Servis-1"));
        grids::reload_grid_cache(0);
        // The notice of a lost auto-save is given once and then remembered in the process. Without
        // this reset, a test that counts it could find it already used up by an earlier test.
        grids::reset_auto_save_notice();
        // The main form reaches the V3 window through this replaceable opener. The previous one is
        // kept and put back in TearDown, so the change does not leak into other tests.
        previous_v3_ = set_v3_administration_opener(
            [](const QStringList& codes, TSplash* splash) { show_user_administration_v3(codes, splash); });
        form_ = std::make_unique<Tform_zeti_v2>();
        ASSERT_TRUE(form_->run_showing());
        // Drops whatever was said during startup; the tests count and filter messages and must see
        // only their own.
        ui_->clear_messages();
    }
    // The form goes first, while the company state and the globals it was started with are still
    // in place; only then are these cleared.
    void TearDown() override {
        set_v3_administration_opener(previous_v3_);
        form_.reset();
        grids::reload_grid_cache(0);
        reset_company_state();
        program_globals() = {};
    }

    // The main form's "Skup. gesla V3" (its dialog confirmed); act runs on the window
    // once it shows, which is then left. False when the window never came.
    bool run_v3(test::EkranScript& script, const std::function<void(Tvf_skupna_gesla_v3&)>& act) {
        // The call that opens the window returns only after the window has closed, so the work on
        // it is done from a timer that fires inside the window's own event loop. The locals
        // captured by reference stay alive during that time.
        bool seen = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            Tvf_skupna_gesla_v3* w = shown_window<Tvf_skupna_gesla_v3>();
            // A visible window is not enough: act works on the grid, so polling goes on until that
            // exists as well.
            if (!w || !w->grid())
                return;
            // Stopped before act runs, since act may open dialogs with event loops of their own,
            // in which the timer would fire again and start act a second time.
            poll.stop();
            seen = true;
            QApplication::setActiveWindow(w);
            w->activateWindow();
            // A failed ASSERT inside act leaves only act itself; the window is still closed below,
            // so the opener returns and the test does not hang.
            act(*w);
            w->IxIzhod = 2;
            w->close();
        });
        poll.start();
        // The main form first asks with a dialog, so each script starts with a step that presses
        // F9. The script parameter is not read; it makes the caller have a script in place before
        // the window is opened.
        SkupnaGeslaUporabnikovV3(*form_, false);
        (void)script;
        return seen;
    }
    // Null when the grid has no handler or one of another class; the tests check for that before
    // they use it.
    static grids::TcxKGrid* handler_of(Tvf_skupna_gesla_v3& w) {
        return dynamic_cast<grids::TcxKGrid*>(w.grids().handler(w.grid()));
    }
    // Counts the stored layouts that meet a condition, over a connection of its own, so it sees
    // what reached the database and not what the grid cache holds. A missing table counts as 0; a
    // failed query gives -1, which no expected count can match.
    int cxgrid_rows(const QString& where) {
        std::unique_ptr<db::Connection> shared;
        EXPECT_TRUE(connect_shared_database(shared));
        std::unique_ptr<db::Query> q;
        int n = -1;
        if (!table_exists("CXGRID", shared->name()))
            n = 0;  // nothing was ever stored
        else if (odpri_q("SELECT COUNT(*) FROM CXGRID WHERE " + where, q, shared->name()))
            n = static_cast<int>(q->field(0).as_integer());
        // The query belongs to the connection and has to be released before the connection is
        // closed.
        q.reset();
        disconnect_database(shared);
        return n;
    }

    // Shared by all tests of the suite and only read by them; each works in its own dir_.
    static QTemporaryDir* demo_;
    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QTemporaryDir dir_;
    QTemporaryDir program_;
    std::unique_ptr<Tform_zeti_v2> form_;
    V3AdministrationOpener previous_v3_;
};

QTemporaryDir* AdminGridLayouts::demo_ = nullptr;

// The first run moves a column and saves the layout by name, then the cache is reloaded, so the
// second run can get the order only from the database.
TEST_F(AdminGridLayouts, V3LayoutSavedWithAltF12IsShownWhenTheProgramOpensTheWindowAgain) {
    QStringList saved;
    {
        test::EkranScript script;
        script.then([](test::EkranDriver& d) { d.f9(); });  // the switch's dialog
        script.then([](test::EkranDriver& d) {                // where to save: slot 2
            // Choices count from 0, so 1 is the second entry, which the test then finds as slot 2
            // in the handler and as ST_GRIDA = 2 in the table.
            d.set_choice(input_of(d.dialog(), "Kam shranim preglednico"), 1);
            d.f9();
        });
        script.then([](test::EkranDriver& d) {
            d.set_text(input_of(d.dialog(), "Ime shranjenega grida"), "Moja");
            d.f9();
        });
        const bool seen = run_v3(script, [&](Tvf_skupna_gesla_v3& w) {
            EXPECT_EQ(shared_connection() ? shared_connection()->name() : QString(), "BAZA_SKUPNA");
            grids::TcxKGrid* h = handler_of(w);
            ASSERT_TRUE(h) << "the window's grid has its handler";
            auto* view = static_cast<grids::CxGridView*>(w.grid());
            // moveSection takes visual positions while column_of_field gives a logical column,
            // hence the conversion through visualIndex. After the move WIN_USER stands at position
            // 0 and is the first of shown_fields.
            view->header()->moveSection(view->header()->visualIndex(view->column_of_field("WIN_USER")), 0);
            saved = shown_fields(*view);
            w.grid()->setFocus();
            // Both save dialogs are played by the script while this key press is being handled, so
            // the new slot can be checked right after it.
            QTest::keyClick(w.grid(), Qt::Key_F12, Qt::AltModifier);
            EXPECT_EQ(h->current_slot, 2);
        });
        ASSERT_TRUE(seen);
        // Three dialogs: the opening one, the choice of slot and the name. A smaller number would
        // mean that one of them never came.
        EXPECT_EQ(script.played(), 3);
    }
    EXPECT_EQ(shared_connection(), nullptr) << "let go with the window";
    EXPECT_TRUE(ui_->take_message_texts().filter("ni mogoče").isEmpty());
    EXPECT_EQ(cxgrid_rows("ST_GRIDA = 2 AND OPIS = 'Moja'"), 1);
    // Makes sure that the order compared in the second run is the moved one, not an empty list or
    // the order before the move.
    ASSERT_EQ(saved.first(), "WIN_USER");

    // The program starts again: nothing of the first run is cached.
    grids::reload_grid_cache(0);
    test::EkranScript script;
    script.then([](test::EkranDriver& d) { d.f9(); });
    const bool seen = run_v3(script, [&](Tvf_skupna_gesla_v3& w) {
        grids::TcxKGrid* h = handler_of(w);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->current_slot, 2);
        EXPECT_EQ(h->slot_names[2], "Moja");
        EXPECT_EQ(shown_fields(*static_cast<grids::CxGridView*>(w.grid())), saved);
        // The grid filled again after an operation keeps it.
        w.KreirajMemTabele(0, {.disable_controls = true});
        // The memory tables are created anew and the grid filled from them, the step that could
        // put the columns back in the program's order.
        w.NapolniCxGride();
        EXPECT_EQ(shown_fields(*static_cast<grids::CxGridView*>(w.grid())), saved) << "after a refill";
    });
    ASSERT_TRUE(seen);
}

// "Izpis pravic uporabnikov" to "2 - Preglednica na zaslon" from the window; act runs on
// the grid preview's first view once it shows, then the preview is closed.
bool print_to_grid_preview(Tvf_skupna_gesla_v3& w, const std::function<void(Tform_tiskalnik_grid&)>& act) {
    // Works like run_v3 one level deeper: it is called from act while the V3 window is open, and
    // its timer fires inside the preview's event loop. The dialog asking where to print is
    // answered by the next step of the caller's script.
    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        Tform_tiskalnik_grid* preview = shown_window<Tform_tiskalnik_grid>();
        // The preview can be visible before its levels are filled, and the callers take Levels[0]
        // without a check.
        if (!preview || preview->Levels.empty())
            return;
        poll.stop();
        seen = true;
        QApplication::setActiveWindow(preview);
        preview->activateWindow();
        act(*preview);
        // Leaves the preview through its own exit action, which lets the trigger() below return.
        preview->actIzhodExecute();
    });
    poll.start();
    w.action("actIzpisPravicUsers")->trigger();
    return seen;
}

TEST_F(AdminGridLayouts, GridPreviewLayoutSavedWithAltF12IsShownInTheNextRun) {
    static const bool printing = (register_printing(), true);
    (void)printing;
    // Both runs print to the same target, so they share this step; in each it comes second, after
    // the opening dialog.
    auto choose_preview = [](test::EkranDriver& d) {
        d.set_choice(input_of(d.dialog(), "Kam izpis"), 1);  // "2 - Preglednica na zaslon"
        d.f9();
    };
    QStringList saved;
    {
        test::EkranScript script;
        script.then([](test::EkranDriver& d) { d.f9(); });
        script.then(choose_preview);
        script.then([](test::EkranDriver& d) {
            d.set_choice(input_of(d.dialog(), "Kam shranim preglednico"), 1);
            d.f9();
        });
        script.then([](test::EkranDriver& d) {
            d.set_text(input_of(d.dialog(), "Ime shranjenega grida"), "Predogled");
            d.f9();
        });
        ASSERT_TRUE(run_v3(script, [&](Tvf_skupna_gesla_v3& w) {
            EXPECT_TRUE(print_to_grid_preview(w, [&](Tform_tiskalnik_grid& preview) {
                grids::CxGridView* view = preview.Levels[0].tv;
                auto* h = dynamic_cast<grids::TcxKGrid*>(preview.grids().handler(view));
                ASSERT_TRUE(h);
                QHeaderView* header = view->header();
                // Moves whatever stands last to the front: with 5 sections, position 4 goes to 0
                // and the others shift one to the right. No field name is needed here.
                header->moveSection(header->count() - 1, 0);
                saved = shown_fields(*view);
                view->setFocus();
                QTest::keyClick(view, Qt::Key_F12, Qt::AltModifier);
                EXPECT_EQ(h->current_slot, 2);
            }));
        }));
        EXPECT_EQ(script.played(), 4);
    }
    EXPECT_EQ(cxgrid_rows("ST_GRIDA = 2 AND OPIS = 'Predogled'"), 1);
    // An empty list would mean that no layout was read in the first run, and comparing with it
    // would say nothing.
    ASSERT_FALSE(saved.isEmpty());

    grids::reload_grid_cache(0);
    test::EkranScript script;
    script.then([](test::EkranDriver& d) { d.f9(); });
    script.then(choose_preview);
    ASSERT_TRUE(run_v3(script, [&](Tvf_skupna_gesla_v3& w) {
        EXPECT_TRUE(print_to_grid_preview(w, [&](Tform_tiskalnik_grid& preview) {
            grids::CxGridView* view = preview.Levels[0].tv;
            auto* h = dynamic_cast<grids::TcxKGrid*>(preview.grids().handler(view));
            ASSERT_TRUE(h);
            EXPECT_EQ(h->current_slot, 2);
            EXPECT_EQ(shown_fields(*view), saved);
        }));
    }));
}

// No key is pressed here: moving a column on slot 0 and closing the window is enough to store the
// layout under ST_GRIDA = -1, and the next run opens on slot -1 with that order.
TEST_F(AdminGridLayouts, ColumnsMovedOnTheProgramColumnsAreAutoSavedAtClose) {
    {
        test::EkranScript script;
        script.then([](test::EkranDriver& d) { d.f9(); });
        ASSERT_TRUE(run_v3(script, [&](Tvf_skupna_gesla_v3& w) {
            auto* view = static_cast<grids::CxGridView*>(w.grid());
            ASSERT_TRUE(handler_of(w));
            EXPECT_EQ(handler_of(w)->current_slot, 0);
            view->header()->moveSection(view->header()->visualIndex(view->column_of_field("PODJETJA")), 0);
        }));
    }
    EXPECT_EQ(cxgrid_rows("ST_GRIDA = -1"), 1);
    EXPECT_TRUE(ui_->take_message_texts().filter("shraniti").isEmpty());
    grids::reload_grid_cache(0);
    test::EkranScript script;
    script.then([](test::EkranDriver& d) { d.f9(); });
    ASSERT_TRUE(run_v3(script, [&](Tvf_skupna_gesla_v3& w) {
        ASSERT_TRUE(handler_of(w));
        EXPECT_EQ(handler_of(w)->current_slot, -1);
        EXPECT_EQ(shown_fields(*static_cast<grids::CxGridView*>(w.grid())).first(), "PODJETJA");
    }));
}

TEST_F(AdminGridLayouts, WithoutTheSharedDatabaseTheLostChangeIsToldOnce) {
    // File names are case-sensitive on Linux, so both spellings are tried; the second only when
    // the first removal fails. The test needs one of them to succeed, otherwise the database would
    // still be there.
    ASSERT_TRUE(QFile::remove(dir_.path() + "/skupna.fdb") ||
                QFile::remove(dir_.path() + "/SKUPNA.FDB"));
    // Each run loses a moved column at close, but only the first may tell the user, so the count
    // after both is 1.
    for (int run = 0; run < 2; ++run) {
        test::EkranScript script;
        script.then([](test::EkranDriver& d) { d.f9(); });
        ASSERT_TRUE(run_v3(script, [&](Tvf_skupna_gesla_v3& w) {
            EXPECT_EQ(shared_connection(), nullptr);
            auto* view = static_cast<grids::CxGridView*>(w.grid());
            view->header()->moveSection(view->header()->visualIndex(view->column_of_field("PODJETJA")), 0);
        }));
    }
    EXPECT_EQ(ui_->take_message_texts().filter("samodejno shraniti").size(), 1);
}

TEST_F(AdminGridLayouts, SharedDatabaseClosedWhileTheWindowIsOpenStoresNothingAndSaysSo) {
    test::EkranScript script;
    script.then([](test::EkranDriver& d) { d.f9(); });
    script.then([](test::EkranDriver& d) {
        d.set_choice(input_of(d.dialog(), "Kam shranim preglednico"), 2);
        d.f9();
    });
    script.then([](test::EkranDriver& d) {
        d.set_text(input_of(d.dialog(), "Ime shranjenega grida"), "Zaprta");
        d.f9();
    });
    ASSERT_TRUE(run_v3(script, [&](Tvf_skupna_gesla_v3& w) {
        ASSERT_TRUE(shared_connection());
        // Closed behind the window's back, after the grid has its handler: this differs from the
        // test above, where there was no shared connection from the start.
        shared_connection()->close();
        grids::TcxKGrid* h = handler_of(w);
        ASSERT_TRUE(h);
        auto* view = static_cast<grids::CxGridView*>(w.grid());
        view->header()->moveSection(view->header()->visualIndex(view->column_of_field("PODJETJA")), 0);
        w.grid()->setFocus();
        QTest::keyClick(w.grid(), Qt::Key_F12, Qt::AltModifier);
        // A failed save must neither switch to the chosen slot nor undo the user's move: the slot
        // stays 0 and PODJETJA stays first.
        EXPECT_EQ(h->current_slot, 0) << "nothing stored, the grid as it was";
        EXPECT_EQ(shown_fields(*view).first(), "PODJETJA");
    }));
    // Taken once and filtered twice, as two different messages are expected: one for the Alt+F12
    // save and one for the auto-save when the window closes.
    const QStringList told = ui_->take_message_texts();
    EXPECT_EQ(told.filter(grids::cannot_store_text()).size(), 1) << told.join("|").toStdString();
    EXPECT_EQ(told.filter(grids::cannot_auto_save_text()).size(), 1);
    // Neither the named layout nor an auto-saved one may be in the table, read over a fresh
    // connection because the window's was closed.
    EXPECT_EQ(cxgrid_rows("OPIS = 'Zaprta' OR ST_GRIDA = -1"), 0);
}

TEST_F(AdminGridLayouts, GridMenusOfBothWindowsOpen) {
    test::EkranScript script;
    script.then([](test::EkranDriver& d) { d.f9(); });
    ASSERT_TRUE(run_v3(script, [&](Tvf_skupna_gesla_v3& w) {
        grids::TcxKGrid* h = handler_of(w);
        ASSERT_TRUE(h);
        w.grid()->setFocus();
        QTest::keyClick(w.grid(), Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier);
        ASSERT_TRUE(h->menu());
        EXPECT_TRUE(h->menu()->isVisible());
        h->menu()->hide();
        // The first menu is removed so that the next checks concern the one opened by the service
        // menu's "menu_caf12" action, the second way to the same grid menu.
        delete h->menu();
        w.service_menu().pu_merko()->findChild<QAction*>("menu_caf12")->trigger();
        ASSERT_TRUE(h->menu());
        EXPECT_TRUE(h->menu()->isVisible());
        h->menu()->hide();
    }));

    // V2: the window opened by its own opener on the register connection.
    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        Tvf_skupna_gesla* w = shown_window<Tvf_skupna_gesla>();
        if (!w || !w->findChild<grids::CxGridView*>())
            return;
        poll.stop();
        seen = true;
        QApplication::setActiveWindow(w);
        w->activateWindow();
        auto* grid = w->findChild<grids::CxGridView*>();
        auto* h = dynamic_cast<grids::TcxKGrid*>(w->grids().handler(grid));
        // EXPECT and not ASSERT: a failed ASSERT would leave the lambda before close(), and the
        // opener would wait on the open window. For the same reason the later uses of the handler
        // stand under an if.
        EXPECT_TRUE(h) << "the V2 grid has its handler";
        // It opens by company, the users under each, the start layout keeping the grouping;
        // "Razpri vse skupine" opens the groups again.
        EXPECT_EQ(grid_view_groups(grid), QStringList({"PODJETJE"}));
        // Null if the view is not a tree; that case and an empty model both end in the "no rows"
        // failure.
        auto* tree = qobject_cast<QTreeView*>(static_cast<QAbstractItemView*>(grid));
        if (tree && tree->model()->rowCount() > 0) {
            const QModelIndex first = tree->model()->index(0, 0);
            EXPECT_TRUE(tree->model()->hasChildren(first)) << "a company row";
            // All groups are closed first, so that an expanded company row afterwards can only
            // come from the button.
            tree->collapseAll();
            w->findChild<QPushButton*>("btnRazpriVse")->click();
            EXPECT_TRUE(tree->isExpanded(first));
        } else {
            ADD_FAILURE() << "no rows";
        }
        if (h) {
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier);
            EXPECT_TRUE(h->menu() && h->menu()->isVisible());
            if (h->menu())
                h->menu()->hide();
        }
        w->IxIzhod = 2;
        w->close();
    });
    poll.start();
    // The shared database is open while an administration is (the cx layouts live there).
    std::unique_ptr<db::Connection> shared;
    // Connected here by the test, before the window opens, and let go only after the opener has
    // returned and the window is gone.
    ASSERT_TRUE(connect_shared_database(shared));
    ASSERT_TRUE(grids::cx_cache());
    show_user_administration_v2(SiteProgramCodes(*form_));
    disconnect_database(shared);
    // Without this a window that never showed would pass unnoticed, since all checks of the V2
    // part run inside the timer.
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace zeter
