// The grids' settings in a demo folder made as zeter-demo-data makes it, opened through
// the program's own grid code on the databases zeter keeps them in: the SQL console's
// layout over the invoices, the copy list's widths and the V3 user grid's cx layout in
// slot 5, the colouring rule and the table printout of the invoices; and a demo folder of
// the make before them, which a run with the grids' writers completes, keeping its rows.
#include "app/demo_data_start.h"
#include "backup/copies/form_kopija.h"
#include "backup/copies/form_kopija_vnos.h"
#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/system/workstation.h"
#include "forms/base/form_services.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/controls/vctrl_grid.h"
#include "forms/interfaces/grid_handlers.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/demo_rows/demo_grid_settings.h"
#include "grids/handlers/cx_kgrid.h"
#include "grids/handlers/vc_grid.h"
#include "grids/handlers/vk_grid.h"
#include "grids/handlers/slot_grid_handler.h"
#include "grids/layout/grid_store.h"
#include "grids/printouts/table_printout_print.h"
#include "grids/register_grids.h"
#include "grids/rules/settings_tables.h"
#include "schema/browse/browse_table_model.h"
#include "schema/browse/browse_window.h"
#include "schema/companies/demo_data_folder.h"
#include "schema/companies/demo_library_rows.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"
#include "users/admin/command_panel.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QHeaderView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace zeter {
namespace {

int grid_rows_counted(const QString& sql, const QString& connection) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = connection;
    o.show_errors = false;
    return odpri_q(sql, q, o) ? int(q->field(0).as_integer()) : -1;
}

QString marker_text(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// The demo folder with company data, made by the demo maker's own wiring.
DemoDataResult make_full_demo(const QString& folder) {
    DemoDataOptions options;
    options.company_data = true;
    options.register_users = true;
    return make_demo_data_folder(folder, options);
}

// The register and the shared database as zeter opens them: the register is the default
// connection of the program ZAVIZ, the shared database the shared connection; and company
// 1's data, where the console's F3 takes it.
class DemoGridSettings : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool grids = (register_grids(), true);
        (void)grids;
        register_demo_data_libraries();
        ASSERT_TRUE(dir_.isValid());
        reset_company_state();
        const DemoDataResult made = make_full_demo(folder());
        ASSERT_TRUE(made.ok) << made.error.toStdString();
        EXPECT_EQ(marker_text(folder() + "/demo_verzija.txt"), "3");
        open_program_databases();
    }
    void TearDown() override { close_program_databases(); }

    void open_program_databases() {
        reset_company_state();
        current_company().user = "ANA";
        current_company().user_id = 2;
        register_ = test::open_database_file("MERKO_FIRME", folder() + "/firme.fdb");
        shared_ = test::open_database_file("DEMO_SKUPNA", folder() + "/skupna.fdb");
        data_ = test::open_database_file("DEMO_PODATKI", folder() + "/1/merko.fdb");
        defs_.ime_programa = "ZAVIZ";
        defs_.ime_baze = register_->name();
        set_table_definitions(&defs_);
        set_shared_connection(shared_.get());
        grids::reload_grid_cache(0);
    }
    void close_program_databases() {
        grids::reload_grid_cache(0);
        set_shared_connection(nullptr);
        set_table_definitions(nullptr);
        data_.reset();
        shared_.reset();
        register_.reset();
        reset_company_state();
    }

    QString folder() const { return dir_.path() + "/demo"; }

    std::unique_ptr<db::Query> invoices() {
        std::unique_ptr<db::Query> q;
        OdpriQOptions o;
        o.connection_name = data_->name();
        EXPECT_TRUE(odpri_q("select * from QO_RACUN", q, o));
        return q;
    }

    test::RecordingUiGuard ui_;
    test::TempSettings settings_;
    QTemporaryDir dir_;
    TDatoteke defs_;
    std::unique_ptr<db::Connection> register_;
    std::unique_ptr<db::Connection> shared_;
    std::unique_ptr<db::Connection> data_;
};

