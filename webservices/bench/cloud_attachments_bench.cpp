// A 50 MB attachment answer (pages as Base64) read into the attachment records, next to a
// bare nlohmann-json parse of the same bytes. ReadAgainstParse runs the two in turns in
// one run (the side that goes first changing every round; each side's records counted
// after its clock) and gives the min, median and max of the rounds' ratios (read /
// parse); the counter peak_per_body is the resident
// memory the read added at its peak, divided by the body size (the peak mark of the
// process is reset before each read; goal: at most 4, else the program exits with 1).
// ReadAgainstParse runs at 12, 25 and 50 MiB, and the end of the run prints how its ratio
// grows over them.

#include "webservices/bench/peak_memory.h"

#include "benchsupport/ratio_growth.h"
#include "webservices/cloud/cloud_records.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

QByteArray make_answer(qsizetype target) {
    const qsizetype page = 1 << 20;
    QByteArray base64(page, 'A');
    for (qsizetype i = 0; i < page; ++i) base64[i] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[i % 64];
    QByteArray out = R"({"dokumenti":[)";
    int id = 0;
    while (out.size() < target) {
        if (id > 0) out += ',';
        ++id;
        out += R"({"idDok":)" + QByteArray::number(id) +
               R"(,"crtnaKoda":"X0000017","zaporedna":1,"datUra":"2024-03-05T13:04:05.000Z","razporejen":true,)"
               R"("revizija":1,"steviloStrani":1,"shranjen":true,"vezaMapa":"","sifraMapa":3,"uporabnik":"ANA",)"
               R"("postaja":"PC1","eHrambaId":0,"imePrograma":"EWYR","opomba":"","dokumentVsebina":[{"autoId":)" +
               QByteArray::number(id) + R"(,"idDok":)" + QByteArray::number(id) +
               R"(,"stran":1,"nazivDatoteke":"s1.tif","ocrTekst":"Račun 17","ocrPozicijeAsBase64":"","crtnaKoda":"",)"
               R"("izvornaDatoteka":"scan.tif","tipPriloge":1,"vsebinaAsBase64":")" +
               base64 + R"("}]})";
    }
    out += "]}";
    return out;
}

// The answer of `mib` MiB, made once.
const QByteArray& answer(int mib = 50) {
    static std::map<int, QByteArray> made;
    auto it = made.find(mib);
    if (it == made.end()) it = made.emplace(mib, make_answer(qsizetype(mib) << 20)).first;
    return it->second;
}

bench::RatioGrowth& read_growth() {
    static bench::RatioGrowth growth("attachment records read / nlohmann-json parse", "MiB");
    return growth;
}

using zeter::bench::check_peak_per_body;
using zeter::bench::reset_peak;
using zeter::bench::status_kb;

// The read of one fresh copy of the body (the client's response body, handed over): its
// seconds (the read alone: the copy before it and the records' release after it are not
// timed, as the parse's tree is let go after its clock) and its peak per body size.
double read_once(const QByteArray& body, std::size_t* records_read, double* seconds) {
    QByteArray copy(body.constData(), body.size());
    reset_peak();
    const long before = status_kb("VmRSS");
    zeter::cloud::TEMAPIPrilogeArray_2 records;
    const auto t0 = std::chrono::steady_clock::now();
    zeter::cloud::from_json(std::move(copy), records);
    benchmark::DoNotOptimize(records);
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    *records_read = records.dokumenti.size();
    // The body counts once: it was resident before the read began.
    return double(status_kb("VmHWM") - before) * 1024.0 / double(body.size()) + 1.0;
}

void ParseOnly(benchmark::State& state) {
    const QByteArray& body = answer();
    for (auto _ : state) {
        nlohmann::json j = nlohmann::json::parse(body.constBegin(), body.constEnd());
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}

void ReadRecords(benchmark::State& state) {
    const QByteArray& body = answer();
    double peak_ratio = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QByteArray copy(body.constData(), body.size());  // the client's response body, handed over
        reset_peak();
        const long before = status_kb("VmRSS");
        state.ResumeTiming();
        zeter::cloud::TEMAPIPrilogeArray_2 records;
        zeter::cloud::from_json(std::move(copy), records);
        benchmark::DoNotOptimize(records);
        state.PauseTiming();
        const long peak = status_kb("VmHWM");
        // The body counts once: it was resident before the read began.
        peak_ratio = std::max(peak_ratio, double(peak - before) * 1024.0 / double(body.size()) + 1.0);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * body.size());
    state.counters["peak_per_body"] = peak_ratio;
    check_peak_per_body("ReadRecords", peak_ratio);
}

// Both sides in turns, each on the same body: every round times one parse and one read,
// the first of them alternating, so that both meet the same machine.
void ReadAgainstParse(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    const QByteArray& body = answer(static_cast<int>(state.range(0)));
    std::size_t expected = 0;
    {
        const nlohmann::json j = nlohmann::json::parse(body.constBegin(), body.constEnd());
        expected = j.at("dokumenti").size();
    }
    std::vector<double> ratios;
    double peak_ratio = 0;
    for (auto _ : state) {
        for (int round = 0; round < 6; ++round) {
            double parse_s = 0, read_s = 0;
            std::size_t read_count = 0, parse_count = 0;
            for (int side = 0; side < 2; ++side) {
                const bool parse_now = (side == 0) == (round % 2 == 0);
                if (parse_now) {
                    const auto t0 = clock::now();
                    nlohmann::json j = nlohmann::json::parse(body.constBegin(), body.constEnd());
                    benchmark::DoNotOptimize(j);
                    parse_s = std::chrono::duration<double>(clock::now() - t0).count();
                    parse_count = j.at("dokumenti").size();
                } else {
                    peak_ratio = std::max(peak_ratio, read_once(body, &read_count, &read_s));
                }
            }
            if (read_count != expected || parse_count != expected) {
                zeter::bench::miss("ReadAgainstParse", "a side did not give every record");
                state.SkipWithError("a side did not give every record");
                return;
            }
            ratios.push_back(read_s / parse_s);
        }
    }
    read_growth().add(state.range(0), ratios);
    const bench::RatioSpread spread = bench::spread_of(ratios);
    state.counters["ratio_min"] = spread.min;
    state.counters["ratio_median"] = spread.median;
    state.counters["ratio_max"] = spread.max;
    state.counters["peak_per_body"] = peak_ratio;
    check_peak_per_body("ReadAgainstParse", peak_ratio);
}

BENCHMARK(ParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAgainstParse)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(12)->Arg(25)->Arg(50);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!read_growth().sizes().empty()) read_growth().print(stdout);
    zeter::bench::print_peak_growths();
    return zeter::bench::goal_missed() ? 1 : 0;
}
