// The partner step of a synchronisation run over 50,000 partners, 5,000 of them newer on
// the cloud and 5,000 newer locally, against the loopback sync fake, next to the same work
// done by hand: one read of PARTNER, the same 5,000 updates through the bare Firebird
// client (the step's statement and values, the rows written compared) and the very requests the step sent (login, info,
// data and every merge, with their bodies) posted by bare libcurl, a handle a request as the step's client has, to a
// fake of its own, filled alike; by hand builds each JSON body again (a tree of the same values, the recorded body
// parsed before the clock starts, copied and written out) and parses every JSON answer, as the step does. After a round
// that is not counted, the rounds take turns (the side that goes first changing every round). Counters: each side's
// best time in seconds, the min, median and max of the rounds' ratios (step / by hand),
// the same of the processor time's ratios, and the peak resident memory of the step in MiB
// (the peak mark is reset before it). The
// goal is a median ratio of at most 1.30: the program exits with 1 when the run misses it
// or when a side did not do its work. The step runs at a quarter, half and all of the
// partners and of the changed ones; the end prints how the ratio grows over them (the
// goal holds at every size).

#include "benchsupport/firebird/bare_database.h"
#include "benchsupport/ratio_growth.h"
#include "codelists/vp_n_sifrant.h"
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "webservices/sync/sync_hash_tables.h"
#include "webservices/sync/sync_run.h"
#include "webservices/tests/sync_run_fixture.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QElapsedTimer>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace zeter;
using namespace zeter::cloud;
using nlohmann::json;

// SYNC_BENCH_PARTNERS and SYNC_BENCH_CHANGED make a smaller run.
const int kAllPartners = qEnvironmentVariableIntValue("SYNC_BENCH_PARTNERS") > 0
                             ? qEnvironmentVariableIntValue("SYNC_BENCH_PARTNERS")
                             : 50000;
const int kAllChanged = qEnvironmentVariableIntValue("SYNC_BENCH_CHANGED") > 0
                            ? qEnvironmentVariableIntValue("SYNC_BENCH_CHANGED")
                            : 5000;
// The size of the present run: a part of the above.
int g_partners = kAllPartners;
int g_changed = kAllChanged;

long status_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return 0;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The processor time of the whole process (the fake's server thread and the engine's
// threads included), in seconds.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
double g_cpu = 0;  // of the side last run

void fill(SyncRunFixture& f) {
    // As in the program: no change-log trace is installed (the step's own cost alone).
    set_sifrant_trace_factory({});
    prepare_sync_hash_tables(false, true, false, false, false, false, false, false, false);
    f.db().exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                               "INSERT INTO PARTNER (SIFRA, NAZIV, NASLOV, POSTA, DAVCNI_ZAVEZANEC, DRZAVA) VALUES "
                               "(:I, 'Partner ' || :I, 'Cesta ' || :I, '1000 Ljubljana', 0, 705); I = I + 1; END END")
                    .arg(g_partners));
    auto q = f.db().query("SELECT SIFRA, SYNC_HASH FROM PARTNER");
    for (q->first(); !q->eof(); q->next()) {
        const int code = static_cast<int>(q->field(0).as_integer());
        json record = {{"Sifra", code},        {"Naziv", "Partner " + std::to_string(code)},
                       {"Naslov", "Cesta " + std::to_string(code)}, {"Posta", "1000 Ljubljana"},
                       {"DavcniZavezanec", 0}, {"Drzava", 705}};
        std::string hash = q->field(1).as_string().trimmed().toStdString();
        std::string date = "2000-01-01T00:00:00.000Z";
        static const QByteArray only = qgetenv("SYNC_BENCH_ONLY");  // "cloud" or "local": one side only
        if (code <= g_changed && only != "local") {                 // newer on the cloud
            record["Naziv"] = "Oblak " + std::to_string(code);
            hash = "cloud-" + std::to_string(code);
            date = "2035-01-01T00:00:00.000Z";
        } else if (code > g_changed && code <= 2 * g_changed && only != "cloud") {  // newer locally
            record["Naslov"] = "Stara cesta";
            hash = "old-" + std::to_string(code);
        }
        f.fake.put("partner", record, hash, date);
    }
}

constexpr double k_goal = 1.30;
double g_median = 0;  // the highest median over the sizes

::bench::RatioGrowth& step_growth() {
    static ::bench::RatioGrowth growth("partner step / by hand", "partners");
    return growth;
}
bool g_failed = false;  // a side did not do its work: the run proves nothing

void fail(benchmark::State& state, const char* why) {
    g_failed = true;
    state.SkipWithError(why);
}

