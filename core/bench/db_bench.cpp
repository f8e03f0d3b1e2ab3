// Overhead of the database layer against the bare Firebird C API, measured in one run on
// the same embedded database: single-row inserts through execute_sql (a new statement
// each; the bare side prepares each, and also runs each at once, for comparison), the
// same parameterized INSERT through execute_sql_params (prepared once by the
// bare side), and a fetch through odpri_q of 100,000, 200,000 and 400,000 rows, with how
// its ratio grows over them. The fetch's reference is the client's fastest path, its
// object interface (IResultSet::fetchNext into one message buffer), which the layer
// fetches through as well; the old interface's fetch (isc_dsql_fetch into an XSQLDA) is
// timed beside it for comparison. The sides take turns in blocks and each is checked to
// have done its work (rows counted, checksums compared). The fetch has a goal (the
// median of its rounds' ratios at most 1.10 at every size): the program exits with 1
// when it misses it.
// Run by hand: build/core/core_db_bench [statements]
#include "benchsupport/ratio_growth.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The processor time of the whole process (the engine's threads included), in seconds.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A fetch's clock and processor times.
struct Times {
    double wall = 1e9, cpu = 1e9;
    void keep_better(const Times& t) {
        wall = std::min(wall, t.wall);
        cpu = std::min(cpu, t.cpu);
    }
};

struct Timer {
    Clock::time_point wall0 = Clock::now();
    double cpu0 = cpu_seconds();
    Times elapsed() const { return {seconds_since(wall0), cpu_seconds() - cpu0}; }
};

void die(const ISC_STATUS* status, const char* what) {
    if (status[0] == 1 && status[1]) {
        isc_print_status(status);
        std::fprintf(stderr, "%s failed\n", what);
        std::exit(1);
    }
}

// The same statements as execute_sql runs: a read-committed transaction per statement,
// prepared, executed, committed.
// With at_once, each statement runs through isc_dsql_execute_immediate instead, without a
// statement handle, as execute_sql runs a write that gives nothing back.
double raw_inserts(isc_db_handle db, int first, int count, bool nowait, bool at_once = false) {
    const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                        static_cast<char>(nowait ? isc_tpb_nowait : isc_tpb_wait)};
    ISC_STATUS_ARRAY st{};
    const auto t0 = Clock::now();
    for (int i = first; i < first + count; ++i) {
        const std::string sql = "INSERT INTO T (ID, NAZIV, ZNESEK) VALUES (" + std::to_string(i) + ", 'Naziv " +
                                std::to_string(i) + "', " + std::to_string(i % 1000) + ".25)";
        isc_tr_handle tr = 0;
        isc_start_transaction(st, &tr, 1, &db, static_cast<unsigned short>(sizeof tpb), tpb);
        die(st, "start");
        if (at_once) {
            isc_dsql_execute_immediate(st, &db, &tr, 0, sql.c_str(), 3, nullptr);
            die(st, "execute immediate");
            isc_commit_transaction(st, &tr);
            die(st, "commit");
            continue;
        }
        isc_stmt_handle stmt = 0;
        isc_dsql_allocate_statement(st, &db, &stmt);
        die(st, "allocate");
        XSQLDA* out = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(1)));
        out->version = SQLDA_VERSION1;
        out->sqln = 1;
        isc_dsql_prepare(st, &tr, &stmt, 0, sql.c_str(), 3, out);
        die(st, "prepare");
        isc_dsql_execute(st, &tr, &stmt, 1, nullptr);
        die(st, "execute");
        isc_dsql_free_statement(st, &stmt, DSQL_drop);
        std::free(out);
        isc_commit_transaction(st, &tr);
        die(st, "commit");
    }
    return seconds_since(t0);
}

double layer_inserts(const QString& connection, int first, int count) {
    const auto t0 = Clock::now();
    for (int i = first; i < first + count; ++i) {
        zeter::execute_sql(QStringLiteral("INSERT INTO T (ID, NAZIV, ZNESEK) VALUES (%1, 'Naziv %1', %2.25)")
                               .arg(i)
                               .arg(i % 1000),
                           false, connection);
    }
    return seconds_since(t0);
}

