// PrenesiDataSet of 200,000 rows against fetching the same rows through the core query
// alone (odpri_q and every row fetched), on one embedded dialect-1 database. The two take
// turns, each first in every other round; each answer is checked after its clock stopped
// (the packet read back with its row count). Reported: each round's times and ratio, the
// min / median / max of the ratio (goal: median at most 2), and the memory each side
// holds at its peak divided by the packet's size (goal: under 3), and the share of the
// engine itself (the same rows fetched and let go at once). Exits 1 when a goal is
// missed. Memory is measured twice:
// - heap: the most bytes the process holds in malloc'd blocks at any moment of the run,
//   over what it held at its start (every allocation is counted by its usable size
//   through the malloc wrappers below; a realloc that copies a block to a new place
//   counts the old and the new block together, as the copy holds both, while one that
//   remaps a block mapped on its own does not). The largest over the rounds is the
//   figure that the limit applies to. Memory the engine maps for itself is not in it.
// - resident: the process's peak resident set (VmHWM, reset before each run, over a
//   malloc_trim'd start), largest over the rounds; it also holds the engine's own pages
//   and the heap's fragmentation, and moves from build to build: shown, not judged.
// Run by hand: build/webservices/webservices_packet_bench [rows] [rounds]
#include "webservices/datamodule/data_packet.h"
#include "webservices/datamodule/dm_data.h"

#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// Heap accounting: glibc lets a program replace malloc and its kin; these count each
// block's usable size and hand the work to glibc's own allocator.
extern "C" {
void* __libc_malloc(std::size_t n);
void __libc_free(void* p);
void* __libc_calloc(std::size_t count, std::size_t n);
void* __libc_realloc(void* p, std::size_t n);
void* __libc_memalign(std::size_t align, std::size_t n);
void* __libc_valloc(std::size_t n);
void* __libc_pvalloc(std::size_t n);
}

