// Edits posted one by one through a live dataset against the same UPDATE prepared once
// and executed through the bare Firebird C API, on the same embedded database, first
// with a transaction per row (the live dataset's auto-commit), then with all rows in
// one transaction. The two sides take turns in blocks; every bare UPDATE must match its
// row (its affected count, as the live dataset checks), and each side's rows are counted
// afterwards. A snapshot stays open over the timed rounds, so that no record version they
// leave behind is garbage yet: the engine's background collector would otherwise clean up
// one side's old versions while the other side is timed, in a share that changes from run
// to run (on two cores the ratio of a transaction a row spread over 0.83-1.33 with it).
// At a quarter, half and all of the rows asked for, each on a database of its own; prints
// how each mode's ratio grows over the sizes. Goal: each mode's ratio at most 1.25 at
// every size, else exit 1.
// Run by hand: build/core/core_live_bench [rows]
#include "benchsupport/ratio_growth.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"
#include "core/state/table_definitions.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <ibase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

void die(const ISC_STATUS* status, const char* what) {
    if (status[0] == 1 && status[1]) {
        isc_print_status(status);
        std::fprintf(stderr, "%s failed\n", what);
        std::exit(1);
    }
}

// The statement the live dataset runs for a changed NAZIV.
const char* kUpdate = "UPDATE T SET NAZIV = ? WHERE ID = ? AND NAZIV IS NOT DISTINCT FROM ? RETURNING ID, NAZIV, ZNESEK";

struct RawUpdate {
    isc_db_handle db = 0;
    isc_stmt_handle stmt = 0;
    XSQLDA* in = nullptr;
    XSQLDA* out = nullptr;
    char naziv[2 + 40] = {};
    char old_naziv[2 + 40] = {};
    ISC_LONG id = 0;
    short in_ind[3] = {};
    ISC_LONG out_id = 0;
    char out_naziv[2 + 40] = {};
    ISC_INT64 out_znesek = 0;
    short out_ind[3] = {};

    static void put(char* buf, const std::string& s) {
        const short len = static_cast<short>(s.size());
        std::memcpy(buf, &len, 2);
        std::memcpy(buf + 2, s.data(), s.size());
    }

    void prepare(isc_tr_handle* tr) {
        ISC_STATUS_ARRAY st{};
        isc_dsql_allocate_statement(st, &db, &stmt);
        die(st, "allocate");
        out = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(3)));
        out->version = SQLDA_VERSION1;
        out->sqln = 3;
        isc_dsql_prepare(st, tr, &stmt, 0, kUpdate, 3, out);
        die(st, "prepare");
        out->sqlvar[0].sqldata = reinterpret_cast<char*>(&out_id);
        out->sqlvar[1].sqldata = out_naziv;
        out->sqlvar[2].sqldata = reinterpret_cast<char*>(&out_znesek);
        for (int i = 0; i < 3; ++i) {
            out->sqlvar[i].sqlind = &out_ind[i];
            out->sqlvar[i].sqltype |= 1;
        }
        in = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(3)));
        in->version = SQLDA_VERSION1;
        in->sqln = 3;
        isc_dsql_describe_bind(st, &stmt, 1, in);
        die(st, "describe bind");
        in->sqlvar[0].sqldata = naziv;
        in->sqlvar[1].sqldata = reinterpret_cast<char*>(&id);
        in->sqlvar[2].sqldata = old_naziv;
        for (int i = 0; i < 3; ++i) {
            in->sqlvar[i].sqlind = &in_ind[i];
            in->sqlvar[i].sqltype |= 1;
        }
    }

    void execute(isc_tr_handle* tr, int row, const std::string& value, const std::string& old_value) {
        put(naziv, value);
        put(old_naziv, old_value);
        id = row;
        ISC_STATUS_ARRAY st{};
        isc_dsql_execute2(st, tr, &stmt, 1, in, out);
        die(st, "execute");
        // The guard must have matched the row, as the live dataset checks too.
        if (updated_rows() != 1) {
            std::fprintf(stderr, "bare UPDATE of ID %d matched no row\n", row);
            std::exit(1);
        }
    }

    long long updated_rows() {
        const char items[] = {isc_info_sql_records};
        char res[64] = {};
        ISC_STATUS_ARRAY st{};
        isc_dsql_sql_info(st, &stmt, sizeof items, items, sizeof res, res);
        die(st, "records");
        long long updated = 0;
        for (const char* p = res + 3; *p != isc_info_end && p < res + sizeof res - 3;) {
            const char item = *p++;
            const short len = static_cast<short>(isc_vax_integer(p, 2));
            p += 2;
            if (item == isc_info_req_update_count) updated = isc_vax_integer(p, len);
            p += len;
        }
        return updated;
    }
};