const char kParamInsert[] = "INSERT INTO T (ID, NAZIV, ZNESEK) VALUES (?, ?, ?)";

// The bare side of the prepared path: prepared once, executed with new values in a
// read-committed transaction per statement.
struct RawParamInsert {
    isc_db_handle db = 0;
    isc_stmt_handle stmt = 0;
    XSQLDA* in = nullptr;
    ISC_LONG id = 0;
    char naziv[2 + 40] = {};
    ISC_INT64 znesek = 0;
    short ind[3] = {};

    void prepare() {
        ISC_STATUS_ARRAY st{};
        isc_tr_handle tr = 0;
        const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                            isc_tpb_wait};
        isc_start_transaction(st, &tr, 1, &db, static_cast<unsigned short>(sizeof tpb), tpb);
        die(st, "start");
        isc_dsql_allocate_statement(st, &db, &stmt);
        die(st, "allocate");
        isc_dsql_prepare(st, &tr, &stmt, 0, kParamInsert, 3, nullptr);
        die(st, "prepare");
        in = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(3)));
        in->version = SQLDA_VERSION1;
        in->sqln = 3;
        isc_dsql_describe_bind(st, &stmt, 1, in);
        die(st, "describe bind");
        in->sqlvar[0].sqldata = reinterpret_cast<char*>(&id);
        in->sqlvar[1].sqldata = naziv;
        in->sqlvar[2].sqldata = reinterpret_cast<char*>(&znesek);
        for (int i = 0; i < 3; ++i) {
            in->sqlvar[i].sqlind = &ind[i];
            in->sqlvar[i].sqltype |= 1;
        }
        isc_commit_transaction(st, &tr);
        die(st, "commit");
    }
    void release() {
        ISC_STATUS_ARRAY st{};
        isc_dsql_free_statement(st, &stmt, DSQL_drop);
        std::free(in);
    }
};

// The prepared inserts' rows: the values of a block are made before it is timed, alike
// for both sides (the same IDs, texts and amounts), so that the figures compare running
// the statement with values the caller holds (the bare side's copy into its XSQLVAR,
// the layer's conversion of its parameters), not the making of those values.
std::string naziv_of(int i) { return "Naziv " + std::to_string(i); }

std::vector<std::string> raw_param_rows(int first, int count) {
    std::vector<std::string> names;
    for (int i = first; i < first + count; ++i) names.push_back(naziv_of(i));
    return names;
}

std::vector<zeter::SqlParams> layer_param_rows(int first, int count) {
    std::vector<zeter::SqlParams> rows;
    for (int i = first; i < first + count; ++i) {
        const std::string naziv = naziv_of(i);
        rows.push_back({{QString(), i},
                        {QString(), QString::fromLatin1(naziv.data(), static_cast<qsizetype>(naziv.size()))},
                        {QString(), (i % 1000) + 0.25}});
    }
    return rows;
}

// Out of line, so that a profiler can take the timed loops alone.
[[gnu::noinline]] double raw_param_inserts(RawParamInsert& p, int first, const std::vector<std::string>& names) {
    const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
    ISC_STATUS_ARRAY st{};
    const auto t0 = Clock::now();
    for (std::size_t k = 0; k < names.size(); ++k) {
        const int i = first + static_cast<int>(k);
        p.id = i;
        const std::string& naziv = names[k];
        const short len = static_cast<short>(naziv.size());
        std::memcpy(p.naziv, &len, 2);
        std::memcpy(p.naziv + 2, naziv.data(), naziv.size());
        p.znesek = static_cast<ISC_INT64>(i % 1000) * 100 + 25;
        isc_tr_handle tr = 0;
        isc_start_transaction(st, &tr, 1, &p.db, static_cast<unsigned short>(sizeof tpb), tpb);
        die(st, "start");
        isc_dsql_execute(st, &tr, &p.stmt, 1, p.in);
        die(st, "execute");
        isc_commit_transaction(st, &tr);
        die(st, "commit");
    }
    return seconds_since(t0);
}