// What the cloud's changes wrote into PARTNER (its hash included), as one number.
qint64 written_digest(SyncRunFixture& f) {
    return f.number(
        QStringLiteral(
            "SELECT SUM(MOD(HASH(COALESCE(NAZIV, '~') || '|' || COALESCE(NAZIV2, '~') || '|' || COALESCE(NASLOV, '~') "
            "|| '|' || "
            "COALESCE(POSTA, '~') || '|' || COALESCE(MATICNA, '~') || '|' || COALESCE(DAVCNA, '~') || '|' || "
            "COALESCE(IDENT, '~') || '|' || COALESCE(ZIRO_RACUN, '~') || '|' || COALESCE(DAVCNI_ZAVEZANEC, -1) || '|' "
            "|| "
            "COALESCE(DRZAVA, -1) || '|' || COALESCE(SEKTOR, '~') || '|' || COALESCE(SYNC_HASH, '~')), 2147483647)) "
            "FROM PARTNER WHERE SIFRA <= %1")
            .arg(g_changed));
}
qint64 g_step_digest = 0;

// The step in a fresh fixture; its seconds, with the requests it sent and its peak.
double run_step(benchmark::State& state, std::vector<SyncFake::Request>& requests, long& peak) {
    SyncRunFixture f(3);
    f.fake.keep_requests = true;
    fill(f);
    SyncChoices c;
    c.partners = true;
    reset_peak();
    const long before = status_kb("VmRSS");
    QElapsedTimer t;
    t.start();
    const double cpu0 = cpu_seconds();
    sync_code_lists_for_database(c, 0);
    const double seconds = t.nsecsElapsed() / 1e9;
    g_cpu = cpu_seconds() - cpu0;
    peak = std::max(peak, (status_kb("VmHWM") - before) / 1024);
    if (f.reports.size() != 1 ||
        (qgetenv("SYNC_BENCH_ONLY") != "local" && f.reports[0].local.size() != static_cast<std::size_t>(g_changed)))
        fail(state, "the step did not change what it should");
    requests = f.fake.requests();
    g_step_digest = written_digest(f);
    return seconds;
}

// The same work by hand in a fresh fixture: the read, the updates and the step's requests.
double run_by_hand(benchmark::State& state, const std::vector<SyncFake::Request>& requests) {
    SyncRunFixture f(3);
    fill(f);
    const QUrl base(f.fake.base());
    // The values of every JSON body, as the step holds them before it writes the text.
    std::vector<std::optional<nlohmann::json>> bodies;
    for (const SyncFake::Request& r : requests) {
        nlohmann::json tree = nlohmann::json::parse(r.body, nullptr, false);
        bodies.push_back(r.content_type.find("json") != std::string::npos && !tree.is_discarded()
                             ? std::optional<nlohmann::json>(std::move(tree))
                             : std::nullopt);
    }
    bench::BareDatabase bare(f.db().path().toStdString());
    QElapsedTimer t;
    t.start();
    const double cpu0 = cpu_seconds();
    // Every field of every partner read, as the step compares them.
    std::size_t seen = 0;
    bare.fetch(
        "SELECT SIFRA, SYNC_HASH, SYNC_HASH_DATE,NAZIV, NAZIV2, NASLOV, POSTA, DAVCNA, IDENT, ZIRO_RACUN, "
        "DAVCNI_ZAVEZANEC, DRZAVA, MATICNA, SEKTOR FROM PARTNER",
        {}, [&](const bench::BareRow& r) {
            for (int i = 0; i < r.columns(); ++i) seen += r.is_null(i) ? 0 : r.bytes(i).size();
        });
    if (seen == 0) fail(state, "the bare read saw no partner");
    // The step's own statement with the values it writes from the cloud's records.
    const std::string update =
        "UPDATE PARTNER SET NAZIV = ?, NAZIV2 = ?, NASLOV = ?, POSTA = ?, MATICNA = ?, DAVCNA = ?, IDENT = ?, "
        "ZIRO_RACUN = ?, DAVCNI_ZAVEZANEC = ?, DRZAVA = ? WHERE SIFRA = ?";
    // In the order the step writes them: its data answer's, which the fake gives by code text.
    std::vector<int> codes;
    for (int code = 1; code <= g_changed; ++code) codes.push_back(code);
    std::sort(codes.begin(), codes.end(), [](int a, int b) { return std::to_string(a) < std::to_string(b); });
    for (const int code : codes)
        bare.execute(update, {"Oblak " + std::to_string(code), "", "Cesta " + std::to_string(code), "1000 Ljubljana",
                              "", "", "", "", "0", "705", std::to_string(code)});
    // A bare libcurl transfer a request, as the step's client makes them: a handle and a
    // connection of its own, the fake's certificate checked, no "Expect: 100-continue".
    const std::string origin = "https://" + base.host().toStdString() + ':' + std::to_string(base.port());
    const std::string ca = f.fake.ca_file().toStdString();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const SyncFake::Request& r = requests[i];
        std::string body = r.body;
        if (bodies[i]) {
            const nlohmann::json built = *bodies[i];
            body = built.dump();
        }
        std::string answer;
        long status = 0;
        CURL* h = curl_easy_init();
        curl_slist* headers = curl_slist_append(nullptr, ("Content-Type: " + r.content_type).c_str());
        headers = curl_slist_append(headers, "Expect:");
        const std::string url = origin + r.path;
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* out) {
            static_cast<std::string*>(out)->append(data, size * n);
            return size * n;
        });
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
        const CURLcode done = curl_easy_perform(h);
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(h);
        if (done != CURLE_OK || status != 200) {
            fail(state, "a request by hand failed");
            break;
        }
        const nlohmann::json read = nlohmann::json::parse(answer, nullptr, false);
        benchmark::DoNotOptimize(read);
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    g_cpu = cpu_seconds() - cpu0;
    if (f.number(QStringLiteral("SELECT COUNT(*) FROM PARTNER WHERE NAZIV STARTING WITH 'Oblak '")) != g_changed ||
        written_digest(f) != g_step_digest || f.fake.calls("PartnerSync/mergePartnerData") == 0)
        fail(state, "the work by hand did not do what the step did");
    return seconds;
}