// Rows of IDs from..to whose NAZIV the round wrote.
long long rows_of_round(isc_db_handle* db, int round, int from, int to) {
    ISC_STATUS_ARRAY st{};
    isc_tr_handle tr = 0;
    const char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
    isc_start_transaction(st, &tr, 1, db, static_cast<unsigned short>(sizeof tpb), tpb);
    die(st, "start");
    isc_stmt_handle stmt = 0;
    isc_dsql_allocate_statement(st, db, &stmt);
    XSQLDA* out = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(1)));
    out->version = SQLDA_VERSION1;
    out->sqln = 1;
    const std::string sql = "SELECT COUNT(*) FROM T WHERE ID BETWEEN " + std::to_string(from) + " AND " +
                            std::to_string(to) + " AND NAZIV = 'R" + std::to_string(round) + " naziv ' || ID";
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

const char kTpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};

// The snapshot held over the timed rounds; ended before the attachment goes, on every way out.
struct HeldSnapshot {
    isc_tr_handle tr = 0;
    void start(isc_db_handle* db) {
        const char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_wait};
        ISC_STATUS_ARRAY st{};
        isc_start_transaction(st, &tr, 1, db, static_cast<unsigned short>(sizeof tpb), tpb);
        die(st, "snapshot");
    }
    void end() {
        if (!tr) return;
        ISC_STATUS_ARRAY st{};
        isc_rollback_transaction(st, &tr);
        tr = 0;
    }
    ~HeldSnapshot() { end(); }
};

isc_tr_handle start(isc_db_handle* db) {
    ISC_STATUS_ARRAY st{};
    isc_tr_handle tr = 0;
    isc_start_transaction(st, &tr, 1, db, static_cast<unsigned short>(sizeof kTpb), kTpb);
    die(st, "start");
    return tr;
}

void commit(isc_tr_handle* tr) {
    ISC_STATUS_ARRAY st{};
    isc_commit_transaction(st, tr);
    die(st, "commit");
}

std::string value_of(int round, int row) { return "R" + std::to_string(round) + " naziv " + std::to_string(row); }

// Rows first..first+count-1 of the query, each edited and posted by itself.
double live_edits(zeter::db::Query& q, int round, int first, int count) {
    const int naziv = q.field_index("NAZIV");
    const auto t0 = Clock::now();
    for (int r = first; r < first + count; ++r) {
        q.move_to(r);
        q.edit();
        q.set_value(naziv, QString::fromStdString(value_of(round, r + 1)));
        if (!q.post()) {
            std::fprintf(stderr, "post failed: %s\n", q.last_error().toUtf8().constData());
            std::exit(1);
        }
    }
    return seconds_since(t0);
}

// Rows first+1..first+count of the table (IDs), each updated by itself.
double raw_edits(RawUpdate& u, isc_tr_handle* shared, int round, int first, int count) {
    const auto t0 = Clock::now();
    for (int id = first + 1; id <= first + count; ++id) {
        isc_tr_handle tr = shared ? *shared : start(&u.db);
        u.execute(&tr, id, value_of(round, id), value_of(round - 1, id));
        if (!shared) commit(&tr);
    }
    return seconds_since(t0);
}