[[gnu::noinline]] double layer_param_inserts(const QString& connection, const std::vector<zeter::SqlParams>& rows) {
    const QString sql = QString::fromLatin1(kParamInsert);
    const auto t0 = Clock::now();
    for (const zeter::SqlParams& params : rows) zeter::execute_sql_params(sql, params, connection, false);
    return seconds_since(t0);
}

// A number a SELECT gives (one BIGINT), through the bare C API.
long long raw_number(isc_db_handle db, const std::string& sql) {
    ISC_STATUS_ARRAY st{};
    const char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
    isc_tr_handle tr = 0;
    isc_start_transaction(st, &tr, 1, &db, static_cast<unsigned short>(sizeof tpb), tpb);
    die(st, "start");
    isc_stmt_handle stmt = 0;
    isc_dsql_allocate_statement(st, &db, &stmt);
    XSQLDA* out = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(1)));
    out->version = SQLDA_VERSION1;
    out->sqln = 1;
    isc_dsql_prepare(st, &tr, &stmt, 0, sql.c_str(), 3, out);
    die(st, "prepare count");
    ISC_INT64 n = 0;
    short ind = 0;
    out->sqlvar[0].sqldata = reinterpret_cast<char*>(&n);
    out->sqlvar[0].sqlind = &ind;
    isc_dsql_execute2(st, &tr, &stmt, 1, nullptr, out);
    die(st, "count");
    isc_dsql_free_statement(st, &stmt, DSQL_drop);
    std::free(out);
    isc_commit_transaction(st, &tr);
    return n;
}

std::string id_range(long long from, long long to) {
    return " FROM T WHERE ID >= " + std::to_string(from) + " AND ID < " + std::to_string(to);
}

// Rows of T with an ID in [from, to), counted through the bare C API.
long long raw_count(isc_db_handle db, long long from, long long to) {
    return raw_number(db, "SELECT COUNT(*)" + id_range(from, to));
}

// The prepared inserts of both sides must have written the same values (IDs from their
// own start, texts, amounts).
void expect_same_values(isc_db_handle db, long long raw_from, long long layer_from, long long count) {
    for (const char* what : {"SUM(ID - %s)", "SUM(CHAR_LENGTH(NAZIV))", "CAST(SUM(ZNESEK) * 100 AS BIGINT)"}) {
        std::string bare = what, layer = what;
        if (const auto at = bare.find("%s"); at != std::string::npos) {
            bare.replace(at, 2, std::to_string(raw_from));
            layer.replace(at, 2, std::to_string(layer_from));
        }
        const long long a = raw_number(db, "SELECT " + bare + id_range(raw_from, raw_from + count));
        const long long b = raw_number(db, "SELECT " + layer + id_range(layer_from, layer_from + count));
        if (a != b) {
            std::fprintf(stderr, "prepared: %s is %lld on the bare side, %lld through the layer\n", what, a, b);
            std::exit(1);
        }
    }
}

// Both sides must have written every row they were given, else the figures compare
// nothing.
void expect_rows(isc_db_handle db, const char* side, long long from, long long to, long long expected) {
    const long long n = raw_count(db, from, to);
    if (n != expected) {
        std::fprintf(stderr, "%s: %lld rows written, %lld expected\n", side, n, expected);
        std::exit(1);
    }
}