namespace {

std::atomic<long long> heap_live{0};
std::atomic<long long> heap_peak{0};

void heap_grew(long long n) {
    const long long now = heap_live.fetch_add(n, std::memory_order_relaxed) + n;
    long long peak = heap_peak.load(std::memory_order_relaxed);
    while (now > peak && !heap_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void* counted(void* p) {
    if (p) heap_grew(static_cast<long long>(malloc_usable_size(p)));
    return p;
}

void uncount(void* p) {
    if (p) heap_live.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
}

// glibc marks a block mapped on its own (which realloc moves by remapping, not copying)
// in bit 1 of the size word before it.
bool is_mapped(void* p) { return (static_cast<const std::size_t*>(p)[-1] & 2) != 0; }

}  // namespace

extern "C" {

void* malloc(std::size_t n) { return counted(__libc_malloc(n)); }

void free(void* p) {
    uncount(p);
    __libc_free(p);
}

void* calloc(std::size_t count, std::size_t n) { return counted(__libc_calloc(count, n)); }

void* realloc(void* p, std::size_t n) {
    if (!p) return malloc(n);
    const auto old = static_cast<long long>(malloc_usable_size(p));
    const bool mapped = is_mapped(p);
    void* q = __libc_realloc(p, n);
    if (!q) {
        if (n == 0) heap_live.fetch_sub(old, std::memory_order_relaxed);  // freed
        return q;
    }
    const auto now = static_cast<long long>(malloc_usable_size(q));
    if (q != p && !mapped) {
        heap_grew(now);  // the copy holds both blocks
        heap_live.fetch_sub(old, std::memory_order_relaxed);
    } else {
        heap_grew(now - old);
    }
    return q;
}

void* reallocarray(void* p, std::size_t count, std::size_t n) {
    std::size_t total = 0;
    if (__builtin_mul_overflow(count, n, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(p, total);
}

void* memalign(std::size_t align, std::size_t n) { return counted(__libc_memalign(align, n)); }

void* aligned_alloc(std::size_t align, std::size_t n) { return memalign(align, n); }

int posix_memalign(void** out, std::size_t align, std::size_t n) {
    if (align < sizeof(void*) || (align & (align - 1)) != 0) return EINVAL;
    void* p = memalign(align, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

void* valloc(std::size_t n) { return counted(__libc_valloc(n)); }

void* pvalloc(std::size_t n) { return counted(__libc_pvalloc(n)); }

}  // extern "C"

namespace {

using Clock = std::chrono::steady_clock;
const QString kSession = QStringLiteral("{B3A1C2D4-0000-4000-8000-BE0C0000BE0C}");
constexpr std::uint16_t kKey = 1234;
const QString kSelect = QStringLiteral("SELECT ID, SIFRA, NAZIV, ZNESEK, DATUM FROM T ORDER BY ID");

long status_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return 0;
}

// One run's peaks over its start: the heap's and the resident set's, in bytes.
struct Measure {
    long long heap_start;
    long resident_start;
    // Gives freed memory back and resets both peak marks, so that the next peaks are the run's own.
    Measure() {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        resident_start = status_kb("VmRSS");
        heap_start = heap_live.load();
        heap_peak.store(heap_start);
    }
    double heap() const { return double(heap_peak.load() - heap_start); }
    double resident() const { return double(status_kb("VmHWM") - resident_start) * 1024; }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

[[noreturn]] void fail(const QString& what) {
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    QTemporaryDir dir;
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
        QDir().mkpath(dir.path() + "/lock");
        qputenv("FIREBIRD_LOCK", (dir.path() + "/lock").toLocal8Bit());
    }
    const QString path = dir.path() + "/bench.fdb";
    {
        zeter::db::Connection c("BENCH");
        c.definition().driver_name = "FB";
        c.definition().set_param("DATABASE", path);
        c.definition().set_param("SQLDialect", "1");
        c.definition().set_param("CharacterSet", "WIN1250");
        c.definition().set_param("OpenMode", "Create");
        c.open();
        zeter::execute_sql("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, SIFRA VARCHAR(10), NAZIV VARCHAR(60), "
                           "ZNESEK NUMERIC(15,2), DATUM DATE)",
                           false, "BENCH");
        zeter::execute_sql_keep_semicolon(
            QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                           "INSERT INTO T VALUES (:I, 'S' || :I, 'Naziv partnerja številka ' || :I, :I * 1.25, "
                           "CAST('2024-01-01' AS DATE) + MOD(:I, 365)); I = I + 1; END END")
                .arg(rows),
            false, "BENCH");
        c.close();
    }

    zeter::webservices::ServiceSettings s;
    s.data_session_id = kSession;
    s.text_key = kKey;
    s.company_folders = {dir.path()};
    auto enc = [](const QString& t) { return zeter::webservices::encode_service_text(t, kKey); };

    zeter::db::Connection base("BENCH_Q");
    base.definition().driver_name = "FB";
    base.definition().set_param("DATABASE", path);
    base.definition().set_param("USER_NAME", "SYSDBA");
    base.definition().set_param("SQLDialect", "1");
    base.definition().set_param("CharacterSet", "WIN1250");

    Measure engine_run;
    double engine_heap = 0, engine_resident = 0;
    {
        // The engine's own share: the same rows fetched and let go rowset by rowset.
        struct Dropping : zeter::db::Query {
            long long drain() {
                long long n = 0;
                do {
                    n += static_cast<long long>(rows().size());
                    mutable_rows().clear();
                    reset_cursor();
                } while (fetch_next_rows());
                return n;
            }
        };
        engine_run = Measure();
        base.open();
        Dropping d;
        d.set_rowset_size(2000);
        d.set_connection(&base);
        d.set_sql(kSelect);
        d.open();
        const long long n = d.drain();
        d.close();
        base.close();
        engine_heap = engine_run.heap();
        engine_resident = engine_run.resident();
        if (n != rows) fail(QStringLiteral("the engine gave %1 rows").arg(n));
    }
    std::vector<double> t_query, t_packet, ratios;
    std::vector<double> heap_query, heap_packet, resident_query, resident_packet;
    qsizetype packet_size = 0;
    // The core query alone, on a connection opened for the call as the module does.
    auto run_query = [&] {
        const Measure m;
        const auto t0 = Clock::now();
        base.open();
        std::unique_ptr<zeter::db::Query> q;
        if (!zeter::odpri_q(kSelect, q, QStringLiteral("BENCH_Q"))) fail("odpri_q failed");
        const int n = q->record_count();
        q.reset();
        base.close();
        t_query.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        heap_query.push_back(m.heap());
        resident_query.push_back(m.resident());
        if (n != rows) fail(QStringLiteral("query gave %1 rows").arg(n));
    };
    // The packet, read back and its rows counted after the clock stopped.
    auto run_packet = [&] {
        QByteArray packet;
        QString rez;
        const Measure m;
        const auto t0 = Clock::now();
        {
            zeter::webservices::TDM_Data dm(s);
            dm.PrenesiDataSet(path, enc("SYSDBA"), enc("x"), enc(kSelect), packet, rez, kSession, false, false);
        }
        t_packet.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        heap_packet.push_back(m.heap());
        resident_packet.push_back(m.resident());
        if (rez != u"OK") fail(rez);
        packet_size = packet.size();
        zeter::webservices::DataPacket p;
        QString error;
        if (!zeter::webservices::read_packet(packet, p, error)) fail(error);
        if (int(p.rows.size()) != rows) fail(QStringLiteral("packet holds %1 rows").arg(p.rows.size()));
    };
    for (int round = 0; round < rounds; ++round) {
        // Each side goes first in every other round.
        if (round % 2 == 0) {
            run_query();
            run_packet();
        } else {
            run_packet();
            run_query();
        }
        ratios.push_back(t_packet.back() / t_query.back());
        std::printf("round %d: query alone %.3f s  PrenesiDataSet %.3f s  ratio %.3f\n", round + 1, t_query.back(),
                    t_packet.back(), ratios.back());
        std::fflush(stdout);
    }
    const double q = median(t_query), p = median(t_packet), r = median(ratios);
    const auto [r_lo, r_hi] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("rows %d, rounds %d, packet %.1f MB\n", rows, rounds, packet_size / 1048576.0);
    std::printf("time:   query alone %.3f s  PrenesiDataSet %.3f s (medians)  ratio %.3f / %.3f / %.3f "
                "(min / median / max; goal: median at most 2)\n",
                q, p, *r_lo, r, *r_hi);
    const auto share = [&](const std::vector<double>& v) {
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        return std::pair{*lo / double(packet_size), *hi / double(packet_size)};
    };
    const auto [hq_lo, hq] = share(heap_query);
    const auto [hp_lo, hp] = share(heap_packet);
    const auto [rq_lo, rq] = share(resident_query);
    const auto [rp_lo, rp] = share(resident_packet);
    std::printf("heap:     query alone %.2fx packet  PrenesiDataSet %.2fx packet (limit 3)  rounds %.2f-%.2f / %.2f-%.2f\n",
                hq, hp, hq_lo, hq, hp_lo, hp);
    std::printf("          of which the engine's own (rows fetched and let go): %.2fx packet\n",
                engine_heap / double(packet_size));
    std::printf("resident: query alone %.2fx packet  PrenesiDataSet %.2fx packet (not judged)  rounds %.2f-%.2f / %.2f-%.2f\n",
                rq, rp, rq_lo, rq, rp_lo, rp);
    std::printf("          of which the engine's own (rows fetched and let go): %.2fx packet\n",
                engine_resident / double(packet_size));
    if (r > 2.0) std::fprintf(stderr, "goal missed: the median ratio is above 2\n");
    if (hp >= 3.0) std::fprintf(stderr, "goal missed: PrenesiDataSet's heap peak is 3x the packet or more\n");
    return r <= 2.0 && hp < 3.0 ? 0 : 1;
}
