// PrenesiDataSet into a data packet against fetching the same rows through the bare
// Firebird client (attached for the call as the module attaches, every row fetched and
// let go), on one embedded dialect-1 database, at a quarter, half and all of the rows
// asked for (200,000 by default). The two take turns, each first in every other round;
// each answer is checked after its clock stopped (the packet read back, its rows and
// their ids, codes, names and amounts equal to what the bare fetch saw). Reported: how
// the ratio grows over the sizes (goal: median at most 2 at every size; by processor time
// beside it), and the memory
// each side holds at its peak divided by the packet's size (goal: under 3 at every
// size); the bare fetch keeps no rows, so its figure is the engine's own share. Exits 1
// when a goal is missed. Memory is measured twice:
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

#include "benchsupport/firebird/bare_database.h"
#include "benchsupport/process_time.h"
#include "benchsupport/ratio_growth.h"
#include "core/db/connection.h"
#include "core/sql/executor.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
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

[[noreturn]] void fail(const QString& what) {
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(1);
}

// What a side saw: its rows, the sum of their ids, of their codes' and names' lengths and
// of their amounts in cents.
struct Seen {
    long long rows = 0;
    long long ids = 0;
    long long text = 0;
    long long cents = 0;
    bool operator==(const Seen&) const = default;
};

void add_rows(const QString& path, int from, int to) {
    zeter::db::Connection c("BENCH");
    c.definition().driver_name = "FB";
    c.definition().set_param("DATABASE", path);
    c.definition().set_param("SQLDialect", "1");
    c.definition().set_param("CharacterSet", "WIN1250");
    c.definition().set_param("OpenMode", from == 0 ? "Create" : "");
    c.open();
    if (from == 0)
        zeter::execute_sql(
            "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, SIFRA VARCHAR(10), NAZIV VARCHAR(60), "
            "ZNESEK NUMERIC(15,2), DATUM DATE)",
            false, "BENCH");
    zeter::execute_sql_keep_semicolon(
        QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = %1; BEGIN WHILE (I < %2) DO BEGIN "
                       "INSERT INTO T VALUES (:I, 'S' || :I, 'Naziv partnerja številka ' || :I, :I * 1.25, "
                       "CAST('2024-01-01' AS DATE) + MOD(:I, 365)); I = I + 1; END END")
            .arg(from)
            .arg(to),
        false, "BENCH");
    c.close();
}

