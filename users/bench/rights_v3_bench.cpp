// The bulk reading of the V3 rights against the bare queries it runs: 2,000 users with
// 18 program rights and 20 individual rights each (76,000 rows) are read into the
// administration's buffers, and the same three statements are opened and walked alone.
// The two take turns; the best of each is compared. Exit code 1 when the reading takes
// more than twice the bare queries. Run by hand:
//   QT_QPA_PLATFORM=offscreen build/users/users_rights_v3_bench [rounds]
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/state/table_definitions.h"
#include "core/ui/batch_user_interaction.h"
#include "core/ui/splash.h"
#include "core/ui/user_interaction.h"
#include "schema/companies/register_tables.h"
#include "users/v3/rights_store_v3.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kUsers = 2000;
constexpr int kPrograms = 18;
constexpr int kIndividual = 20;
const QString kConnection = QStringLiteral("BAZA_FIRME_X2");

double bare_queries(qint64* rows) {
    QElapsedTimer t;
    t.start();
    *rows = 0;
    const QString columns = QStringLiteral(
        "select AUTO_ID, FIRMA, NAZIV, IME_PROGRAMA, SIFRA_SQL_STAVKA, "
        "Cast(Substring(MENUJI from 1 for 2000) as VarChar(2000)) as MENUJI, "
        "Cast(Substring(OPOMBE from 1 for 6000) as VarChar(6000)) as OPOMBE, "
        "Cast(Substring(DOVOLJENI_IZPISI from 1 for 2000) as VarChar(2000)) as DOVOLJENI_IZPISI "
        "from UPORABNIK_PRAVICE_V3 ");
    for (const QString& sql :
         {columns + "where FIRMA=0 order by NAZIV, IME_PROGRAMA",
          QStringLiteral("select NAZIV, FIRMA, IME_PROGRAMA from UPORABNIK_PRAVICE_V3 where FIRMA>0 and NAZIV<>'' and "
                         "IME_PROGRAMA='*' order by NAZIV, IME_PROGRAMA"),
          columns + "where FIRMA>0 and NAZIV<>'' and IME_PROGRAMA<>'*' order by NAZIV, FIRMA, IME_PROGRAMA"}) {
        std::unique_ptr<zeter::db::Query> q;
        zeter::odpri_q(sql, q, kConnection);
        for (q->first(); !q->eof(); q->next()) {
            for (int i = 0; i < q->field_count(); ++i) (void)q->field(i).as_string();
            ++*rows;
        }
    }
    return t.elapsed() / 1000.0;
}

double bulk_reading(qint64* rights) {
    zeter::RightsV3Buffers b;
    zeter::BeriSeznamPodjetij(kConnection, b);
    zeter::BeriSeznamUporabnikov(kConnection, b);
    zeter::TSplash progress;
    progress.Init(QStringLiteral("Trenutek..."));
    QElapsedTimer t;
    t.start();
    zeter::BeriPraviceUporabnikov(kConnection, b, &progress);
    const double s = t.elapsed() / 1000.0;
    progress.Done();
    *rights = 0;
    for (const zeter::RecUporabnik& u : b.users)
        *rights += static_cast<qint64>(u.ProgPravice.size() + u.FirmaProg.size());
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zeter::set_user_interaction(std::make_unique<zeter::BatchUserInteraction>([](const QString&) {}));
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    QTemporaryDir dir;
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
        QDir().mkpath(dir.path() + "/lock");
        qputenv("FIREBIRD_LOCK", (dir.path() + "/lock").toLocal8Bit());
    }
    auto c = std::make_unique<zeter::db::Connection>(kConnection);
    c->definition().driver_name = "FB";
    c->definition().set_param("DATABASE", dir.path() + "/firme.fdb");
    c->definition().set_param("SQLDialect", "3");
    c->definition().set_param("CharacterSet", "WIN1250");
    c->definition().set_param("OpenMode", "Create");
    c->open();
    zeter::TDatoteke defs;
    defs.ime_programa = QStringLiteral("ZAVIZ");
    defs.ime_baze = kConnection;
    zeter::define_register_tables(defs);
    zeter::set_table_definitions(&defs);
    zeter::upgrade_register_database(defs, kConnection);
    zeter::execute_sql(
        QStringLiteral("EXECUTE BLOCK AS DECLARE U INTEGER = 1; DECLARE P INTEGER; BEGIN "
                       "P = 1; WHILE (P <= %3) DO BEGIN "
                       "INSERT INTO ZAVIZ (SIFRA, NAZIV) VALUES (:P, 'Podjetje ' || :P); P = P + 1; END "
                       "WHILE (U <= %1) DO BEGIN "
                       "INSERT INTO UPORABNIK_PODATKI (NAZIV, GESLO) VALUES ('USER' || LPAD(:U, 4, '0'), 'h'); "
                       "P = 1; WHILE (P <= %2) DO BEGIN "
                       "INSERT INTO UPORABNIK_PRAVICE_V3 (FIRMA, NAZIV, IME_PROGRAMA, MENUJI, OPOMBE, SIFRA_SQL_STAVKA) "
                       "VALUES (0, 'USER' || LPAD(:U, 4, '0'), 'P' || LPAD(:P, 2, '0'), '+1' || ASCII_CHAR(13) || "
                       "ASCII_CHAR(10) || '+2', '*GRID1;', :P); P = P + 1; END "
                       "P = 1; WHILE (P <= %3) DO BEGIN "
                       "INSERT INTO UPORABNIK_PRAVICE_V3 (FIRMA, NAZIV, IME_PROGRAMA, MENUJI) "
                       "VALUES (:P, 'USER' || LPAD(:U, 4, '0'), 'P01', '+3'); P = P + 1; END "
                       "U = U + 1; END END")
            .arg(kUsers)
            .arg(kPrograms)
            .arg(kIndividual),
        true, kConnection);
    double best_bare = 1e9;
    double best_bulk = 1e9;
    for (int r = 0; r < rounds; ++r) {
        qint64 rows = 0, rights = 0;
        best_bare = std::min(best_bare, bare_queries(&rows));
        best_bulk = std::min(best_bulk, bulk_reading(&rights));
        if (rights != qint64(kUsers) * (kPrograms + kIndividual)) {
            std::fprintf(stderr, "round %d: %lld rights read, expected %lld\n", r + 1, static_cast<long long>(rights),
                         static_cast<long long>(kUsers) * (kPrograms + kIndividual));
            return 1;
        }
    }
    const double ratio = best_bulk / std::max(best_bare, 0.001);
    std::printf("%d rights: bare queries %.3f s, bulk reading %.3f s, ratio %.2f\n", kUsers * (kPrograms + kIndividual),
                best_bare, best_bulk, ratio);
    zeter::set_table_definitions(nullptr);
    c->close();
    return ratio <= 2.0 ? 0 : 1;
}
