// A 50 MB attachment answer (pages as Base64) read into the attachment records, next to a
// bare nlohmann-json parse of the same bytes. Compare the two times; the counter
// peak_per_body is the resident memory the read added at its peak, divided by the body
// size (the peak mark of the process is reset before each read).

#include "webservices/bench/peak_memory.h"
#include "webservices/cloud/cloud_records.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QByteArray>

#include <string>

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

const QByteArray& answer() {
    static const QByteArray a = make_answer(50 << 20);
    return a;
}

using zeter::bench::reset_peak;
using zeter::bench::status_kb;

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
}

BENCHMARK(ParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadRecords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
