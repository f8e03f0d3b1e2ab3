// The query of a table printout over a grid's dataset of 100,000 records: two subtotal
// levels (REGIJA, MESTO) ordering it and a from-to range on the amount, run by the
// in-memory SQL over the dataset against the same SELECT run by sqlite3 on a copy of
// the table; they take turns, and their rows (codes in order) are compared every round.
// Ours runs cold (the dataset just changed, so nothing kept from an earlier query serves it)
// and warm (the table kept from the cold run). Prints the medians, the ratios' min / median /
// max by round and the peak memory. Goal: the cold query's median within 2x of sqlite3's, the
// same rows in the same order and a peak under 200 MiB; exit code 1 when one is missed. At
// a quarter, half and all of the records, with how both ratios grow over them.
// Run by hand: build/grids/grids_printout_bench [records] [rounds]
#include "benchsupport/ratio_growth.h"
#include "core/memdata/mem_dataset.h"
#include "core/sql/open_qx_params.h"
#include "grids/printouts/table_printout_print.h"

#include <QCoreApplication>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace zeter;

namespace {

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

grids::PrintoutColumn column(int zs, const QString& field, int range = 0, int level = 0) {
    grids::PrintoutColumn c;
    c.zs = zs;
    c.ime_polja = field;
    c.opis_stolpca = field;
    c.izbira_obmocja = range;
    c.vmesna_vsota = level;
    return c;
}

// One size: its figures printed and its rounds' ratios added; the exit code of that size.
int run_size(int records, int rounds, bench::RatioGrowth& cold_growth, bench::RatioGrowth& warm_growth) {
    const char* regions[] = {"SEVER", "JUG", "VZHOD", "ZAHOD", "SREDINA"};
    memdata::MemDataset data(QStringLiteral("PRODAJA"));
    data.add_field("SIFRA", db::FieldType::Integer);
    data.add_field("REGIJA", db::FieldType::VarChar, 10);
    data.add_field("MESTO", db::FieldType::VarChar, 20);
    data.add_field("NAZIV", db::FieldType::VarChar, 40);
    data.add_field("ZNESEK", db::FieldType::Double);
    data.add_field("DATUM", db::FieldType::Timestamp);
    data.open();
    const QDateTime first(QDate(2026, 1, 1), QTime(8, 0));
    for (int i = 0; i < records; ++i)
        data.append_record({i + 1, regions[(i * 7) % 5], QStringLiteral("MESTO %1").arg((i * 13) % 40),
                            QStringLiteral("Partner %1").arg(i), (i * 37) % 10000 / 10.0, first.addSecs(i * 600LL)});

    // The printout's query as printing builds it: fields, range conditions, ordering.
    const std::vector<grids::PrintoutColumn> stored{column(1, "REGIJA", 0, 1), column(2, "MESTO", 0, 2),
                                                    column(3, "NAZIV"),        column(4, "SIFRA"),
                                                    column(5, "ZNESEK"),       column(6, "DATUM"),
                                                    column(7, "ZNESEK", 1)};
    grids::CollectedColumns collected = grids::collect_printout_columns(stored, data, {});
    collected.ranges.at(0).cur1 = 1000000;  // 100.00
    collected.ranges.at(0).cur2 = 8000000;  // 800.00
    const grids::RangeConditions where = grids::build_range_conditions(collected.ranges);
    const QString ordering = grids::printout_ordering(collected.columns, grids::printout_groups(collected.columns));
    const QString sql = "SELECT " + collected.field_list + " FROM PRODAJA " + where.where + ordering;

    // The same table copied into sqlite3 (not timed).
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db,
                 "CREATE TABLE PRODAJA (SIFRA INTEGER, REGIJA TEXT, MESTO TEXT, NAZIV TEXT, ZNESEK REAL, DATUM TEXT);"
                 "BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO PRODAJA VALUES (?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (data.first(); !data.eof(); data.next()) {
        sqlite3_bind_int(insert, 1, static_cast<int>(data.field(0).as_integer()));
        for (int c : {1, 2, 3}) {
            const QByteArray t = data.field(c).as_string().toUtf8();
            sqlite3_bind_text(insert, c + 1, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        }
        sqlite3_bind_double(insert, 5, data.field(4).as_double());
        const QByteArray d = data.field(5).as_date_time().toString(Qt::ISODate).toUtf8();
        sqlite3_bind_text(insert, 6, d.constData(), static_cast<int>(d.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const QByteArray plain_sql = sql.toUtf8();

    // Both sides' rows are checked: the same codes in the same order, every round.
    const int code_col =
        static_cast<int>(collected.field_list.split(QStringLiteral(", ")).indexOf(QStringLiteral("\"SIFRA\"")));
    if (code_col < 0) {
        std::printf("SIFRA not in the field list: %s\n", qPrintable(collected.field_list));
        return 1;
    }
    // Each round runs the query twice: cold, right after a change to the dataset (one row
    // edited to the value it had), so its table is made again; and warm, on the table kept
    // from the cold run. sqlite3's table is always there already.
    std::vector<double> cold, warm, bare;
    std::vector<qint64> cold_codes, warm_codes, bare_codes;
    int our_rows = 0, bare_rows = 0;
    bool same_rows = true;
    auto run_ours = [&](std::vector<double>& times, std::vector<qint64>& codes) {
        const auto t0 = std::chrono::steady_clock::now();
        std::unique_ptr<memdata::MemDataset> result;
        if (!odpri_qx_params(sql, result, {&data}, {}, where.params) || !result) return false;
        our_rows = result->record_count();
        times.push_back(ms_since(t0));
        codes.clear();
        for (result->first(); !result->eof(); result->next()) codes.push_back(result->field(code_col).as_integer());
        return true;
    };
    for (int round = 0; round < rounds; ++round) {
        data.first();
        const QVariant name = data.field(3).value();
        if (!data.edit() || !data.set_value(3, name) || !data.post()) {
            std::printf("edit failed: %s\n", qPrintable(data.last_error()));
            return 1;
        }
        if (!run_ours(cold, cold_codes) || !run_ours(warm, warm_codes)) {
            std::printf("query failed: %s\n", qPrintable(sql));
            return 1;
        }

        const auto t0 = std::chrono::steady_clock::now();
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, plain_sql.constData(), -1, &s, nullptr);
        sqlite3_bind_double(s, 1, 100.0);
        sqlite3_bind_double(s, 2, 800.0);
        bare_rows = 0;
        bare_codes.clear();
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                (void)sqlite3_column_text(s, c);
            bare_codes.push_back(sqlite3_column_int64(s, code_col));
            ++bare_rows;
        }
        sqlite3_finalize(s);
        bare.push_back(ms_since(t0));
        if (cold_codes != bare_codes || warm_codes != bare_codes) same_rows = false;
    }
    sqlite3_close(db);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peak_mib = usage.ru_maxrss / 1024.0;
    const double c = median(cold), w = median(warm), b = median(bare);
    // The ratios of each round, cold and warm against that round's sqlite3.
    auto ratios = [&](const std::vector<double>& ours) {
        std::vector<double> r;
        for (std::size_t i = 0; i < ours.size() && i < bare.size(); ++i)
            r.push_back(ours[i] / std::max(bare[i], 0.001));
        std::sort(r.begin(), r.end());
        return r;
    };
    const std::vector<double> cold_ratios = ratios(cold), warm_ratios = ratios(warm);
    cold_growth.add(records, cold_ratios);
    warm_growth.add(records, warm_ratios);
    const bool fast = c <= 2 * b;
    std::printf("printout query over %d records (%d listed), medians of %d rounds: in-memory SQL cold %.1f ms "
                "(x%.2f, first round %.1f ms), warm %.1f ms (x%.2f); sqlite3 %.1f ms (%d rows, %s); peak %.1f MiB\n",
                records, our_rows, rounds, c, c / std::max(b, 0.001), cold.front(), w, w / std::max(b, 0.001), b,
                bare_rows, same_rows ? "same rows in the same order" : "ROWS DIFFER", peak_mib);
    std::printf("ratios by round (min / median / max): cold x%.2f / x%.2f / x%.2f, warm x%.2f / x%.2f / x%.2f\n",
                cold_ratios.front(), median(cold_ratios), cold_ratios.back(), warm_ratios.front(),
                median(warm_ratios), warm_ratios.back());
    std::printf("goal: cold within x2.00 of sqlite3 %s, peak under 200 MiB %s\n", fast ? "met" : "MISSED",
                peak_mib < 200 ? "met" : "MISSED");
    return same_rows && our_rows == bare_rows && fast && peak_mib < 200 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(3, std::atoi(argv[2])) : 7;
    bench::RatioGrowth cold("printout query cold / sqlite3", "records");
    bench::RatioGrowth warm("printout query warm / sqlite3", "records");
    int code = 0;
    for (const int size : {records / 4, records / 2, records})
        code = std::max(code, run_size(size, rounds, cold, warm));
    cold.print(stdout);
    warm.print(stdout);
    return code;
}
