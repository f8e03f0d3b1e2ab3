// The open-item states of one open item of 2,000 postings (1,000 invoices, 1,000 payments
// in turn) against fetching the same rows through the core query alone, on one embedded
// database. The two take turns; each run is checked (every posting loaded, every invoice
// closed). Reported: the median times and their ratio.
// Run by hand: build/webservices/webservices_open_items_bench [postings] [rounds]
#include "webservices/ledger/open_item_states.h"

#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int postings = argc > 1 ? std::max(2, std::atoi(argv[1])) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 21;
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
    zeter::execute_sql_keep_semicolon(
        QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                       "INSERT INTO TQ_KNJIZBA (ID_KNJIZBA, KONTO, PARTNER, DEBET, KREDIT, SIFRA_VALUTE, VALUTA_DEBET, "
                       "VALUTA_KREDIT, VEZA, LETO_VEZA, SM, DATUM_DOKUMENTA) VALUES (:I, '1200', 7, "
                       "IIF(MOD(:I, 2) = 1, 100, 0), IIF(MOD(:I, 2) = 0, 100, 0), 978, IIF(MOD(:I, 2) = 1, 100, 0), "
                       "IIF(MOD(:I, 2) = 0, 100, 0), 'R-1', 2024, 0, DATE '2024-01-01' + MOD(:I, 300)); "
                       "I = I + 1; END END")
            .arg(postings),
        false, "BENCH");

    const QString fetch = QStringLiteral(
        "SELECT * FROM TQ_KNJIZBA WHERE KONTO=:KONTO AND PARTNER=:PARTNER AND VEZA=:VEZA AND LETO_VEZA=:LETO_VEZA "
        "AND POSTAJA='' ORDER BY ID_KNJIZBA");
    std::vector<double> t_fetch, t_states;
    for (int round = 0; round < rounds; ++round) {
        {
            const auto t0 = Clock::now();
            std::unique_ptr<zeter::db::Query> q;
            if (!zeter::odpri_q_param(fetch, q, {"KONTO", "1200", "PARTNER", "7", "VEZA", "R-1", "LETO_VEZA", "2024"},
                                      "BENCH"))
                fail("the fetch failed");
            const int n = q->record_count();
            q.reset();
            t_fetch.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
            if (n != postings) fail("the fetch missed rows");
        }
        {
            const auto t0 = Clock::now();
            zeter::ledger::ttstanje_racuna states;
            int position = -1;
            zeter::ledger::compute_open_item_states(postings, position, states, "BENCH");
            t_states.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
            if (int(states.size()) != postings || position != postings - 1) fail("the open item missed postings");
            for (const auto& s : states)
                if (s.tip == zeter::ledger::kTipCharge && !zeter::ledger::money_zero(s.koliko_zaprl - s.debet))
                    fail("an invoice stayed open");
        }
    }
    const double f = median(t_fetch) * 1000, s = median(t_states) * 1000;
    std::printf("postings %d, rounds %d\n", postings, rounds);
    std::printf("time: query alone %.2f ms  compute_open_item_states %.2f ms  ratio %.2f (limit 2)\n", f, s, s / f);
    return s / f <= 2.0 ? 0 : 1;
}
