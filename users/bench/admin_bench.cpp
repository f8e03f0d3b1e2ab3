// Opening the V2 administration against loading its store alone: a companies database
// with 200 companies, 100 users and 18 programs each (360,000 rights rows) is loaded into
// the rights matrix, and the administration window is opened on it (the same load, the
// memory table of 20,000 rows and the grid grouped by company). The two take turns, each
// first in every other round; after the clock the grid's rows and the store's rights are
// counted; min / median / max of each side and of the ratio of each round. Exit code 1
// when the median ratio is above 1.10.
// Run by hand: QT_QPA_PLATFORM=offscreen build/users/users_admin_bench [rounds]
#include "core/db/connection.h"
#include "core/memdata/mem_dataset.h"
#include "core/sql/executor.h"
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
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kCompanies = 200;
constexpr int kUsers = 100;
constexpr int kPrograms = 18;

// Min, median and max.
std::array<double, 3> stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return {v.front(), n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.back()};
}

// The rights the matrix holds, counted after the clock stopped.
double store_load(qint64* rights) {
    QElapsedTimer t;
    t.start();
    zeter::RightsMatrix m;
    QTemporaryDir empty;
    m.WorkingFolder = empty.path();
    m.load_all();
    const double s = t.elapsed() / 1000.0;
    qint64 n = 0;
    for (int u = 1; u <= m.MaxUsers(); ++u)
        for (const auto& f : m.Users[static_cast<std::size_t>(u)].Firme)
            for (const auto& p : f.Programi)
                if (p.UporabnikObstaja) ++n;
    *rights = n;
    return s;
}

double window_open(int* rows) {
    QElapsedTimer t;
    t.start();
    zeter::Tvf_skupna_gesla w;
    QTemporaryDir empty;
    w.m.WorkingFolder = empty.path();
    w.show();
    QCoreApplication::processEvents();
    const double s = t.elapsed() / 1000.0;
    *rows = w.mt() ? w.mt()->record_count() : 0;
    w.IxIzhod = 2;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zeter::register_grids();
    zeter::set_user_interaction(std::make_unique<zeter::BatchUserInteraction>([](const QString&) {}));
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    QTemporaryDir dir;
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
        QDir().mkpath(dir.path() + "/lock");
        qputenv("FIREBIRD_LOCK", (dir.path() + "/lock").toLocal8Bit());
    }
    auto c = std::make_unique<zeter::db::Connection>(QStringLiteral("BAZA_FIRME_X2"));
    c->definition().driver_name = "FB";
    c->definition().set_param("DATABASE", dir.path() + "/firme.fdb");
    c->definition().set_param("SQLDialect", "3");
    c->definition().set_param("CharacterSet", "WIN1250");
    c->definition().set_param("OpenMode", "Create");
    c->open();
    zeter::TDatoteke defs;
    defs.ime_programa = QStringLiteral("ZAVIZ");
    defs.ime_baze = QStringLiteral("BAZA_FIRME_X2");
    zeter::define_register_tables(defs);
    zeter::set_table_definitions(&defs);
    zeter::upgrade_register_database(defs, QStringLiteral("BAZA_FIRME_X2"));
    zeter::execute_sql(QStringLiteral(
                 "EXECUTE BLOCK AS DECLARE F INTEGER = 1; DECLARE U INTEGER; DECLARE P INTEGER; BEGIN "
                 "U = 1; WHILE (U <= %2) DO BEGIN "
                 "INSERT INTO UPORABNIK_PODATKI (NAZIV, GESLO) VALUES ('USER' || LPAD(:U, 3, '0'), 'h'); U = U + 1; END "
                 "WHILE (F <= %1) DO BEGIN "
                 "INSERT INTO ZAVIZ (SIFRA, NAZIV) VALUES (:F, 'Podjetje ' || :F); U = 1; "
                 "WHILE (U <= %2) DO BEGIN P = 1; WHILE (P <= %3) DO BEGIN "
                 "INSERT INTO UPORABNIK_PRAVICE (FIRMA, NAZIV, IME_PROGRAMA, MENUJI, OPOMBE, SIFRA_SQL_STAVKA) "
                 "VALUES (:F, 'USER' || LPAD(:U, 3, '0'), 'P' || LPAD(:P, 2, '0'), '+1' || ASCII_CHAR(13) || "
                 "ASCII_CHAR(10) || '+2', '*GRID1;', :P); P = P + 1; END U = U + 1; END F = F + 1; END END")
                 .arg(kCompanies)
                 .arg(kUsers)
                 .arg(kPrograms),
        true, QStringLiteral("BAZA_FIRME_X2"));
    std::vector<double> loads, windows, ratios;
    for (int r = 0; r < rounds; ++r) {
        int rows = 0;
        qint64 rights = 0;
        double load = 0, window = 0;
        // Each side goes first in every other round, so neither always finds what the other left.
        if (r % 2 == 0) {
            load = store_load(&rights);
            window = window_open(&rows);
        } else {
            window = window_open(&rows);
            load = store_load(&rights);
        }
        if (rows != kCompanies * kUsers || rights != qint64(kCompanies) * kUsers * kPrograms) {
            std::fprintf(stderr, "round %d: %d grid rows, %lld rights in the store, expected %d and %d\n", r + 1, rows,
                         static_cast<long long>(rights), kCompanies * kUsers, kCompanies * kUsers * kPrograms);
            return 1;
        }
        loads.push_back(load);
        windows.push_back(window);
        ratios.push_back(window / std::max(load, 0.001));
        std::printf("round %d: store load %.3f s, window %.3f s, ratio %.3f\n", r + 1, load, window, ratios.back());
        std::fflush(stdout);
    }
    const auto l = stats(loads), w = stats(windows), q = stats(ratios);
    std::printf("%d grid rows: store load %.3f / %.3f / %.3f s, window %.3f / %.3f / %.3f s, ratio %.3f / %.3f / %.3f "
                "(min / median / max; goal: median at most 1.10)\n",
                kCompanies * kUsers, l[0], l[1], l[2], w[0], w[1], w[2], q[0], q[1], q[2]);
    zeter::set_table_definitions(nullptr);
    c->close();
    if (q[1] > 1.10) {
        std::fprintf(stderr, "goal missed: the window's median ratio is above 1.10\n");
        return 1;
    }
    return 0;
}