// A fetch loop that keeps every row, as a dataset does: the values are copied into
// program memory (a number, a text, a scaled amount per row).
struct RawRow {
    int id;
    std::string naziv;
    long long znesek;
};
// Out of line, as the inserts' loops, so that a profiler can take each side alone.
[[gnu::noinline]] Times raw_fetch(isc_db_handle db, long long* checksum, long long* count) {
    ISC_STATUS_ARRAY st{};
    const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
    const Timer timer;
    isc_tr_handle tr = 0;
    isc_start_transaction(st, &tr, 1, &db, static_cast<unsigned short>(sizeof tpb), tpb);
    die(st, "start");
    isc_stmt_handle stmt = 0;
    isc_dsql_allocate_statement(st, &db, &stmt);
    XSQLDA* out = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(3)));
    out->version = SQLDA_VERSION1;
    out->sqln = 3;
    isc_dsql_prepare(st, &tr, &stmt, 0, "SELECT ID, NAZIV, ZNESEK FROM T", 3, out);
    die(st, "prepare");
    ISC_LONG id = 0;
    char naziv[2 + 40 + 8];
    ISC_INT64 znesek = 0;
    short ind[3];
    out->sqlvar[0].sqldata = reinterpret_cast<char*>(&id);
    out->sqlvar[1].sqldata = naziv;
    out->sqlvar[2].sqldata = reinterpret_cast<char*>(&znesek);
    for (int i = 0; i < 3; ++i) {
        out->sqlvar[i].sqlind = &ind[i];
        out->sqlvar[i].sqltype |= 1;
    }
    isc_dsql_execute(st, &tr, &stmt, 1, nullptr);
    die(st, "execute");
    std::vector<RawRow> rows;
    while (isc_dsql_fetch(st, &stmt, 1, out) == 0) {
        short len = 0;
        std::memcpy(&len, naziv, 2);
        rows.push_back({id, std::string(naziv + 2, static_cast<std::size_t>(len)), znesek});
    }
    long long sum = 0;
    for (const RawRow& r : rows) sum += r.id + static_cast<long long>(r.naziv.size()) + r.znesek / 100;
    isc_dsql_free_statement(st, &stmt, DSQL_drop);
    std::free(out);
    isc_commit_transaction(st, &tr);
    *checksum = sum;
    *count = static_cast<long long>(rows.size());
    return timer.elapsed();
}

// The same fetch through the client's object interface: the statement prepared in a
// transaction of the same kind, every row fetched into one message buffer whose layout the
// engine describes, and each row's values copied out as the loop above does.
class ObjectFetch {
public:
    explicit ObjectFetch(const std::string& file) {
        // The old interface's attachment's parameters, the embedded engine named.
        std::string dpb(1, char(isc_dpb_version1));
        const auto add = [&dpb](char tag, std::string_view value) {
            dpb += tag;
            dpb += char(value.size());
            dpb += value;
        };
        add(isc_dpb_user_name, "SYSDBA");
        add(isc_dpb_force_write, std::string_view("\0", 1));
        add(isc_dpb_lc_ctype, "WIN1250");
        add(isc_dpb_config, "Providers=Engine12");
        Firebird::IProvider* provider = master_->getDispatcher();
        attachment_ = provider->attachDatabase(&status_, file.c_str(), static_cast<unsigned>(dpb.size()),
                                               reinterpret_cast<const unsigned char*>(dpb.data()));
        provider->release();
        check("attach (object interface)");
    }
    ~ObjectFetch() {
        if (attachment_) attachment_->detach(&status_);
        status_.dispose();
    }
    ObjectFetch(const ObjectFetch&) = delete;
    ObjectFetch& operator=(const ObjectFetch&) = delete;

