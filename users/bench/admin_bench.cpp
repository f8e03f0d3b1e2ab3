// Opening the V2 administration against the bare Firebird client reading what it reads: a
// companies database with 100 users and 18 programs in each company is read by the
// store's four statements through the bare client (every field of the rights touched),
// loaded into the rights matrix by the store alone, and the administration window is
// opened on it (the same load, the memory table of a row per user and company and the
// grid grouped by company), at 50, 100 and 200 companies (90,000 to 360,000 rights rows).
// The three take turns, the first changing every round; after the clock the grid's rows
// are counted and the matrix's rights and their values compared with what the bare
// client read. Printed: how the window's ratio to the bare reading grows over the sizes
// (by the clock and by processor time), and beside it the window over the store's load.
// Goal: the window's median over the bare reading at most 1.60 at every size, else exit 1
// (the store's load alone, which the window cannot skip, is printed as its floor).
// Run by hand: QT_QPA_PLATFORM=offscreen build/users/users_admin_bench [rounds] [companies]
#include "users/bench/rights_bench_data.h"

#include "benchsupport/firebird/bare_database.h"
#include "benchsupport/process_time.h"
#include "benchsupport/ratio_growth.h"
#include "core/db/connection.h"
#include "core/memdata/mem_dataset.h"
#include "core/state/table_definitions.h"
#include "core/ui/batch_user_interaction.h"
#include "core/ui/user_interaction.h"
#include "grids/register_grids.h"
#include "schema/companies/register_tables.h"
#include "users/admin/vp_skupna_gesla.h"
#include "users/matrix/rights_matrix.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using rights_bench::RightsSeen;

double bare_read(bench::BareDatabase& db, RightsSeen* seen) {
    QElapsedTimer t;
    t.start();
    *seen = rights_bench::bare_read(db);
    return t.elapsed() / 1000.0;
}

double store_load(RightsSeen* seen) {
    QElapsedTimer t;
    t.start();
    zeter::RightsMatrix m;
    QTemporaryDir empty;
    m.WorkingFolder = empty.path();
    m.load_all();
    const double s = t.elapsed() / 1000.0;
    *seen = rights_bench::matrix_seen(m);
    return s;
}

double window_open(int* rows, RightsSeen* seen) {
    QElapsedTimer t;
    t.start();
    zeter::Tvf_skupna_gesla w;
    QTemporaryDir empty;
    w.m.WorkingFolder = empty.path();
    w.show();
    QCoreApplication::processEvents();
    const double s = t.elapsed() / 1000.0;
    *rows = w.mt() ? w.mt()->record_count() : 0;
    *seen = rights_bench::matrix_seen(w.m);
    w.IxIzhod = 2;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zeter::register_grids();
    zeter::set_user_interaction(std::make_unique<zeter::BatchUserInteraction>([](const QString&) {}));
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    const int largest = argc > 2 ? std::max(4, QString::fromLocal8Bit(argv[2]).toInt()) : 200;
    QTemporaryDir dir;
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
        QDir().mkpath(dir.path() + "/lock");
        qputenv("FIREBIRD_LOCK", (dir.path() + "/lock").toLocal8Bit());
    }
    const QString connection = QStringLiteral("BAZA_FIRME_X2");
    auto c = std::make_unique<zeter::db::Connection>(connection);
    c->definition().driver_name = "FB";
    c->definition().set_param("DATABASE", dir.path() + "/firme.fdb");
    c->definition().set_param("SQLDialect", "3");
    c->definition().set_param("CharacterSet", "WIN1250");
    c->definition().set_param("OpenMode", "Create");
    c->open();
    zeter::TDatoteke defs;
    defs.ime_programa = QStringLiteral("ZAVIZ");
    defs.ime_baze = connection;
    zeter::define_register_tables(defs);
    zeter::set_table_definitions(&defs);
    zeter::upgrade_register_database(defs, connection);
    bench::BareDatabase bare((dir.path() + "/firme.fdb").toStdString());

    bench::RatioGrowth growth("administration window / bare reading", "rights");
    bench::RatioGrowth cpu_growth("administration window / bare reading, processor time", "rights");
    double worst_store_to_bare = 0;
    int made = 0;
    for (const int companies : {largest / 4, largest / 2, largest}) {
        rights_bench::add_companies(made + 1, companies, connection);
        made = companies;
        const qint64 expected = qint64(companies) * rights_bench::kUsers * rights_bench::kPrograms;
        std::vector<double> bares, loads, windows, ratios, to_store, store_to_bare, cpu_ratios;
        for (int r = 0; r < rounds; ++r) {
            int rows = 0;
            RightsSeen by_bare, by_store, by_window;
            double b = 0, l = 0, w = 0, cpu_b = 0, cpu_w = 0;
            // The side that goes first changes every round, so none always finds what another left.
            for (int turn = 0; turn < 3; ++turn) {
                const double c0 = bench::process_seconds();
                switch ((turn + r) % 3) {
                case 0:
                    b = bare_read(bare, &by_bare);
                    cpu_b = bench::process_seconds() - c0;
                    break;
                case 1: l = store_load(&by_store); break;
                default:
                    w = window_open(&rows, &by_window);
                    cpu_w = bench::process_seconds() - c0;
                    break;
                }
            }
            if (rows != companies * rights_bench::kUsers || by_bare.rights != expected || !(by_bare == by_store) ||
                !(by_bare == by_window)) {
                std::fprintf(stderr,
                             "%d companies, round %d: %d grid rows, %lld / %lld / %lld rights (bare / store / "
                             "window) or their values differ; expected %d rows and %lld rights\n",
                             companies, r + 1, rows, by_bare.rights, by_store.rights, by_window.rights,
                             companies * rights_bench::kUsers, static_cast<long long>(expected));
                return 1;
            }
            bares.push_back(b);
            loads.push_back(l);
            windows.push_back(w);
            ratios.push_back(w / std::max(b, 0.001));
            to_store.push_back(w / std::max(l, 0.001));
            store_to_bare.push_back(l / std::max(b, 0.001));
            cpu_ratios.push_back(cpu_w / std::max(cpu_b, 1e-6));
        }
        growth.add(expected, ratios);
        cpu_growth.add(expected, cpu_ratios);
        const double window_to_store = bench::spread_of(to_store).median;
        worst_store_to_bare = std::max(worst_store_to_bare, bench::spread_of(store_to_bare).median);
        std::printf(
            "%d companies, %lld rights: bare reading %.3f s, store load %.3f s, window %.3f s (medians); "
            "window / store load %.3f\n",
            companies, static_cast<long long>(expected), bench::spread_of(bares).median, bench::spread_of(loads).median,
            bench::spread_of(windows).median, window_to_store);
        std::fflush(stdout);
    }
    growth.print(stdout);
    cpu_growth.print(stdout);
    zeter::set_table_definitions(nullptr);
    c->close();
    char floor[160];
    std::snprintf(floor, sizeof floor,
                  "the store's load of the matrix alone is %.3f times the bare reading (worst median)",
                  worst_store_to_bare);
    return bench::hold_goal(stdout, {"the administration window", "the bare client's reading", 1.60, floor},
                            growth.worst_median())
               ? 0
               : 1;
}
