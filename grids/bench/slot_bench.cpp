// Loading a stored 60-column layout slot on a grid of 100,000 rows: a cx grid view (slot 3
// of CXGRID) and a database grid (slot 3 of GRID), each in turn with the program's own
// columns (slot 0), on a real embedded shared database. Every load must show the slot's
// column order and leave the rows alone: the model is neither reset nor re-read and its
// row count stays. The reference is bare Qt putting the same layout back
// (QHeaderView::restoreState of the state saved when it was arranged). Prints the medians
// and maxima against the 50 ms bound, at a quarter, half and all of the rows, and how the
// slot's ratio to the reference grows over them; exits 1 when a median is over 50 ms or
// the ratio's median over its goal (1.5 for the cx grid view, 4 for the database grid).
// Run by hand: QT_QPA_PLATFORM=offscreen build/grids/grids_slot_bench [rows] [rounds]
#include "benchsupport/ratio_growth.h"
#include "core/db/connection_globals.h"
#include "core/memdata/mem_dataset.h"
#include "core/state/table_definitions.h"
#include "forms/binding/dataset_table_model.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/handlers/cx_kgrid.h"
#include "grids/handlers/grid_columns.h"
#include "grids/handlers/vk_grid.h"
#include "grids/layout/grid_store.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace zeter;