    // Out of line, as the other loops.
    [[gnu::noinline]] Times fetch(long long* checksum, long long* count) {
        const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                                     isc_tpb_wait};
        const Timer timer;
        Firebird::ITransaction* tr = attachment_->startTransaction(&status_, sizeof tpb, tpb);
        check("start");
        Firebird::IStatement* stmt = attachment_->prepare(&status_, tr, 0, "SELECT ID, NAZIV, ZNESEK FROM T", 3,
                                                          Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        check("prepare");
        Firebird::IMessageMetadata* meta = stmt->getOutputMetadata(&status_);
        check("describe");
        std::vector<unsigned char> message(meta->getMessageLength(&status_));
        unsigned at[3] = {}, null_at[3] = {};
        for (unsigned i = 0; i < 3; ++i) {
            at[i] = meta->getOffset(&status_, i);
            null_at[i] = meta->getNullOffset(&status_, i);
        }
        check("offsets");
        Firebird::IResultSet* rs = stmt->openCursor(&status_, tr, nullptr, nullptr, meta, 0);
        check("open");
        const unsigned char* m = message.data();
        std::vector<RawRow> rows;
        while (rs->fetchNext(&status_, message.data()) == Firebird::IStatus::RESULT_OK) {
            short nulls[3];
            for (unsigned i = 0; i < 3; ++i) std::memcpy(&nulls[i], m + null_at[i], sizeof(short));
            ISC_LONG id = 0;
            unsigned short len = 0;
            ISC_INT64 znesek = 0;
            if (!nulls[0]) std::memcpy(&id, m + at[0], sizeof id);
            if (!nulls[1]) std::memcpy(&len, m + at[1], sizeof len);
            if (!nulls[2]) std::memcpy(&znesek, m + at[2], sizeof znesek);
            rows.push_back({id, std::string(reinterpret_cast<const char*>(m + at[1] + 2), len), znesek});
        }
        check("fetch");
        long long sum = 0;
        for (const RawRow& r : rows) sum += r.id + static_cast<long long>(r.naziv.size()) + r.znesek / 100;
        rs->close(&status_);
        check("close");
        meta->release();
        stmt->free(&status_);
        check("free");
        tr->commit(&status_);
        check("commit");
        *checksum = sum;
        *count = static_cast<long long>(rows.size());
        return timer.elapsed();
    }

private:
    void check(const char* what) {
        if (!(status_.getState() & Firebird::IStatus::STATE_ERRORS)) return;
        char text[1024] = {};
        master_->getUtilInterface()->formatStatus(text, sizeof text - 1, &status_);
        std::fprintf(stderr, "%s failed: %s\n", what, text);
        std::exit(1);
    }

    Firebird::IMaster* master_ = Firebird::fb_get_master_interface();
    Firebird::CheckStatusWrapper status_{master_->getStatus()};
    Firebird::IAttachment* attachment_ = nullptr;
};

[[gnu::noinline]] Times layer_fetch(const QString& connection, long long* checksum, long long* count) {
    const Timer timer;
    std::unique_ptr<zeter::db::Query> q;
    zeter::odpri_q(QStringLiteral("SELECT ID, NAZIV, ZNESEK FROM T"), q, connection);
    long long sum = 0;
    const int id = q->field_index("ID"), naziv = q->field_index("NAZIV"), znesek = q->field_index("ZNESEK");
    for (q->first(); !q->eof(); q->next())
        sum += q->field(id).as_integer() + q->field(naziv).as_string().size() +
               static_cast<long long>(q->field(znesek).as_double());
    *checksum = sum;
    *count = q->record_count();
    return timer.elapsed();
}

}  // namespace

