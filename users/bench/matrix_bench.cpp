// Loading the rights matrix against the bare Firebird client reading the same rows: a
// companies database with 100 users and 18 programs in each company is read by the
// store's four statements through the bare client (every field of the rights touched),
// and loaded into the matrix (companies, programs, users, rights, sorting and
// completion), at 50, 100 and 200 companies (90,000 to 360,000 rights rows). The two take
// turns, each first in every other round; the matrix is checked to hold every right with
// the values the bare client read. Printed: how the ratio grows over the sizes (goal: the
// median at most 2 at every size, else exit 1).
// Run by hand: build/users/users_matrix_bench [rounds] [companies]
#include "users/bench/rights_bench_data.h"

#include "benchsupport/firebird/bare_database.h"
#include "benchsupport/ratio_growth.h"
#include "core/db/connection.h"
#include "core/state/table_definitions.h"
#include "core/ui/batch_user_interaction.h"
#include "core/ui/user_interaction.h"
#include "schema/companies/register_tables.h"
#include "users/matrix/rights_matrix.h"

#include <QCoreApplication>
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

double matrix_load(RightsSeen* seen) {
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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    zeter::set_user_interaction(std::make_unique<zeter::BatchUserInteraction>([](const QString&) {}));
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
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

    bench::RatioGrowth growth("rights matrix / bare reading", "rights");
    int made = 0;
    for (const int companies : {largest / 4, largest / 2, largest}) {
        rights_bench::add_companies(made + 1, companies, connection);
        made = companies;
        const qint64 expected = qint64(companies) * rights_bench::kUsers * rights_bench::kPrograms;
        std::vector<double> bares, matrices, ratios;
        for (int r = 0; r < rounds; ++r) {
            RightsSeen by_bare, by_matrix;
            double b = 0, m = 0;
            if (r % 2 == 0) {
                b = bare_read(bare, &by_bare);
                m = matrix_load(&by_matrix);
            } else {
                m = matrix_load(&by_matrix);
                b = bare_read(bare, &by_bare);
            }
            if (by_bare.rights != expected || !(by_bare == by_matrix)) {
                std::fprintf(stderr, "%d companies, round %d: %lld rights read, %lld in the matrix, expected %lld\n",
                             companies, r + 1, by_bare.rights, by_matrix.rights, static_cast<long long>(expected));
                return 1;
            }
            bares.push_back(b);
            matrices.push_back(m);
            ratios.push_back(m / std::max(b, 0.001));
        }
        growth.add(expected, ratios);
        std::printf("%d companies, %lld rights: bare reading %.3f s, matrix %.3f s (medians)\n", companies,
                    static_cast<long long>(expected), bench::spread_of(bares).median,
                    bench::spread_of(matrices).median);
        std::fflush(stdout);
    }
    growth.print(stdout);
    zeter::set_table_definitions(nullptr);
    c->close();
    return growth.worst_median() <= 2.0 ? 0 : 1;
}
