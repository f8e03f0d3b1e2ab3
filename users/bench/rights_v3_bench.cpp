// The bulk reading of the V3 rights against the bare Firebird client running the
// statements it runs: users with 18 program rights and 20 individual rights each are read
// into the administration's buffers, and the same three statements are run through the
// bare client, every field touched, at 500, 1,000 and 2,000 users (19,000 to 76,000
// rows). The two take turns, each first in every other round; the buffers must hold every
// right with the statement numbers, menus and notes the bare client read. Printed: how
// the ratio grows over the sizes (goal: the median at most 2 at every size, else exit 1).
// Run by hand:
//   QT_QPA_PLATFORM=offscreen build/users/users_rights_v3_bench [rounds] [users]
#include "benchsupport/firebird/bare_database.h"
#include "benchsupport/ratio_growth.h"
#include "core/db/connection.h"
#include "core/sql/executor.h"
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
#include <string>
#include <vector>

namespace {

// Each user gets 18 program rights and 20 individual ones, so 38 rows: 500 users make 19,000 and
// 2,000 make 76,000.
constexpr int kPrograms = 18;
// Also the number of companies added, since a user's individual rights are one row for each
// company from 1 to 20.
constexpr int kIndividual = 20;
const QString kConnection = QStringLiteral("BAZA_FIRME_X2");

// What a reading saw of the rights: how many, the sum of their statement numbers and of
// the lengths of their menus and notes.
struct Seen {
    long long rights = 0;
    long long statements = 0;
    long long text = 0;
    bool operator==(const Seen&) const = default;
};

// Runs the three statements over one connection and times them together with the reading of their
// fields. Rows of the first and the third count as rights; the second adds only to the time and to
// touched.
double bare_queries(bench::BareDatabase& db, Seen* seen) {
    QElapsedTimer t;
    t.start();
    *seen = {};
    const std::string columns =
        "select AUTO_ID, FIRMA, NAZIV, IME_PROGRAMA, SIFRA_SQL_STAVKA, "
        "Cast(Substring(MENUJI from 1 for 2000) as VarChar(2000)) as MENUJI, "
        "Cast(Substring(OPOMBE from 1 for 6000) as VarChar(6000)) as OPOMBE, "
        "Cast(Substring(DOVOLJENI_IZPISI from 1 for 2000) as VarChar(2000)) as DOVOLJENI_IZPISI "
        "from UPORABNIK_PRAVICE_V3 ";
    // Gathers what is not compared later, so that those fields are really read; the test at the
    // end keeps the sum in use.
    long long touched = 0;
    // Shared by the two statements built on columns, so its indexes follow that select list: 4 is
    // the statement number, 5 and 6 the menus and notes. A new column in the middle would shift
    // them.
    const auto right = [&](const bench::BareRow& r) {
        touched += r.integer(0) + r.integer(1) + static_cast<long long>(r.text(2).size() + r.text(3).size());
        // The individual rights are inserted without a statement number, so a null counts as 0.
        // The program rights of one user add 1 + 2 + ... + 18 = 171.
        seen->statements += r.is_null(4) ? 0 : r.integer(4);
        for (int i = 5; i <= 6; ++i)
            if (!r.is_null(i)) seen->text += static_cast<long long>(r.text(i).size());
        if (!r.is_null(7)) touched += static_cast<long long>(r.text(7).size());
    };
    seen->rights += db.fetch(columns + "where FIRMA=0 order by NAZIV, IME_PROGRAMA", {}, right);
    // add_users inserts no '*' rows, so this finds none here, but its cost belongs to the
    // comparison. It needs its own callback because it selects three columns, not eight.
    db.fetch(
        "select NAZIV, FIRMA, IME_PROGRAMA from UPORABNIK_PRAVICE_V3 where FIRMA>0 and NAZIV<>'' and "
        "IME_PROGRAMA='*' order by NAZIV, IME_PROGRAMA",
        {}, [&](const bench::BareRow& r) { touched += r.integer(1); });
    seen->rights += db.fetch(
        columns + "where FIRMA>0 and NAZIV<>'' and IME_PROGRAMA<>'*' order by NAZIV, FIRMA, IME_PROGRAMA", {}, right);
    // A count of -1 can never equal the expected one, so main would stop the run.
    if (touched < 0) seen->rights = -1;
    return t.elapsed() / 1000.0;
}

// Times only the reading of the rights. The company and user lists and the progress window are
// prepared before the clock starts, as the bare side reads neither list. Buffers are new on every
// call, so nothing carries over between rounds.
double bulk_reading(Seen* seen) {
    zeter::RightsV3Buffers b;
    zeter::BeriSeznamPodjetij(kConnection, b);
    zeter::BeriSeznamUporabnikov(kConnection, b);
    zeter::TSplash progress;
    progress.Init(QStringLiteral("Trenutek..."));
    QElapsedTimer t;
    t.start();
    zeter::BeriPraviceUporabnikov(kConnection, b, &progress);
    // Taken before the window is closed and the buffers are walked, so the checking costs nothing
    // in the ratio.
    const double s = t.elapsed() / 1000.0;
    progress.Done();
    *seen = {};
    for (const zeter::RecUporabnik& u : b.users)
        for (const auto* rights : {&u.ProgPravice, &u.FirmaProg})
            for (const zeter::TUporabnikFirmaProg& p : *rights) {
                ++seen->rights;
                seen->statements += p.SifraSqlStavka;
                // The test data is plain ASCII, so lengths agree with the bare side's whether
                // counted in bytes or characters. One user gives 18 * (6 + 7) + 20 * 2 = 274.
                seen->text += p.Menuji.size() + p.Opombe.size();
            }
    return s;
}

// Users from..to with their rights; the companies come with the first.
void add_users(int from, int to) {
    const QString companies = from == 1 ? QStringLiteral(
                                              "P = 1; WHILE (P <= %1) DO BEGIN INSERT INTO ZAVIZ (SIFRA, "
                                              "NAZIV) VALUES (:P, 'Podjetje ' || :P); P = P + 1; END ")
                                              .arg(kIndividual)
                                        : QString();
    // One block inserts the whole range on the server, without a round trip per row. Each piece
    // fills its own placeholders before being joined, so the %1 of one is not mistaken for
    // another's.
    zeter::execute_sql(
        QStringLiteral("EXECUTE BLOCK AS DECLARE U INTEGER = %1; DECLARE P INTEGER; BEGIN ").arg(from) + companies +
            QStringLiteral(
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
                .arg(to)
                .arg(kPrograms)
                .arg(kIndividual),
        true, kConnection);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zeter::set_user_interaction(std::make_unique<zeter::BatchUserInteraction>([](const QString&) {}));
    // Text that is not a number converts to 0 and so gives one round; a median needs at least one.
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    // At least 4, so that the smallest size, a quarter of it, is still one user.
    const int largest = argc > 2 ? std::max(4, QString::fromLocal8Bit(argv[2]).toInt()) : 2000;
    QTemporaryDir dir;
    // Set before the first connection, as the Firebird client takes its lock directory from the
    // environment when it starts. A value given by the caller is kept.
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
    // Hands over the address of a local, which is why it is set back to null before main ends.
    zeter::set_table_definitions(&defs);
    zeter::upgrade_register_database(defs, kConnection);
    // Opened only now, because the file must already exist; it is created by c->open().
    bench::BareDatabase bare((dir.path() + "/firme.fdb").toStdString());

    bench::RatioGrowth growth("V3 bulk reading / bare queries", "rights");
    int made = 0;
    for (const int users : {largest / 4, largest / 2, largest}) {
        // The database grows instead of being rebuilt: after 500 users only 501 to 1,000 are
        // added.
        add_users(made + 1, users);
        made = users;
        const long long expected = static_cast<long long>(users) * (kPrograms + kIndividual);
        std::vector<double> bares, bulks, ratios;
        for (int r = 0; r < rounds; ++r) {
            Seen by_bare, by_bulk;
            double b = 0, k = 0;
            if (r % 2 == 0) {
                b = bare_queries(bare, &by_bare);
                k = bulk_reading(&by_bulk);
            } else {
                k = bulk_reading(&by_bulk);
                b = bare_queries(bare, &by_bare);
            }
            // Checked before the times are stored, so a reading that lost or changed rights never
            // enters the medians.
            if (by_bare.rights != expected || !(by_bare == by_bulk)) {
                std::fprintf(stderr, "%d users, round %d: %lld rights read bare, %lld in the buffers, expected %lld\n",
                             users, r + 1, by_bare.rights, by_bulk.rights, expected);
                return 1;
            }
            bares.push_back(b);
            bulks.push_back(k);
            // The timer counts whole milliseconds, so a very short bare reading can be 0; the
            // floor of 1 ms avoids dividing by it.
            ratios.push_back(k / std::max(b, 0.001));
        }
        growth.add(expected, ratios);
        std::printf("%d users, %lld rights: bare queries %.3f s, bulk reading %.3f s (medians)\n", users, expected,
                    bench::spread_of(bares).median, bench::spread_of(bulks).median);
        std::fflush(stdout);
    }
    growth.print(stdout);
    zeter::set_table_definitions(nullptr);
    c->close();
    return growth.worst_median() <= 2.0 ? 0 : 1;
}