void PartnerStep(benchmark::State& state) {
    const int rounds = qEnvironmentVariableIntValue("SYNC_BENCH_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("SYNC_BENCH_ROUNDS") : 3;
    g_partners = std::max(1, kAllPartners / static_cast<int>(state.range(0)));
    g_changed = std::max(1, kAllChanged / static_cast<int>(state.range(0)));
    std::vector<double> ratios, cpu_ratios;
    double best_step = 1e30, best_hand = 1e30;
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The requests by hand are the step's, recorded by a first round that is not
        // counted: what the process does only once (the TLS and HTTP libraries set up,
        // expressions compiled) falls on neither side.
        std::vector<SyncFake::Request> requests;
        {
            // Its peak counts: the first step's heap is not yet the allocator's to reuse.
            const double step = run_step(state, requests, peak);
            const double hand = run_by_hand(state, requests);
            std::printf("warm-up: step %.2f s  by hand %.2f s  (not counted)\n", step, hand);
        }
        for (int round = 0; round < rounds; ++round) {
            double step = 0, hand = 0, step_cpu = 0, hand_cpu = 0;
            if (round % 2 == 0 || requests.empty()) {
                step = run_step(state, requests, peak);
                step_cpu = g_cpu;
                hand = run_by_hand(state, requests);
                hand_cpu = g_cpu;
            } else {
                hand = run_by_hand(state, requests);
                hand_cpu = g_cpu;
                step = run_step(state, requests, peak);
                step_cpu = g_cpu;
            }
            best_step = std::min(best_step, step);
            best_hand = std::min(best_hand, hand);
            ratios.push_back(step / hand);
            cpu_ratios.push_back(step_cpu / std::max(hand_cpu, 1e-6));
            std::printf("round %d: step %.2f s  by hand %.2f s  ratio %.3f  (processor %.2f s, %.2f s, ratio %.3f; "
                        "%zu requests)\n",
                        round, step, hand, step / hand, step_cpu, hand_cpu, cpu_ratios.back(), requests.size());
        }
        state.ResumeTiming();
    }
    if (ratios.empty()) return;
    step_growth().add(g_partners, ratios);
    std::sort(ratios.begin(), ratios.end());
    std::sort(cpu_ratios.begin(), cpu_ratios.end());
    const double median = ::bench::spread_of(ratios).median;
    g_median = std::max(g_median, median);
    std::printf(
        "%d partners, ratio step / by hand: clock %.3f / %.3f / %.3f, processor %.3f / %.3f / %.3f (min / "
        "median / max)\n",
        g_partners, ratios.front(), median, ratios.back(), cpu_ratios.front(), cpu_ratios[cpu_ratios.size() / 2],
        cpu_ratios.back());
    state.counters["step_s"] = best_step;
    state.counters["by_hand_s"] = best_hand;
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_median"] = median;
    state.counters["ratio_max"] = ratios.back();
    state.counters["cpu_ratio_median"] = cpu_ratios[cpu_ratios.size() / 2];
    state.counters["peak_mib"] = static_cast<double>(peak);
}

// A quarter, half and all of the partners (and of the changed ones).
BENCHMARK(PartnerStep)->Unit(benchmark::kSecond)->Iterations(1)->Arg(4)->Arg(2)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!step_growth().sizes().empty()) step_growth().print(stdout);
    if (g_failed) {
        std::fprintf(stderr, "partner step: a side did not do its work\n");
        return 1;
    }
    return bench::hold_goal(
               stdout, {"the partner step", "the same work by hand (bare Firebird client, bare libcurl)", k_goal, {}},
               g_median)
               ? 0
               : 1;
}