namespace {

constexpr int kColumns = 60;

QString field_name(int c) { return QStringLiteral("F%1").arg(c, 2, 10, QLatin1Char('0')); }

// 60 fields: the first ten texts, the rest numbers.
std::unique_ptr<memdata::MemDataset> make_rows(int rows) {
    auto d = std::make_unique<memdata::MemDataset>(QStringLiteral("T"));
    for (int c = 0; c < kColumns; ++c)
        d->add_field(field_name(c), c < 10 ? db::FieldType::VarChar : db::FieldType::Integer, 30);
    d->open();
    for (int r = 0; r < rows; ++r) {
        d->append();
        for (int c = 0; c < kColumns; ++c)
            d->set_value(c, c < 10 ? QVariant(QStringLiteral("Besedilo %1").arg(r % 97)) : QVariant(r * c));
        d->post();
    }
    return d;
}

// The slot's layout: the columns in reverse order, every third hidden, widths of their own.
void arrange(QHeaderView* h) {
    for (int i = 0; i < kColumns; ++i) h->moveSection(h->visualIndex(kColumns - 1 - i), i);
    for (int c = 0; c < kColumns; ++c) {
        h->setSectionHidden(c, c % 3 == 2);
        h->resizeSection(c, 40 + c);
    }
}

// The fields shown, in visual order, with their widths: what the slot stored.
QStringList expected_slot() {
    QStringList out;
    for (int c = kColumns - 1; c >= 0; --c)
        if (c % 3 != 2)
            out << QStringLiteral("%1:%2").arg(field_name(c)).arg(40 + c);
    return out;
}

QStringList shown(const grids::CxGridView* view) {
    QStringList out;
    const QHeaderView* h = view->header();
    for (int v = 0; v < h->count(); ++v)
        if (const int l = h->logicalIndex(v); !h->isSectionHidden(l))
            out << QStringLiteral("%1:%2").arg(view->column_field(l)).arg(h->sectionSize(l));
    return out;
}

QStringList shown(const QTableView* grid) {
    QStringList out;
    for (const grids::def_col_rec& c : grids::grid_columns(grid))
        if (c.d_visible)
            out << QStringLiteral("%1:%2").arg(c.d_field).arg(c.d_width);
    return out;
}

// Counts what a refetch of the rows would do to the dataset: a close and an open.
struct RowWatch : db::DatasetObserver {
    explicit RowWatch(db::Dataset& d) : data(d) { data.add_observer(this); }
    ~RowWatch() override { data.remove_observer(this); }
    void state_changed(db::Dataset&) override { ++reopened; }
    db::Dataset& data;
    int reopened = 0;
};

struct Figures {
    std::vector<double> slot_ms, own_ms, bare_ms;
    bool ok = true;
    QString failure;
    void check(bool condition, const char* what) {
        if (!condition && ok)
            failure = QString::fromLatin1(what);
        ok = ok && condition;
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
double maximum(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// Times load(slot) followed by the repaint it causes.
double timed(const std::function<void()>& load, QWidget* view) {
    const auto t0 = std::chrono::steady_clock::now();
    load();
    view->repaint();
    QCoreApplication::processEvents();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Each round's slot load over bare Qt's restore of the same layout.
std::vector<double> ratios(const Figures& f) {
    std::vector<double> r;
    for (std::size_t i = 0; i < f.slot_ms.size() && i < f.bare_ms.size(); ++i)
        r.push_back(f.slot_ms[i] / std::max(f.bare_ms[i], 0.001));
    return r;
}

// The reference: the same layout put back by bare Qt, QHeaderView::restoreState of the
// state saved when it was arranged, from the own columns; the repaint timed with it.
void time_bare_restore(Figures& f, QHeaderView* h, QWidget* view, const QByteArray& slot, const QByteArray& own,
                       const std::function<QStringList()>& shown_now, const QStringList& expected) {
    f.bare_ms.push_back(timed([&] { h->restoreState(slot); }, view));
    f.check(shown_now() == expected, "bare Qt's restore did not show the slot's columns");
    h->restoreState(own);
    view->repaint();
    QCoreApplication::sendPostedEvents();
}

void report(const char* what, Figures& f) {
    const double med = median(f.slot_ms);
    f.check(med < 50.0, "the slot's median is over 50 ms");
    std::printf(
        "%-14s slot 3: median %7.2f ms  max %7.2f ms | own columns: median %7.2f ms | bare Qt restoreState: "
        "median %7.2f ms | bound 50 ms: %s%s%s\n",
        what, med, maximum(f.slot_ms), median(f.own_ms), median(f.bare_ms), med < 50.0 ? "met" : "MISSED",
        f.ok ? "" : "  CHECK FAILED: ", qPrintable(f.failure));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(3, std::atoi(argv[2])) : 11;

    test::TempSettings settings;
    test::RecordingUiGuard ui;
    test::TempDatabase database;
    TDatoteke defs;
    defs.ime_programa = QStringLiteral("BENCH");
    defs.ime_baze = database.connection_name();
    set_table_definitions(&defs);
    set_shared_connection(&database.connection());
    grids::reload_grid_cache(0);

    bool all_ok = true;
    bench::RatioGrowth cx_growth("cx grid view, slot 3 / bare Qt restoreState", "rows");
    bench::RatioGrowth db_growth("database grid, slot 3 / bare Qt restoreState", "rows");
    for (const int size : {rows / 4, rows / 2, rows}) {
        std::printf("%d rows x %d columns, %d rounds\n", size, kColumns, rounds);
        auto data = make_rows(size);

        {  // The cx grid view.
            QWidget form;
            form.setObjectName(QStringLiteral("form_bench_cx"));
            DatasetTableModel model(data.get());
            auto* view = new grids::CxGridView(&model, &form);
            view->setObjectName(QStringLiteral("tvPregled"));
            form.resize(1400, 900);
            view->resize(1400, 900);
            form.show();
            grids::TcxKGrid handler(view, &form, false);
            handler.workstation = QStringLiteral("POSTAJA1");
            handler.ApplyStartLayout();
            arrange(view->header());
            const QByteArray slot_state = view->header()->saveState();
            handler.station_own = true;
            if (!handler.StoreSlot(3, QStringLiteral("Bench"))) {
                std::printf("cx: the slot was not stored\n");
                return 1;
            }
            handler.LoadLayout(0);
            const QByteArray own_state = view->header()->saveState();
            const QStringList own = shown(view), slot = expected_slot();
            RowWatch watch(*data);
            Figures f;
            for (int r = 0; r < rounds; ++r) {
                f.slot_ms.push_back(timed([&] { handler.LoadLayout(3); }, view));
                f.check(shown(view) == slot, "the slot's columns not shown");
                f.own_ms.push_back(timed([&] { handler.LoadLayout(0); }, view));
                f.check(shown(view) == own, "the own columns not shown");
                time_bare_restore(
                    f, view->header(), view, slot_state, own_state, [&] { return shown(view); }, slot);
            }
            f.check(watch.reopened == 0, "the rows were fetched again");
            f.check(model.rowCount() == size, "the row count changed");
            report("cx grid view", f);
            cx_growth.add(size, ratios(f));
            all_ok = all_ok && f.ok;
        }
        {  // The database grid.
            QWidget form;
            form.setObjectName(QStringLiteral("form_bench_db"));
            DatasetTableModel model(data.get());
            auto* grid = new QTableView(&form);
            grid->setObjectName(QStringLiteral("dbGrid"));
            grid->setModel(&model);
            form.resize(1400, 900);
            grid->resize(1400, 900);
            form.show();
            grids::TVKGrid handler(grid, &form, false);
            handler.ApplyStartLayout();
            arrange(grid->horizontalHeader());
            const QByteArray slot_state = grid->horizontalHeader()->saveState();
            if (!handler.StoreSlot(3)) {
                std::printf("db: the slot was not stored\n");
                return 1;
            }
            handler.LoadLayout(0);
            const QByteArray own_state = grid->horizontalHeader()->saveState();
            const QStringList own = shown(grid), slot = expected_slot();
            RowWatch watch(*data);
            Figures f;
            for (int r = 0; r < rounds; ++r) {
                f.slot_ms.push_back(timed([&] { handler.LoadLayout(3); }, grid));
                f.check(shown(grid) == slot, "the slot's columns not shown");
                f.own_ms.push_back(timed([&] { handler.LoadLayout(0); }, grid));
                f.check(shown(grid) == own, "the own columns not shown");
                time_bare_restore(
                    f, grid->horizontalHeader(), grid, slot_state, own_state, [&] { return shown(grid); }, slot);
            }
            f.check(watch.reopened == 0, "the rows were fetched again");
            f.check(model.rowCount() == size, "the row count changed");
            report("database grid", f);
            db_growth.add(size, ratios(f));
            all_ok = all_ok && f.ok;
        }
    }
    cx_growth.print(stdout);
    db_growth.print(stdout);
    all_ok =
        bench::hold_goal(stdout, {"the cx grid view's slot load", "bare Qt's restoreState of the layout", 1.50, {}},
                         cx_growth.worst_median()) &&
        all_ok;
    all_ok =
        bench::hold_goal(stdout, {"the database grid's slot load", "bare Qt's restoreState of the layout", 4.00, {}},
                         db_growth.worst_median()) &&
        all_ok;

    set_shared_connection(nullptr);
    set_table_definitions(nullptr);
    grids::reload_grid_cache(0);
    return all_ok ? 0 : 1;
}