// One size on a database of its own: each mode's ratio added to its growth; false when a
// side failed.
bool run_size(int rows, bench::RatioGrowth& a_row, bench::RatioGrowth& at_once) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/live.fdb";
    zeter::db::Connection c("LIVE_BENCH");
    c.definition().driver_name = "FB";
    c.definition().set_param("DATABASE", path);
    c.definition().set_param("SQLDialect", "3");
    c.definition().set_param("OpenMode", "Create");
    c.open();
    zeter::TDatoteke defs;
    defs.ime_baze = "LIVE_BENCH";
    defs.driver = 'I';
    zeter::set_table_definitions(&defs);
    zeter::execute_sql("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40), ZNESEK NUMERIC(15,2))",
                       false, "LIVE_BENCH");
    // Each round's values follow the previous round's: the guard of every row matches.
    zeter::execute_sql(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                                      "INSERT INTO T VALUES (:I, 'R0 naziv ' || :I, 1.25); I = I + 1; END END")
                           .arg(2 * rows),
                       false, "LIVE_BENCH");

    // The raw side: its own attachment, forced writes off as in the other benchmark.
    ISC_STATUS_ARRAY st{};
    RawUpdate raw;
    const std::string file = path.toStdString();
    const char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A',
                        isc_dpb_force_write, 1, 0, isc_dpb_lc_ctype, 7, 'W', 'I', 'N', '1', '2', '5', '0'};
    isc_attach_database(st, 0, file.c_str(), &raw.db, sizeof dpb, dpb);
    die(st, "attach");
    {
        isc_tr_handle tr = start(&raw.db);
        raw.prepare(&tr);
        commit(&tr);
    }

    std::unique_ptr<zeter::db::Query> q;
    zeter::OdpriQOptions o;
    o.live = o.find_update_target = true;
    o.connection_name = "LIVE_BENCH";
    if (!zeter::odpri_q(QStringLiteral("SELECT ID, NAZIV, ZNESEK FROM T WHERE ID <= %1 ORDER BY ID").arg(rows), q, o))
        return false;

    // Blocks of 250 edits, taking turns, so that both sides meet the same machine. The
    // live dataset edits the first half of the table, the bare API the second half, so
    // that neither waits for the other's open transaction.
    const int block = 250;
    HeldSnapshot snapshot;
    snapshot.start(&raw.db);
    for (const int round : {1, 2}) {
        const bool one_transaction = round == 2;
        double t_raw = 0, t_live = 0;
        isc_tr_handle shared = one_transaction ? start(&raw.db) : 0;
        if (one_transaction) zeter::start_transaction(&c);
        for (int done = 0; done < rows; done += block) {
            const int n = std::min(block, rows - done);
            t_live += live_edits(*q, round, done, n);
            t_raw += raw_edits(raw, one_transaction ? &shared : nullptr, round, rows + done, n);
        }
        if (one_transaction) {
            const auto t0 = Clock::now();
            if (!zeter::commit_transaction(&c)) return false;
            t_live += seconds_since(t0);
            const auto t1 = Clock::now();
            commit(&shared);
            t_raw += seconds_since(t1);
        }
        // Both sides must have written every row of their half.
        const long long live_rows = rows_of_round(&raw.db, round, 1, rows);
        const long long raw_rows = rows_of_round(&raw.db, round, rows + 1, 2 * rows);
        if (live_rows != rows || raw_rows != rows) {
            std::fprintf(stderr, "round %d: live dataset wrote %lld rows, bare C API %lld, of %d\n", round, live_rows,
                         raw_rows, rows);
            return false;
        }
        std::printf("%s: %d edits  bare C API %.3f s  live dataset %.3f s  ratio %.3f\n",
                    one_transaction ? "one transaction  " : "transaction a row", rows, t_raw, t_live, t_live / t_raw);
        (one_transaction ? at_once : a_row).add(rows, {t_live / t_raw});
    }
    snapshot.end();
    ISC_STATUS_ARRAY st2{};
    isc_dsql_free_statement(st2, &raw.stmt, DSQL_drop);
    isc_detach_database(st2, &raw.db);
    zeter::set_table_definitions(nullptr);
    q.reset();
    c.close();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int largest = argc > 1 ? std::max(8, std::atoi(argv[1])) : 10000;
    // One lock folder for the engine over every size's database.
    QTemporaryDir lock;
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) qputenv("FIREBIRD_LOCK", lock.path().toLocal8Bit());
    bench::RatioGrowth a_row("live edits, a transaction a row / bare C API", "edits");
    bench::RatioGrowth at_once("live edits, one transaction / bare C API", "edits");
    for (const int rows : {largest / 4, largest / 2, largest})
        if (!run_size(rows, a_row, at_once)) return 1;
    a_row.print(stdout);
    at_once.print(stdout);
    const bool a_row_ok = bench::hold_goal(
        stdout, {"live edits, a transaction a row", "the same UPDATE through the bare C API", 1.25, {}},
        a_row.worst_median());
    const bool at_once_ok =
        bench::hold_goal(stdout, {"live edits in one transaction", "the same UPDATE through the bare C API", 1.25, {}},
                         at_once.worst_median());
    return a_row_ok && at_once_ok ? 0 : 1;
}