// One size's figures.
struct SizeRun {
    std::vector<double> t_bare, t_packet, ratios, cpu_bare, cpu_packet, cpu_ratios;
    std::vector<double> heap_bare, heap_packet, resident_bare, resident_packet;
    qsizetype packet_size = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int largest = argc > 1 ? std::max(8, std::atoi(argv[1])) : 200000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    QTemporaryDir dir;
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
        QDir().mkpath(dir.path() + "/lock");
        qputenv("FIREBIRD_LOCK", (dir.path() + "/lock").toLocal8Bit());
    }
    const QString path = dir.path() + "/bench.fdb";

    zeter::webservices::ServiceSettings s;
    s.data_session_id = kSession;
    s.text_key = kKey;
    s.company_folders = {dir.path()};
    auto enc = [](const QString& t) { return zeter::webservices::encode_service_text(t, kKey); };
    bench::BareDatabase::Options dialect1;
    dialect1.dialect = 1;
    const std::string bare_path = path.toStdString(), bare_select = kSelect.toStdString();

    bench::RatioGrowth growth("PrenesiDataSet / bare fetch", "rows");
    bench::RatioGrowth cpu_growth("PrenesiDataSet / bare fetch, processor time", "rows");
    double worst_heap = 0;
    int made = 0;
    for (const int rows : {largest / 4, largest / 2, largest}) {
        add_rows(path, made, rows);
        made = rows;
        SizeRun run;
        Seen by_bare, by_packet;
        // The bare client alone, attached for the call as the module attaches.
        auto run_bare = [&] {
            by_bare = {};
            const Measure m;
            const auto t0 = Clock::now();
            const double c0 = bench::process_seconds();
            {
                bench::BareDatabase bare(bare_path, dialect1);
                by_bare.rows = bare.fetch(bare_select, {}, [&](const bench::BareRow& r) {
                    by_bare.ids += r.integer(0);
                    by_bare.text += static_cast<long long>(r.text(1).size() + r.text(2).size());
                    by_bare.cents += std::llround(r.real(3) * 100);
                });
            }
            run.t_bare.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
            run.cpu_bare.push_back(bench::process_seconds() - c0);
            run.heap_bare.push_back(m.heap());
            run.resident_bare.push_back(m.resident());
        };
        // The packet, read back and its rows summed after the clock stopped.
        auto run_packet = [&] {
            QByteArray packet;
            QString rez;
            const Measure m;
            const auto t0 = Clock::now();
            const double c0 = bench::process_seconds();
            {
                zeter::webservices::TDM_Data dm(s);
                dm.PrenesiDataSet(path, enc("SYSDBA"), enc("x"), enc(kSelect), packet, rez, kSession, false, false);
            }
            run.t_packet.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
            run.cpu_packet.push_back(bench::process_seconds() - c0);
            run.heap_packet.push_back(m.heap());
            run.resident_packet.push_back(m.resident());
            if (rez != u"OK") fail(rez);
            run.packet_size = packet.size();
            zeter::webservices::DataPacket p;
            QString error;
            if (!zeter::webservices::read_packet(packet, p, error)) fail(error);
            by_packet = {};
            by_packet.rows = static_cast<long long>(p.rows.size());
            for (const zeter::db::Row& row : p.rows) {
                by_packet.ids += row[0].toLongLong();
                by_packet.text += row[1].toString().size() + row[2].toString().size();
                by_packet.cents += std::llround(row[3].toDouble() * 100);
            }
        };
        for (int round = 0; round < rounds; ++round) {
            // Each side goes first in every other round.
            if (round % 2 == 0) {
                run_bare();
                run_packet();
            } else {
                run_packet();
                run_bare();
            }
            if (by_bare.rows != rows || !(by_bare == by_packet))
                fail(QStringLiteral("%1 rows: the packet holds %2 rows, the bare fetch saw %3, or their values differ")
                         .arg(rows)
                         .arg(by_packet.rows)
                         .arg(by_bare.rows));
            run.ratios.push_back(run.t_packet.back() / run.t_bare.back());
            run.cpu_ratios.push_back(run.cpu_packet.back() / std::max(run.cpu_bare.back(), 1e-6));
        }
        growth.add(rows, run.ratios);
        cpu_growth.add(rows, run.cpu_ratios);
        const double size = double(run.packet_size);
        const auto most = [&](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()) / size; };
        worst_heap = std::max(worst_heap, most(run.heap_packet));
        std::printf(
            "%d rows, packet %.1f MB: bare fetch %.3f s  PrenesiDataSet %.3f s (medians); heap per packet: "
            "bare %.2fx  PrenesiDataSet %.2fx (limit 3); resident: bare %.2fx  PrenesiDataSet %.2fx (not "
            "judged)\n",
            rows, size / 1048576.0, bench::spread_of(run.t_bare).median, bench::spread_of(run.t_packet).median,
            most(run.heap_bare), most(run.heap_packet), most(run.resident_bare), most(run.resident_packet));
        std::fflush(stdout);
    }
    std::printf("rounds %d each\n", rounds);
    growth.print(stdout);
    cpu_growth.print(stdout);
    const double r = growth.worst_median();
    if (r > 2.0) std::fprintf(stderr, "goal missed: a median ratio is above 2\n");
    if (worst_heap >= 3.0) std::fprintf(stderr, "goal missed: PrenesiDataSet's heap peak is 3x the packet or more\n");
    return r <= 2.0 && worst_heap < 3.0 ? 0 : 1;
}
