// The open-item states of one open item (half invoices, half payments in turn) against
// fetching the same rows through the bare Firebird client, on one embedded database, at
// three sizes: a quarter, half and all of the postings asked for (2,000 by default). The
// two take turns, each first in every other round; each run is checked after its clock
// (every posting loaded, every invoice closed, the same ids and amounts on both sides).
// Reported: each size's median times, and how the ratio grows over the sizes (goal: the
// median at every size at most 2, else exit 1), by the clock and by processor time.
// Run by hand: build/webservices/webservices_open_items_bench [postings] [rounds]
#include "webservices/ledger/open_item_states.h"

#include "benchsupport/firebird/bare_database.h"
#include "benchsupport/process_time.h"
#include "benchsupport/ratio_growth.h"
#include "core/db/connection.h"
#include "core/sql/executor.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Postings 1..count of the open item '1200' / 7 / 'R-1' / 2024, after those of the smaller sizes.
void add_postings(int from, int to) {
    zeter::execute_sql_keep_semicolon(
        QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = %1; BEGIN WHILE (I <= %2) DO BEGIN "
                       "INSERT INTO TQ_KNJIZBA (ID_KNJIZBA, KONTO, PARTNER, DEBET, KREDIT, SIFRA_VALUTE, VALUTA_DEBET, "
                       "VALUTA_KREDIT, VEZA, LETO_VEZA, SM, DATUM_DOKUMENTA) VALUES (:I, '1200', 7, "
                       "IIF(MOD(:I, 2) = 1, 100, 0), IIF(MOD(:I, 2) = 0, 100, 0), 978, IIF(MOD(:I, 2) = 1, 100, 0), "
                       "IIF(MOD(:I, 2) = 0, 100, 0), 'R-1', 2024, 0, DATE '2024-01-01' + MOD(:I, 300)); "
                       "I = I + 1; END END")
            .arg(from)
            .arg(to),
        false, "BENCH");
}

// What a side saw: its rows, and the sums of their ids and of their debits in 1/10,000.
struct Seen {
    long long rows = 0;
    long long ids = 0;
    long long debits = 0;
    bool operator==(const Seen&) const = default;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int largest = argc > 1 ? std::max(8, std::atoi(argv[1])) : 2000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
    QTemporaryDir dir;
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
        QDir().mkpath(dir.path() + "/lock");
        qputenv("FIREBIRD_LOCK", (dir.path() + "/lock").toLocal8Bit());
    }
    zeter::db::Connection c("BENCH");
    c.definition().driver_name = "FB";
    c.definition().set_param("DATABASE", dir.path() + "/bench.fdb");
    c.definition().set_param("SQLDialect", "3");
    c.definition().set_param("CharacterSet", "WIN1250");
    c.definition().set_param("OpenMode", "Create");
    c.open();
    zeter::execute_sql("CREATE TABLE KONTO (SIFRA VARCHAR(10) NOT NULL PRIMARY KEY, SALDAKONTO INTEGER, "
                       "VNOS_VEZE INTEGER, STRAN_SALDAKONTI INTEGER)",
                       false, "BENCH");
    zeter::execute_sql("CREATE TABLE TQ_KNJIZBA (ID_KNJIZBA INTEGER NOT NULL PRIMARY KEY, KONTO VARCHAR(10), "
                       "PARTNER INTEGER, DEBET NUMERIC(18,4), KREDIT NUMERIC(18,4), SIFRA_VALUTE INTEGER, "
                       "VALUTA_DEBET NUMERIC(18,4), VALUTA_KREDIT NUMERIC(18,4), VEZA VARCHAR(20), LETO_VEZA INTEGER, "
                       "SM INTEGER, POSTAJA VARCHAR(10) DEFAULT '' NOT NULL, DATUM_DOKUMENTA DATE, ROK_PLACILA DATE)",
                       false, "BENCH");
    zeter::execute_sql("CREATE INDEX TQ_KNJIZBA_VEZA ON TQ_KNJIZBA (KONTO, PARTNER, VEZA, LETO_VEZA)", false, "BENCH");
    zeter::execute_sql("INSERT INTO KONTO VALUES ('1200', 1, 0, 1)", false, "BENCH");
    bench::BareDatabase bare((dir.path() + "/bench.fdb").toStdString());

    // The statement the states read the open item with, and its key.
    const char* const fetch =
        "SELECT * FROM TQ_KNJIZBA WHERE KONTO=? AND PARTNER=? AND VEZA=? AND LETO_VEZA=? AND POSTAJA='' "
        "ORDER BY ID_KNJIZBA";
    const std::vector<std::string> key = {"1200", "7", "R-1", "2024"};
    bench::RatioGrowth growth("open-item states / bare fetch", "postings");
    bench::RatioGrowth cpu_growth("open-item states / bare fetch, processor time", "postings");
    std::printf("postings  bare fetch ms  states ms  (medians)");
    std::fflush(stdout);
    int made = 0;
    for (const int postings : {largest / 4, largest / 2, largest}) {
        add_postings(made + 1, postings);
        made = postings;
        // The id to open the item by is the last posting: the states read the whole item.
        std::vector<double> t_bare, t_states, ratios, cpu_ratios;
        double cpu_bare = 0, cpu_states = 0;
        for (int round = 0; round < rounds; ++round) {
            Seen by_bare, by_states;
            const auto run_bare = [&] {
                const auto t0 = Clock::now();
                const double c0 = bench::process_seconds();
                by_bare.rows = bare.fetch(fetch, key, [&](const bench::BareRow& r) {
                    by_bare.ids += r.integer(0);
                    by_bare.debits += r.integer(3);
                });
                cpu_bare = bench::process_seconds() - c0;
                t_bare.push_back(seconds_since(t0));
            };
            const auto run_states = [&] {
                const auto t0 = Clock::now();
                const double c0 = bench::process_seconds();
                zeter::ledger::ttstanje_racuna states;
                int position = -1;
                zeter::ledger::compute_open_item_states(postings, position, states, "BENCH");
                cpu_states = bench::process_seconds() - c0;
                t_states.push_back(seconds_since(t0));
                if (position != postings - 1) fail("the open item missed postings");
                by_states.rows = static_cast<long long>(states.size());
                for (const auto& s : states) {
                    if (s.tip == zeter::ledger::kTipCharge && !zeter::ledger::money_zero(s.koliko_zaprl - s.debet))
                        fail("an invoice stayed open");
                    by_states.ids += s.id_knjizba;
                    by_states.debits += std::llround(s.debet * 10000);
                }
            };
            if (round % 2 == 0) {
                run_bare();
                run_states();
            } else {
                run_states();
                run_bare();
            }
            if (by_bare.rows != postings || !(by_bare == by_states)) fail("the two sides read different postings");
            ratios.push_back(t_states.back() / t_bare.back());
            cpu_ratios.push_back(cpu_states / std::max(cpu_bare, 1e-6));
        }
        growth.add(postings, ratios);
        cpu_growth.add(postings, cpu_ratios);
        std::printf("\n%8d  %13.2f  %9.2f", postings, bench::spread_of(t_bare).median * 1000,
                    bench::spread_of(t_states).median * 1000);
    }
    std::printf("\nrounds %d each\n", rounds);
    growth.print(stdout);
    cpu_growth.print(stdout);
    const double worst = growth.worst_median();
    std::printf("worst median ratio %.3f (goal: at most 2 at every size)\n", worst);
    return worst <= 2.0 ? 0 : 1;
}