TEST_F(DemoGridSettings, TheConsoleGridOverTheInvoicesListsAndLoadsItsStoredLayout) {
    std::unique_ptr<db::Query> q = invoices();
    ASSERT_TRUE(q);
    Tvf_browse console;
    console.model()->set_dataset(q.get());
    std::unique_ptr<GridSettingsHandler> handler = create_grid_handler(GridKind::Db, console.DBGrid1, &console, false);
    auto* vk = dynamic_cast<grids::TVKGrid*>(handler.get());
    ASSERT_NE(vk, nullptr);
    vk->ApplyStartLayout();
    vk->ReadSlotNames();
    const grids::DemoDbLayout& demo = grids::demo_invoice_layout();
    EXPECT_EQ(vk->slot_names[grids::kDemoLayoutSlot], demo.name);
    vk->LoadLayout(grids::kDemoLayoutSlot);
    EXPECT_EQ(vk->applied_slot(), grids::kDemoLayoutSlot);
    const std::vector<grids::def_col_rec> shown = grids::grid_columns(console.DBGrid1);
    ASSERT_EQ(shown.size(), demo.columns.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(demo.columns[i].d_field.toStdString());
        EXPECT_EQ(shown[i].d_field, demo.columns[i].d_field);
        EXPECT_EQ(shown[i].d_title, demo.columns[i].d_title);
        EXPECT_EQ(shown[i].d_visible, demo.columns[i].d_visible);
        if (demo.columns[i].d_visible) {
            EXPECT_EQ(shown[i].d_width, demo.columns[i].d_width);
        }
    }
    // The rows are the invoices, untouched by the layout.
    EXPECT_GT(console.model()->rowCount(), 0);
    EXPECT_EQ(console.model()->rowCount(), q->record_count());
    EXPECT_TRUE(ui_->messages().empty()) << ui_->messages().front().text.toStdString();
}

TEST_F(DemoGridSettings, TheCopyListAndTheUserGridLoadTheirStoredLayouts) {
    Tform_kopija copies(nullptr, folder() + "/kopija.xml");
    std::unique_ptr<GridSettingsHandler> handler = create_grid_handler(GridKind::Ctrl, copies.grid, &copies, false);
    auto* vc = dynamic_cast<grids::TVCGrid*>(handler.get());
    ASSERT_NE(vc, nullptr);
    vc->ApplyStartLayout();
    vc->ReadSlotNames();
    const grids::DemoCtrlLayout& widths = grids::demo_copy_list_layout();
    EXPECT_EQ(vc->slot_names[grids::kDemoLayoutSlot], widths.name);
    vc->LoadLayout(grids::kDemoLayoutSlot);
    ASSERT_EQ(copies.grid->columnCount(), int(widths.widths.size()));
    // The last section stretches to the window; the others have the stored widths.
    for (int c = 0; c + 1 < copies.grid->columnCount(); ++c)
        EXPECT_EQ(copies.grid->columnWidth(c), widths.widths[std::size_t(c)]) << c;

    // The V3 administration's users grid, built as the window builds it.
    QWidget form;
    form.setObjectName("vf_skupna_gesla_v3");
    memdata::MemDataset users("mt");
    for (const char* f : {"UPORABNIK", "WIN_USER", "FAKT", "PODJETJA", "PREPOVEDI"})
        users.add_field(f, db::FieldType::VarChar, 30);
    users.add_field("UX", db::FieldType::Integer);
    users.open();
    users.append_record({QString("ANA"), QString("ana"), QString("1"), QString("1, 2"), QString(), 1});
    DatasetTableModel model(&users);
    auto* view = qobject_cast<grids::CxGridView*>(make_users_grid(&form, &model, form.objectName()));
    ASSERT_NE(view, nullptr);
    std::unique_ptr<GridSettingsHandler> cx_handler = create_grid_handler(GridKind::Cx, view, &form, false);
    auto* cx = dynamic_cast<grids::TcxKGrid*>(cx_handler.get());
    ASSERT_NE(cx, nullptr);
    cx->ReadSlotNames();
    const grids::DemoCxLayout& layout = grids::demo_users_layout();
    EXPECT_EQ(cx->slot_names[grids::kDemoLayoutSlot], layout.name);
    ASSERT_TRUE(cx->LoadLayout(grids::kDemoLayoutSlot));
    // The view as the layouts capture it: the stored columns shown, in their order, with
    // their captions and widths; the others hidden.
    const grids::ViewState now = grids::capture_view(*view);
    std::vector<grids::ViewColumnState> shown;
    for (const grids::ViewColumnState& c : now.columns)
        if (c.visible) shown.push_back(c);
    std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
    ASSERT_EQ(shown.size(), layout.state.columns.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(layout.state.columns[i].field.toStdString());
        EXPECT_EQ(shown[i].field, layout.state.columns[i].field);
        EXPECT_EQ(shown[i].caption, layout.state.columns[i].caption);
        EXPECT_EQ(shown[i].width, layout.state.columns[i].width);
    }
    EXPECT_TRUE(ui_->messages().empty()) << ui_->messages().front().text.toStdString();
}