// The fetch's goal: the median of its rounds' ratios (odpri_q / bare loop).
constexpr double kFetchGoal = 1.10;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int inserts = argc > 1 ? std::atoi(argv[1]) : 10000;
    const long long fetch_rows = 100000;
    QTemporaryDir dir;
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
        QDir().mkpath(dir.path() + "/lock");
        qputenv("FIREBIRD_LOCK", (dir.path() + "/lock").toLocal8Bit());
    }
    const QString path = dir.path() + "/bench.fdb";

    zeter::db::Connection c("BENCH");
    c.definition().driver_name = "FB";
    c.definition().set_param("DATABASE", path);
    c.definition().set_param("SQLDialect", "3");
    c.definition().set_param("OpenMode", "Create");
    c.open();
    zeter::execute_sql("CREATE TABLE T (ID INTEGER NOT NULL, NAZIV VARCHAR(40), ZNESEK NUMERIC(15,2))", false, "BENCH");

    // The raw side uses its own attachment to the same file.
    ISC_STATUS_ARRAY st{};
    isc_db_handle raw = 0;
    const std::string file = path.toStdString();
    // Forced writes off: the figure is the layer's own cost, not the disk's latency. The
    // character set is the layer's (WIN1250), so that the server converts alike.
    const char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A',
                        isc_dpb_force_write, 1, 0, isc_dpb_lc_ctype, 7, 'W', 'I', 'N', '1', '2', '5', '0'};
    isc_attach_database(st, 0, file.c_str(), &raw, sizeof dpb, dpb);
    die(st, "attach");

    // BENCH_ONLY=raw, layer, prepared, prepared-raw, prepared-layer or fetch runs one part
    // (or one side of it) alone, for profiling.
    const QByteArray only = qgetenv("BENCH_ONLY");
    const bool both = only.isEmpty();
    // Blocks of 250 statements, taking turns, so that both sides meet the same machine.
    // Each side writes IDs of its own range, counted afterwards; the ranges have IDs of the
    // same width, so that both sides' statements and texts are as long (the fetch's rows
    // start at 4,000,000).
    const int block = 250;
    const long long kRawIds = 1'000'000, kLayerIds = 2'000'000, kRawParamIds = 3'000'000, kLayerParamIds = 5'000'000,
                    kRawAtOnceIds = 6'000'000;
    if (both || only == "raw" || only == "layer") {
        double t_raw = 0, t_layer = 0, t_at_once = 0;
        for (int done = 0; done < inserts; done += block) {
            const int n = std::min(block, inserts - done);
            if (only != "layer") t_raw += raw_inserts(raw, int(kRawIds) + done, n, false);
            if (only != "raw") t_layer += layer_inserts("BENCH", int(kLayerIds) + done, n);
            if (both) t_at_once += raw_inserts(raw, int(kRawAtOnceIds) + done, n, false, true);
        }
        if (only != "layer") expect_rows(raw, "bare C API", kRawIds, kRawIds + inserts, inserts);
        if (only != "raw") expect_rows(raw, "execute_sql", kLayerIds, kLayerIds + inserts, inserts);
        if (both) expect_rows(raw, "bare C API, at once", kRawAtOnceIds, kRawAtOnceIds + inserts, inserts);
        std::printf("inserts:  %d statements each  bare C API %.3f s  execute_sql %.3f s  ratio %.3f\n", inserts,
                    t_raw, t_layer, t_layer / t_raw);
        if (both)
            std::printf("          against the bare C API running each at once  %.3f s  ratio %.3f\n", t_at_once,
                        t_layer / t_at_once);
    }
    if (both || only.startsWith("prepared")) {
        RawParamInsert p;
        p.db = raw;
        p.prepare();
        double t_raw = 0, t_layer = 0;
        for (int done = 0; done < inserts; done += block) {
            const int n = std::min(block, inserts - done);
            if (only != "prepared-layer")
                t_raw += raw_param_inserts(p, int(kRawParamIds) + done, raw_param_rows(int(kRawParamIds) + done, n));
            if (only != "prepared-raw")
                t_layer += layer_param_inserts("BENCH", layer_param_rows(int(kLayerParamIds) + done, n));
        }
        p.release();
        if (only != "prepared-layer")
            expect_rows(raw, "bare C API, prepared once", kRawParamIds, kRawParamIds + inserts, inserts);
        if (only != "prepared-raw")
            expect_rows(raw, "execute_sql_params", kLayerParamIds, kLayerParamIds + inserts, inserts);
        if (only == "prepared" || both) expect_same_values(raw, kRawParamIds, kLayerParamIds, inserts);
        std::printf("prepared: %d statements each  bare C API %.3f s  execute_sql_params %.3f s  ratio %.3f\n",
                    inserts, t_raw, t_layer, t_layer / t_raw);
    }
    if (!both && only != "fetch") {
        isc_detach_database(st, &raw);
        return 0;
    }

    // The fetch at 100,000, 200,000 and 400,000 rows (the inserts' among them): each filled up with one
    // statement block. Rounds of two turns of each side (the order turning every round); a
    // round's ratio is of each side's better turn, so that a burst of other work on the
    // machine in one turn does not decide it. The run meets its goal when the rounds' median
    // against the object interface does at every size; the old interface's ratio to it shows
    // what the layer's own fetch through the object interface saves.
    ObjectFetch object(file);
    const int rounds = 9;
    bench::RatioGrowth growth("fetch, odpri_q / bare client (object interface)", "rows");
    bench::RatioGrowth cpu_growth("fetch, processor time, odpri_q / bare client (object interface)", "rows");
    bench::RatioGrowth floor_growth("fetch, bare old interface (isc_dsql_fetch) / bare object interface", "rows");
    bench::RatioGrowth cpu_floor_growth("fetch, processor time, bare old interface / bare object interface", "rows");
    const char* const kSides[] = {"the object interface's loop", "the old interface's loop", "odpri_q"};
    for (const long long size : {fetch_rows, 2 * fetch_rows, 4 * fetch_rows}) {
        const long long have = raw_count(raw, 0, 1LL << 40);
        const long long from = 4'000'000 + raw_count(raw, 4'000'000, 5'000'000);
        zeter::execute_sql(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = %1; BEGIN WHILE (I < %2) DO BEGIN "
                                          "INSERT INTO T VALUES (:I, 'Naziv ' || :I, 1.25); I = I + 1; END END")
                               .arg(from)
                               .arg(from + std::max(0LL, size - have)),
                           false, "BENCH");
        const long long total = raw_count(raw, 0, 1LL << 40);
        std::vector<double> ratios, cpu_ratios, floor_ratios, cpu_floor_ratios;
        Times f_best[3];
        long long first_sum = 0;
        bool first = true;
        for (int round = 0; round < rounds; ++round) {
            Times t[3];
            for (int turn = 0; turn < 6; ++turn) {
                long long sum = 0, n = 0;
                const int side = (turn + round) % 3;
                if (side == 0)
                    t[0].keep_better(object.fetch(&sum, &n));
                else if (side == 1)
                    t[1].keep_better(raw_fetch(raw, &sum, &n));
                else
                    t[2].keep_better(layer_fetch("BENCH", &sum, &n));
                if (first) first_sum = sum;
                first = false;
                if (sum != first_sum || n != total) {
                    std::fprintf(stderr, "fetch: %s gave %lld rows of %lld, checksum %lld, the first fetch's %lld\n",
                                 kSides[side], n, total, sum, first_sum);
                    return 1;
                }
            }
            for (int i = 0; i < 3; ++i) f_best[i].keep_better(t[i]);
            ratios.push_back(t[2].wall / t[0].wall);
            cpu_ratios.push_back(t[2].cpu / t[0].cpu);
            floor_ratios.push_back(t[1].wall / t[0].wall);
            cpu_floor_ratios.push_back(t[1].cpu / t[0].cpu);
            if (qEnvironmentVariableIsSet("BENCH_ROUNDS"))
                std::printf("round %d: clock %.3f %.3f %.3f  processor %.3f %.3f %.3f\n", round, t[0].wall, t[1].wall,
                            t[2].wall, t[0].cpu, t[1].cpu, t[2].cpu);
        }
        growth.add(total, ratios);
        cpu_growth.add(total, cpu_ratios);
        floor_growth.add(total, floor_ratios);
        cpu_floor_growth.add(total, cpu_floor_ratios);
        std::printf(
            "fetch:    %lld rows  object interface %.3f s  old interface %.3f s  odpri_q %.3f s (best of %d, "
            "checksums equal)\n",
            total, f_best[0].wall, f_best[1].wall, f_best[2].wall, 2 * rounds);
    }
    growth.print(stdout);
    cpu_growth.print(stdout);
    floor_growth.print(stdout);
    cpu_floor_growth.print(stdout);
    const double median = growth.worst_median();
    std::printf(
        "worst median %.3f (goal: at most %.2f at every size); the old interface's fetch is %.3f of the object "
        "interface's at its worst size (processor time %.3f)\n",
        median, kFetchGoal, floor_growth.worst_median(), cpu_floor_growth.worst_median());
    if (median > kFetchGoal) {
        std::fprintf(stderr, "fetch: the median ratio %.3f misses its goal of %.2f\n", median, kFetchGoal);
        isc_detach_database(st, &raw);
        return 1;
    }
    isc_detach_database(st, &raw);
    return 0;
}
