// Loading the rights matrix against a bare loop over the same rows: a companies
// database with 200 companies, 100 users and 18 programs each (360,000 rights rows) is
// read once by a plain query loop that touches every field of the rights statement, and
// once into the matrix (companies, programs, users, rights, sorting and completion).
// The two take turns; the best of each is compared and the matrix is checked to hold
// every right. Exit code 1 when the matrix takes more than twice the bare loop.
// Run by hand: build/users/users_matrix_bench [rounds]
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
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

namespace {

constexpr int kCompanies = 200;
constexpr int kUsers = 100;
constexpr int kPrograms = 18;


double bare_loop(qint64* rows) {
    QElapsedTimer t;
    t.start();
    std::unique_ptr<zeter::db::Query> q;
    zeter::OdpriQOptions o;
    o.connection_name = QStringLiteral("BAZA_FIRME_X2");
    zeter::odpri_q(QStringLiteral("select AUTO_ID, FIRMA, NAZIV, IME_PROGRAMA, SIFRA_SQL_STAVKA, "
                                  "Cast(Substring(MENUJI from 1 for 2000) as VarChar(2000)) as MENUJI, "
                                  "Cast(Substring(OPOMBE from 1 for 6000) as VarChar(6000)) as OPOMBE, "
                                  "Cast(Substring(DOVOLJENI_IZPISI from 1 for 2000) as VarChar(2000)) as "
                                  "DOVOLJENI_IZPISI from UPORABNIK_PRAVICE where FIRMA>0 order by FIRMA, NAZIV, "
                                  "IME_PROGRAMA"),
                   q, o);
    qint64 n = 0;
    qint64 sum = 0;
    for (q->first(); !q->eof(); q->next()) {
        ++n;
        sum += q->field(0).as_integer() + q->field(1).as_integer() + q->field(4).as_integer();
        sum += q->field(2).as_string().size() + q->field(3).as_string().size() + q->field(5).as_string().size() +
               q->field(6).as_string().size() + q->field(7).as_string().size();
    }
    *rows = n + (sum < 0 ? 1 : 0);
    return t.elapsed() / 1000.0;
}

double matrix_load(qint64* rights) {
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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    zeter::set_user_interaction(std::make_unique<zeter::BatchUserInteraction>([](const QString&) {}));
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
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
    const qint64 expected = qint64(kCompanies) * kUsers * kPrograms;
    double best_bare = 1e9;
    double best_matrix = 1e9;
    for (int r = 0; r < rounds; ++r) {
        qint64 rows = 0;
        qint64 rights = 0;
        best_bare = std::min(best_bare, bare_loop(&rows));
        best_matrix = std::min(best_matrix, matrix_load(&rights));
        if (rows != expected || rights != expected) {
            std::fprintf(stderr, "round %d: %lld rows, %lld rights, expected %lld\n", r + 1,
                         static_cast<long long>(rows), static_cast<long long>(rights),
                         static_cast<long long>(expected));
            return 1;
        }
    }
    const double ratio = best_matrix / std::max(best_bare, 0.001);
    std::printf("%lld rights: bare loop %.3f s, matrix %.3f s, ratio %.2f\n", static_cast<long long>(expected),
                best_bare, best_matrix, ratio);
    zeter::set_table_definitions(nullptr);
    c->close();
    return ratio <= 2.0 ? 0 : 1;
}