// The grid menu keys on a window the program opened: the form's own handler of the
// focused grid pops its menu up (Ctrl+Alt+F12, and Ctrl+Shift+F12, which no desktop takes).
QMenu* menu_of_keys(QWidget& window, QAbstractItemView* grid, Qt::KeyboardModifiers keys) {
    window.show();
    QApplication::setActiveWindow(&window);
    grid->setFocus();
    auto* services = dynamic_cast<FormServices*>(&window);
    auto* handler = services ? dynamic_cast<grids::SlotGridHandler*>(services->grids().handler(grid)) : nullptr;
    if (!handler)
        return nullptr;
    if (QMenu* old = handler->menu())
        delete old;
    QTest::keyClick(grid, Qt::Key_F12, keys);
    QMenu* menu = handler->menu();
    return menu && menu->isVisible() ? menu : nullptr;
}

QStringList menu_texts(const QMenu& menu) {
    QStringList out;
    for (const QAction* a : menu.actions())
        out << a->text();
    return out;
}

const Qt::KeyboardModifiers kMenuKeys[] = {Qt::ControlModifier | Qt::AltModifier,
                                           Qt::ControlModifier | Qt::ShiftModifier};

// "Kopija podatkov": the copy list's typed grid has the form's own handler; its menu
// lists the stored widths, which the item loads; Alt+F12 saves the grid's layout. A copy's
// entry form, opened with Enter on the list, serves its grid too.
TEST_F(DemoGridSettings, TheCopyListsKeysReachItsHandlerAndTheStoredWidths) {
    const grids::DemoCtrlLayout& widths = grids::demo_copy_list_layout();
    for (const Qt::KeyboardModifiers keys : kMenuKeys) {
        SCOPED_TRACE(int(keys));
        Tform_kopija copies(nullptr, folder() + "/kopija.xml");
        QMenu* menu = menu_of_keys(copies, copies.grid, keys);
        ASSERT_TRUE(menu);
        EXPECT_TRUE(menu_texts(*menu).contains("&5. " + widths.name)) << menu_texts(*menu).join("|").toStdString();
        QAction* slot = menu->findChild<QAction*>("N5");
        ASSERT_TRUE(slot);
        slot->trigger();
        menu->hide();
        EXPECT_EQ(copies.grids().handler(copies.grid)->applied_slot(), grids::kDemoLayoutSlot);
        ASSERT_EQ(copies.grid->columnCount(), int(widths.widths.size()));
        for (int c = 0; c + 1 < copies.grid->columnCount(); ++c)
            EXPECT_EQ(copies.grid->columnWidth(c), widths.widths[std::size_t(c)]) << c;
    }
    EXPECT_TRUE(ui_->messages().empty()) << ui_->messages().front().text.toStdString();

    Tform_kopija copies(nullptr, folder() + "/kopija.xml");
    copies.show();
    QApplication::setActiveWindow(&copies);
    copies.grid->setFocus();
    QTest::keyClick(copies.grid, Qt::Key_F12, Qt::AltModifier);
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(ui_->messages().front().text.trimmed(), "Nastavitev je shranjena!");
    EXPECT_EQ(copies.grids().handler(copies.grid)->applied_slot(), grids::kDemoLayoutSlot) << "the slot chosen last";

    // A new copy's entry form, as F2 on the list makes it.
    Tform_kopija_vnos entry(&copies, true, copies.CountCopies() + 1, "Nova", folder() + "/arhiv.zip", 0);
    QMenu* menu = menu_of_keys(entry, entry.grid, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(menu) << "the entry form's grid has its handler and menu";
    EXPECT_TRUE(menu_texts(*menu).contains("&A. Naredi novo nastavitev")) << menu_texts(*menu).join("|").toStdString();
    menu->hide();
}

// The console over the invoices, as F9 fills it: the stored layout from the grid menu
// shows each column in its own field's format (the dates as dates, the amounts with
// their decimals), whatever order the layout gives them.
TEST_F(DemoGridSettings, TheConsolesStoredLayoutKeepsEachFieldsFormat) {
    // The console on the register, as the data menu opens it; F3 takes company 1's data.
    set_main_connection(register_.get());
    Tvf_browse console;
    ASSERT_TRUE(console.connect_browser_database(folder() + "/1/merko.fdb"));
    console.sql->setPlainText("select * from QO_RACUN");
    console.Rezultat->click();
    ASSERT_TRUE(ui_->messages().empty()) << ui_->messages().front().text.toStdString();
    BrowseTableModel* model = console.model();
    ASSERT_GT(model->rowCount(), 0);
    auto column_of = [model](const QString& caption) {
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == caption)
                return c;
        return -1;
    };
    const QString due = model->index(0, column_of("DATUM_VALUTE")).data().toString();
    const QString net = model->index(0, column_of("ZNESEK_BREZ_DDV")).data().toString();
    const QString tax = model->index(0, column_of("ZNESEK_DDV")).data().toString();
    ASSERT_TRUE(net.contains(',')) << net.toStdString();

    QMenu* menu = menu_of_keys(console, console.DBGrid1, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(menu);
    QAction* slot = menu->findChild<QAction*>("N5");
    ASSERT_TRUE(slot);
    slot->trigger();
    menu->hide();
    ASSERT_NE(column_of("Valuta"), -1);
    EXPECT_EQ(model->index(0, column_of("Valuta")).data().toString(), due);
    EXPECT_EQ(model->index(0, column_of("Brez DDV")).data().toString(), net);
    EXPECT_EQ(model->index(0, column_of("DDV")).data().toString(), tax);
    set_main_connection(nullptr);
    EXPECT_TRUE(ui_->messages().empty()) << ui_->messages().front().text.toStdString();
}

TEST_F(DemoGridSettings, TheInvoicesHaveAColouringRuleAndATablePrintoutOfTheirOwn) {
    const grids::DemoDbLayout& grid = grids::demo_invoice_layout();
    // The rule list's own query: the one rule of the console's grid, for everybody.
    grids::ListFilter filter{grid.form_key, grid.grid_key, "ZAVIZ", station_name().left(20), "ANA", true};
    const grids::SettingsTable rules = grids::colour_rule_table(false);
    EXPECT_EQ(rules.connection, register_->name());
    std::unique_ptr<db::Query> list = grids::open_settings_list(rules, filter);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->record_count(), 1);
    list->first();
    const grids::ColourRule rule = grids::colour_rule_from(*list);
    EXPECT_EQ(rule.naziv, grids::demo_invoice_rule().naziv);
    EXPECT_EQ(rule.polje_pobarvaj, "ZNESEK");
    EXPECT_EQ(rule.barva_podlage, grids::demo_invoice_rule().barva_podlage);
    // It tells the demo invoices apart: some are painted, some are not.
    std::unique_ptr<db::Query> q = invoices();
    ASSERT_TRUE(q);
    const int total = q->record_count();
    ASSERT_EQ(int(q->rows().size()), total);
    int painted = 0;
    for (int row = 0; row < total; ++row) {
        grids::DatasetRowRecord record(*q, row);
        grids::RuleContext context;
        if (grids::RuleMatches(rule, record, grids::RuleGrid::Db, context)) ++painted;
    }
    EXPECT_GT(painted, 0);
    EXPECT_LT(painted, total);

    // The printout list of the console's grid, and its columns as printing takes them
    // over the invoices: every column's field is there, the date asked as a range.
    std::unique_ptr<db::Query> printouts =
        grids::open_printout_list({grid.form_key, grid.grid_key, "ZAVIZ", station_name(), "ANA"});
    ASSERT_TRUE(printouts);
    ASSERT_EQ(printouts->record_count(), 1);
    printouts->first();
    const grids::PrintoutHeader header = grids::header_of(*printouts);
    EXPECT_EQ(header.naziv, grids::demo_invoice_printout().header.naziv);
    const std::optional<std::vector<grids::PrintoutColumn>> columns = grids::read_printout_columns(header.sifra);
    ASSERT_TRUE(columns);
    ASSERT_EQ(columns->size(), grids::demo_invoice_printout().columns.size());
    const grids::CollectedColumns collected = grids::collect_printout_columns(*columns, *q, {});
    EXPECT_EQ(collected.columns.size(), columns->size());
    ASSERT_EQ(collected.ranges.size(), 1u);
    EXPECT_EQ(collected.ranges[0].polje, "DATUM");
    EXPECT_EQ(grids::printout_groups(collected.columns)[0].polje, "PARTNER");
    EXPECT_TRUE(ui_->messages().empty()) << ui_->messages().front().text.toStdString();
}

