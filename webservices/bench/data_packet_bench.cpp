// PrenesiDataSet of 200,000 rows against fetching the same rows through the core query
// alone (odpri_q and every row fetched), on one embedded dialect-1 database. The two take
// turns; each answer is checked (the packet read back with its row count). Reported: the
// median times and their ratio, and the resident memory each side added at its peak
// (the process's peak mark is reset before each run) divided by the packet's size, and
// the share of the engine itself (the same rows fetched and let go at once).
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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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

// Gives freed memory back and resets the peak mark, so that the next peak is the run's own.
long start_measure() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return status_kb("VmRSS");
}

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

    double engine = 0;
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
        long before = start_measure();
        base.open();
        Dropping d;
        d.set_rowset_size(2000);
        d.set_connection(&base);
        d.set_sql(kSelect);
        d.open();
        const long long n = d.drain();
        d.close();
        base.close();
        engine = double(status_kb("VmHWM") - before) * 1024;
        if (n != rows) fail(QStringLiteral("the engine gave %1 rows").arg(n));
    }
    std::vector<double> t_query, t_packet;
    double mem_query = 0, mem_packet = 0;
    qsizetype packet_size = 0;
    for (int round = 0; round < rounds; ++round) {
        {
            long before = start_measure();
            const auto t0 = Clock::now();
            // The core query alone, on a connection opened for the call as the module does.
            base.open();
            std::unique_ptr<zeter::db::Query> q;
            if (!zeter::odpri_q(kSelect, q, QStringLiteral("BENCH_Q"))) fail("odpri_q failed");
            const int n = q->record_count();
            q.reset();
            base.close();
            t_query.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
            mem_query = std::max(mem_query, double(status_kb("VmHWM") - before) * 1024);
            if (n != rows) fail(QStringLiteral("query gave %1 rows").arg(n));
        }
        {
            QByteArray packet;
            QString rez;
            long before = start_measure();
            const auto t0 = Clock::now();
            zeter::webservices::TDM_Data dm(s);
            dm.PrenesiDataSet(path, enc("SYSDBA"), enc("x"), enc(kSelect), packet, rez, kSession, false, false);
            t_packet.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
            mem_packet = std::max(mem_packet, double(status_kb("VmHWM") - before) * 1024);
            if (rez != u"OK") fail(rez);
            packet_size = packet.size();
            zeter::webservices::DataPacket p;
            QString error;
            if (!zeter::webservices::read_packet(packet, p, error)) fail(error);
            if (int(p.rows.size()) != rows) fail(QStringLiteral("packet holds %1 rows").arg(p.rows.size()));
        }
    }
    const double q = median(t_query), p = median(t_packet);
    std::printf("rows %d, rounds %d, packet %.1f MB\n", rows, rounds, packet_size / 1048576.0);
    std::printf("time:   query alone %.3f s  PrenesiDataSet %.3f s  ratio %.2f (limit 2)\n", q, p, p / q);
    std::printf("memory: query alone %.2fx packet  PrenesiDataSet %.2fx packet (limit 3)\n", mem_query / packet_size,
                mem_packet / packet_size);
    std::printf("        of which the engine's own (rows fetched and let go): %.2fx packet\n", engine / packet_size);
    return p / q <= 2.0 && mem_packet / packet_size < 3.0 ? 0 : 1;
}
