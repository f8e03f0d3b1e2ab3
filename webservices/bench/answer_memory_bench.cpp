// The memory a cloud answer takes while it is read into records, per body size: a
// partner list of the REST interface, a packed partner info list of the synchronisation
// service (read as it inflates, as the sync client reads it), and the hostile bodies that are refused (a list of empty
// records, a packed list that inflates about a thousand times). The counter
// peak_per_body is the resident memory at the read's peak divided by the body size, the
// body itself counted once (goal: at most 4; a hostile body must be refused, under 2);
// for a packed list the size divided by is the text it inflates to. Each list is also held
// against its bare reference, a nlohmann-json parse of the same text into a tree (goal: the
// read's peak per body at most the parse's, counter bare_parse_peak_per_body). The program exits
// with 1 when a read misses its goal. The end of the run prints how the peak per body of
// the two lists grows over their three sizes.

#include "webservices/bench/peak_memory.h"
#include "webservices/cloud/cloud_records.h"
#include "webservices/sync/sync_packing.h"
#include "webservices/sync/sync_records.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QByteArray>

#include <algorithm>
#include <cstdio>

namespace {

using zeter::bench::reset_peak;
using zeter::bench::status_kb;
using namespace zeter::cloud;

QByteArray partner_list(qsizetype target) {
    QByteArray out = "[";
    for (int i = 1; out.size() < target; ++i) {
        if (i > 1) out += ',';
        TEMAPIPartner p;
        p.sifra = i;
        p.naziv = QStringLiteral("Partner %1 d.o.o.").arg(i);
        p.naslov = QStringLiteral("Cesta %1").arg(i);
        p.posta = QStringLiteral("1000 Ljubljana");
        p.davcna = QString::number(10000000 + i);
        p.ident = "SI" + p.davcna;
        out += to_json(p);
    }
    return out + "]";
}

QByteArray partner_info_list(qsizetype target) {
    QByteArray out = "[";
    for (int i = 1; out.size() < target; ++i) {
        if (i > 1) out += ',';
        out += R"({"Sifra":)" + QByteArray::number(i) + R"(,"Davcna":")" + QByteArray::number(10000000 + i) +
               R"(","Hash":"-)" + QByteArray::number(4611686018427387904LL + i) +
               R"(","HashDate":"2024-05-06T07:08:09.010Z"})";
    }
    return out + "]";
}

QByteArray empty_records(qsizetype target) {
    QByteArray out;
    out.reserve(target + 2);
    out += "[{}";
    while (out.size() < target) out += ",{}";
    return out + "]";
}

// Runs the read once per iteration on a fresh copy of the body and gives the largest peak.
// counted_bytes: the size the peak is divided by; resident: whether those bytes were in
// memory before the read (the body), or come into being in it (an inflated list).
template <class Read>
double measure(benchmark::State& state, const QByteArray& body, qsizetype counted_bytes, bool resident, Read read) {
    double ratio = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QByteArray copy(body.constData(), body.size());
        reset_peak();
        const long before = status_kb("VmRSS");
        state.ResumeTiming();
        read(std::move(copy));
        state.PauseTiming();
        const long peak = status_kb("VmHWM");
        ratio = std::max(ratio, double(peak - before) * 1024.0 / double(counted_bytes) + (resident ? 1.0 : 0.0));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * body.size());
    state.counters["peak_per_body"] = ratio;
    state.counters["body_MB"] = double(counted_bytes) / double(1 << 20);
    return ratio;
}

// The reference: the peak of a bare nlohmann-json parse of the same text into its tree
// (what a reader that keeps the values must at least hold), per counted byte, the text
// itself counted once.
double bare_parse_peak(const QByteArray& text) {
    QByteArray copy(text.constData(), text.size());
    reset_peak();
    const long before = status_kb("VmRSS");
    {
        const nlohmann::json tree = nlohmann::json::parse(copy.constBegin(), copy.constEnd());
        benchmark::DoNotOptimize(tree);
    }
    const long peak = status_kb("VmHWM");
    return double(peak - before) * 1024.0 / double(text.size()) + 1.0;
}

// A list's read against the bare parse of its text: its peak at most the parse's.
void hold_to_parse(benchmark::State& state, const char* read, double peak, const QByteArray& text) {
    const double bare = bare_parse_peak(text);
    state.counters["bare_parse_peak_per_body"] = bare;
    std::printf("goal: %s's peak per body at most a bare nlohmann-json parse's of the same text (%.2f); figure %.2f\n",
                read, bare, peak);
    if (peak > bare) zeter::bench::miss(read, "the peak is above the bare parse's");
}

void PartnerList(benchmark::State& state) {
    const QByteArray body = partner_list(state.range(0) << 20);
    const double peak = measure(state, body, body.size(), true, [](QByteArray text) {
        std::vector<TEMAPIPartner> partners;
        from_json(std::move(text), partners);
        benchmark::DoNotOptimize(partners);
    });
    zeter::bench::check_peak_per_body("PartnerList", peak);
    hold_to_parse(state, "PartnerList", peak, body);
    zeter::bench::add_peak("PartnerList", state.range(0), peak);
}

void PackedPartnerInfo(benchmark::State& state) {
    const QByteArray list = partner_info_list(state.range(0) << 20);
    const QByteArray packed = pack_list_text(QString::fromUtf8(list)).toLatin1();
    const double peak = measure(state, packed, list.size(), false, [](QByteArray text) {
        auto info = sync_list_from_packed<TPartnerSyncInfo>(std::exchange(text, QByteArray()));
        benchmark::DoNotOptimize(info);
    });
    zeter::bench::check_peak_per_body("PackedPartnerInfo", peak);
    hold_to_parse(state, "PackedPartnerInfo", peak, list);
    zeter::bench::add_peak("PackedPartnerInfo", state.range(0), peak);
}

// Refused: the peak is what was read before the refusal, which every read must meet.
void RefusedEmptyRecords(benchmark::State& state) {
    const QByteArray body = empty_records(state.range(0) << 20);
    bool refused = true;
    const double peak = measure(state, body, body.size(), true, [&refused](QByteArray text) {
        std::vector<TEMAPIPartner> partners;
        try {
            from_json(std::move(text), partners);
            refused = false;
        } catch (const CloudRecordError&) {
        }
    });
    zeter::bench::check_refused("RefusedEmptyRecords", refused, peak);
}

void RefusedInflatingList(benchmark::State& state) {
    const QByteArray list = empty_records(state.range(0) << 20);
    const QByteArray packed = pack_list_text(QString::fromLatin1(list)).toLatin1();
    state.counters["inflates"] = double(list.size()) / double(packed.size());
    bool refused = true;
    const double peak = measure(state, packed, list.size(), false, [&refused](QByteArray text) {
        try {
            benchmark::DoNotOptimize(sync_list_from_packed<TPartnerSyncInfo>(std::exchange(text, QByteArray())));
            refused = false;
        } catch (const CloudRecordError&) {
        }
    });
    zeter::bench::check_refused("RefusedInflatingList", refused, peak);
}

BENCHMARK(PartnerList)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(PackedPartnerInfo)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RefusedEmptyRecords)->Arg(4)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RefusedInflatingList)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