// A folder of the make before the grids' rows (made without their writers) gets them at
// the next run, once: a grid that already has rows of its own keeps them and gets none.
TEST_F(DemoGridSettings, AnEarlierFolderGetsTheGridRowsOnceAndKeepsItsOwn) {
    close_program_databases();
    const QString older = dir_.path() + "/older";
    clear_demo_rows_writers();
    DemoDataResult made = make_full_demo(older);
    register_demo_data_libraries();
    ASSERT_TRUE(made.ok) << made.error.toStdString();
    EXPECT_EQ(marker_text(older + "/demo_verzija.txt"), "2");
    {
        auto c = test::open_database_file("STAREJSA", older + "/firme.fdb");
        EXPECT_EQ(grid_rows_counted("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'GRID'", c->name()), 0);
        // The user's own printout of the console's grid, made before.
        ASSERT_TRUE(grids::ensure_grid_table("IZPISI_TABEL", c->name()));
        QString error;
        execute_sql_ex("insert into IZPISI_TABEL (SIFRA, NAZIV, IME_PROGRAMA, FORM, GRID) values "
                       "(7, 'Moj izpis', 'ZAVIZ', 'VF_BROWSE', 'DBGRID1')",
                       false, c->name(), true, 0, &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    made = make_full_demo(older);
    ASSERT_TRUE(made.ok) << made.error.toStdString();
    EXPECT_TRUE(made.created.isEmpty()) << made.created.join(", ").toStdString();
    EXPECT_TRUE(made.completed.contains(QDir(older).absoluteFilePath("firme.fdb"))) << made.completed.join(", ").toStdString();
    EXPECT_TRUE(made.completed.contains(QDir(older).absoluteFilePath("skupna.fdb"))) << made.completed.join(", ").toStdString();
    EXPECT_EQ(marker_text(older + "/demo_verzija.txt"), "3");
    {
        auto c = test::open_database_file("STAREJSA", older + "/firme.fdb");
        EXPECT_EQ(grid_rows_counted("select count(*) from IZPISI_TABEL", c->name()), 1);
        EXPECT_EQ(grid_rows_counted("select count(*) from IZPISI_TABEL where NAZIV = 'Moj izpis'", c->name()), 1);
        EXPECT_EQ(grid_rows_counted("select count(*) from BARVANJE_GRIDA", c->name()), 1);
        EXPECT_EQ(grid_rows_counted("select count(*) from GRID where ST_STOLPCA = -1", c->name()), 2);
        EXPECT_EQ(grid_rows_counted("select count(*) from ZAVIZ", c->name()), 2) << "the register's own rows stay";
        auto s = test::open_database_file("STAREJSA_SKUPNA", older + "/skupna.fdb");
        EXPECT_EQ(grid_rows_counted("select count(*) from CXGRID", s->name()), 1);
    }

    // Once: completed again (its marker gone), it gets nothing twice.
    ASSERT_TRUE(QFile::remove(older + "/demo_verzija.txt"));
    made = make_full_demo(older);
    ASSERT_TRUE(made.ok) << made.error.toStdString();
    EXPECT_TRUE(made.completed.isEmpty()) << made.completed.join(", ").toStdString();
    {
        auto c = test::open_database_file("STAREJSA", older + "/firme.fdb");
        EXPECT_EQ(grid_rows_counted("select count(*) from GRID", c->name()),
                  int(2 + grids::demo_invoice_layout().columns.size() + grids::demo_copy_list_layout().widths.size()));
    }
}

}  // namespace
}  // namespace zeter
