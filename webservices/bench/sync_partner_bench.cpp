// The partner step of a synchronisation run over 50,000 partners, 5,000 of them newer on
// the cloud and 5,000 newer locally, against the loopback sync fake, next to what the
// step cannot do without: one read of PARTNER and the same 5,000 updates through the
// core layer alone (no change-log trace is installed, as in the program). Counters: both
// times in seconds, their ratio (step / baseline), and the peak resident memory of the
// step in MiB (the peak mark is reset before it).

#include "codelists/vp_n_sifrant.h"
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "webservices/sync/sync_hash_tables.h"
#include "webservices/sync/sync_run.h"
#include "webservices/tests/sync_run_fixture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <fstream>
#include <string>

namespace {

using namespace zeter;
using namespace zeter::cloud;
using nlohmann::json;

// SYNC_BENCH_PARTNERS and SYNC_BENCH_CHANGED make a smaller run.
const int kPartners = qEnvironmentVariableIntValue("SYNC_BENCH_PARTNERS") > 0
                          ? qEnvironmentVariableIntValue("SYNC_BENCH_PARTNERS") : 50000;
const int kChanged = qEnvironmentVariableIntValue("SYNC_BENCH_CHANGED") > 0
                         ? qEnvironmentVariableIntValue("SYNC_BENCH_CHANGED") : 5000;

long status_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return 0;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void fill(SyncRunFixture& f) {
    // As in the program: no change-log trace is installed (the step's own cost alone).
    set_sifrant_trace_factory({});
    prepare_sync_hash_tables(false, true, false, false, false, false, false, false, false);
    f.db().exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                               "INSERT INTO PARTNER (SIFRA, NAZIV, NASLOV, POSTA, DAVCNI_ZAVEZANEC, DRZAVA) VALUES "
                               "(:I, 'Partner ' || :I, 'Cesta ' || :I, '1000 Ljubljana', 0, 705); I = I + 1; END END")
                    .arg(kPartners));
    auto q = f.db().query("SELECT SIFRA, SYNC_HASH FROM PARTNER");
    for (q->first(); !q->eof(); q->next()) {
        const int code = static_cast<int>(q->field(0).as_integer());
        json record = {{"Sifra", code},        {"Naziv", "Partner " + std::to_string(code)},
                       {"Naslov", "Cesta " + std::to_string(code)}, {"Posta", "1000 Ljubljana"},
                       {"DavcniZavezanec", 0}, {"Drzava", 705}};
        std::string hash = q->field(1).as_string().trimmed().toStdString();
        std::string date = "2000-01-01T00:00:00.000Z";
        static const QByteArray only = qgetenv("SYNC_BENCH_ONLY");  // "cloud" or "local": one side only
        if (code <= kChanged && only != "local") {  // newer on the cloud
            record["Naziv"] = "Oblak " + std::to_string(code);
            hash = "cloud-" + std::to_string(code);
            date = "2035-01-01T00:00:00.000Z";
        } else if (code > kChanged && code <= 2 * kChanged && only != "cloud") {  // newer locally
            record["Naslov"] = "Stara cesta";
            hash = "old-" + std::to_string(code);
        }
        f.fake.put("partner", record, hash, date);
    }
}

void PartnerStep(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        double step = 0, baseline = 0;
        long peak = 0;
        {
            SyncRunFixture f(3);
            fill(f);
            SyncChoices c;
            c.partners = true;
            reset_peak();
            const long before = status_kb("VmRSS");
            QElapsedTimer t;
            t.start();
            state.ResumeTiming();
            sync_code_lists_for_database(c, 0);
            state.PauseTiming();
            step = t.nsecsElapsed() / 1e9;
            peak = (status_kb("VmHWM") - before) / 1024;
            if (f.reports.size() != 1 ||
                (qgetenv("SYNC_BENCH_ONLY") != "local" && f.reports[0].local.size() != static_cast<std::size_t>(kChanged)))
                state.SkipWithError("the step did not change what it should");
        }
        {
            SyncRunFixture f(3);
            fill(f);
            QElapsedTimer t;
            t.start();
            std::unique_ptr<db::Query> q;
            odpri_q(QStringLiteral("SELECT SIFRA, SYNC_HASH, SYNC_HASH_DATE,NAZIV, NAZIV2, NASLOV, POSTA, DAVCNA, IDENT,"
                                   " ZIRO_RACUN, DAVCNI_ZAVEZANEC, DRZAVA, MATICNA, SEKTOR FROM PARTNER"),
                    q, QString());
            for (int code = 1; code <= kChanged; ++code)
                execute_sql_params(QStringLiteral("UPDATE PARTNER SET NAZIV = :NAZIV WHERE SIFRA = :SIFRA"),
                                   {{"NAZIV", QStringLiteral("Oblak %1").arg(code)}, {"SIFRA", code}});
            baseline = t.nsecsElapsed() / 1e9;
        }
        state.counters["step_s"] = step;
        state.counters["baseline_s"] = baseline;
        state.counters["ratio"] = baseline > 0 ? step / baseline : 0;
        state.counters["peak_mib"] = static_cast<double>(peak);
        state.ResumeTiming();
    }
}

BENCHMARK(PartnerStep)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
