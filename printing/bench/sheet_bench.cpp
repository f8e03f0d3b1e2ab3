// Workbook writing against a bare libxlsxwriter constant-memory loop over the same values.
//   dataset ROWS: a 10-column Firebird table (embedded) read by a forward-only query
//     straight into write_dataset_excel (XLSX above 65500 records);
//   report ROWS: the same query through a report (columns bound to its fields) to a
//     spreadsheet slot, written by the spreadsheet back-end;
//   bare ROWS: the same query's values written cell by cell straight into libxlsxwriter;
//   compare ROWS [ROUNDS]: report and bare in turns in one process, on one table, the
//     ratio of the report's time to the bare loop's per round and their min, median and
//     max (processor time beside them), at a quarter, half and all of ROWS (a table each),
//     with how the ratio grows;
//     exits 1 when a median is above 1.3 or the report adds more than 100 MiB to the
//     peak resident size;
//   grid ROWS: a 20-column grid (a table view over a memory dataset) through the grid
//     exporter; bare-grid ROWS: its values straight into libxlsxwriter.
// Each run prints the time of reading and writing (by the clock and in CPU), the resident size before it, the
// peak resident size of the whole process while it ran (the embedded engine's cache
// included; the peak is restarted after the table is filled) and what it added.
// Run by hand, one side per process: build/printing/printing_sheet_bench MODE [rows]
#include "benchsupport/ratio_growth.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/settings/settings.h"
#include "core/system/open_with_program.h"
#include "core/ui/batch_user_interaction.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/interfaces/grid_outputs.h"
#include "printing/export/dataset_excel.h"
#include "printing/export/grid_export.h"
#include "printing/export/spreadsheet_output.h"
#include "printing/report/output_part.h"
#include "printing/report/print_report.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include <QApplication>
#include <QTableView>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <xlsxwriter.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace zeter;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// CPU time of the whole process (every thread, the embedded engine's included): steadier
// than the clock on a loaded machine.
double cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

double resident_mib()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A value of /proc/self/status in MiB.
double status_mib(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = key;
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::atof(line.c_str() + prefix.size()) / 1024.0;
    return -1;
}

// The process's peak resident size; restart_peak() starts a new one (clear_refs 5).
double peak_mib() { return status_mib("VmHWM:"); }
void restart_peak()
{
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
}

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// The workbooks a run may write into the bench's own folder: the name given, or the
// product's for the format it chose (".XLS" up to 65500 records, else ".XlsX").
const QStringList kSheetNames{QStringLiteral("bench.xlsx"), QStringLiteral("bench.XLS"), QStringLiteral("bench.XlsX")};

void remove_sheets(const QTemporaryDir& out) {
    for (const QString& name : kSheetNames) QFile::remove(out.filePath(name));
}

// The one workbook the run wrote, not empty; fails the bench when there is none or more.
QFileInfo written_sheet(const QTemporaryDir& out) {
    QFileInfo found;
    int count = 0;
    for (const QString& name : kSheetNames) {
        const QFileInfo info(out.filePath(name));
        if (!info.isFile()) continue;
        found = info;
        ++count;
    }
    if (count != 1) fail(count == 0 ? "no workbook was written" : "more than one workbook was written");
    if (found.size() == 0) fail("the workbook " + found.fileName().toStdString() + " is empty");
    return found;
}

void fill_table(test::TempDatabase& db, int rows)
{
    db.exec("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40), KRAJ VARCHAR(30), "
            "OPIS VARCHAR(60), KODA VARCHAR(10), ZNESEK DOUBLE PRECISION, CENA DOUBLE PRECISION, "
            "POPUST DOUBLE PRECISION, DATUM DATE, KOLICINA INTEGER)");
    db.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                           "INSERT INTO T VALUES (:I, 'Artikel ' || :I, 'Kraj ' || MOD(:I, 97), "
                           "'Opis artikla ' || MOD(:I, 1000), 'K' || MOD(:I, 50), :I * 1.25, MOD(:I, 1000) / 4.0, "
                           "MOD(:I, 30) / 100.0, DATEADD(MOD(:I, 3000) DAY TO DATE '2015-01-01'), MOD(:I, 500)); "
                           "I = I + 1; END END")
                .arg(rows));
}

// The table through a report to a spreadsheet slot: one column per field.
void report_to_sheet(db::Query& q, const QString& file)
{
    set_report_back_end(kSpreadsheetBackEnd, [](OTiskal& o) { return write_spreadsheet(o); });
    PrintReport r;
    if (!r.Init(0, false, QStringLiteral("Izvoz"), {}, 1, 0, 12, false))
        fail("the report did not start");
    r.SetOutputExcel(file, false, true, false);
    for (int c = 0; c < q.field_count(); ++c) {
        const db::FieldDef& def = q.field_def(c);
        bool ok = false;
        if (db::is_integer_type(def.type))
            ok = r.AddIntegerColumn(1, def.name, 10, nullptr, 0, &q, def.name);
        else if (db::is_float_type(def.type))
            ok = r.AddNumberColumn(1, def.name, 12, 2, nullptr, false, &q, def.name);
        else if (def.type == db::FieldType::Date)
            ok = r.AddDateColumn(1, def.name, 10, nullptr, 0, &q, def.name);
        else
            ok = r.AddTextColumn(1, def.name, def.size, nullptr, 0, &q, def.name);
        if (!ok)
            fail("a column was refused: " + def.name.toStdString());
    }
    for (q.first(); !q.eof(); q.next())
        r.PrintRecord();
    r.EndListing();
    r.Finish();
    set_report_back_end(kSpreadsheetBackEnd, nullptr);
}

void bare_loop(db::Dataset& ds, const QString& file)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray name = QFile::encodeName(file);
    lxw_workbook* wb = workbook_new_opt(name.constData(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Stran1");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd.mm.yyyy");
    lxw_row_t row = 0;
    for (int c = 0; c < ds.field_count(); ++c)
        worksheet_write_string(ws, row, c, ds.field_def(c).name.toUtf8().constData(), nullptr);
    for (ds.first(); !ds.eof(); ds.next()) {
        ++row;
        const db::Row& values = *ds.current_row();
        for (int c = 0; c < ds.field_count(); ++c) {
            const QVariant& v = values[static_cast<std::size_t>(c)];
            const db::FieldType type = ds.field_def(c).type;
            if (!v.isValid() || v.isNull())
                continue;
            if (db::is_integer_type(type) || db::is_float_type(type))
                worksheet_write_number(ws, row, c, v.toDouble(), nullptr);
            else if (type == db::FieldType::Date)
                worksheet_write_number(ws, row, c, QDate(1899, 12, 30).daysTo(v.toDate()), date);
            else
                worksheet_write_string(ws, row, c, v.toString().toUtf8().constData(), nullptr);
        }
    }
    if (workbook_close(wb) != LXW_NO_ERROR)
        fail("the bare loop could not write");
}

std::unique_ptr<memdata::MemDataset> grid_rows(int rows)
{
    auto ds = std::make_unique<memdata::MemDataset>();
    for (int c = 0; c < 20; ++c)
        ds->add_field(QStringLiteral("P%1").arg(c), c % 4 == 0 ? db::FieldType::Integer
                                                    : c % 4 == 1 ? db::FieldType::Double
                                                    : c % 4 == 2 ? db::FieldType::Date
                                                                 : db::FieldType::VarChar, 30);
    ds->open();
    std::vector<db::Row> all;
    all.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        db::Row row;
        for (int c = 0; c < 20; ++c)
            row.push_back(c % 4 == 0   ? QVariant(r + c)
                          : c % 4 == 1 ? QVariant(r * 0.5 + c)
                          : c % 4 == 2 ? QVariant(QDate(2020, 1, 1).addDays((r + c) % 2000))
                                       : QVariant(QStringLiteral("besedilo %1").arg(r % 5000 + c)));
        all.push_back(std::move(row));
    }
    ds->append_rows(std::move(all));
    return ds;
}

// The report and the bare loop in turns on the same query; see the head of the file.
int compare(int rows, int rounds, bench::RatioGrowth& growth) {
    constexpr double kGoal = 1.3, kMemoryLimitMib = 100;
    test::TempSettings settings;
    write_setting(QString(), QStringLiteral("XLS_IZPIS_MAIL"), 0);
    test::TempDatabase db;
    fill_table(db, rows);
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("bench.xlsx"));
    QString report_format;
    double cpu = 0;  // of the last run
    const auto run = [&](bool report, double* added_mib) {
        db::Query q;
        q.set_connection(&db.connection());
        q.set_forward_only(true);
        q.set_sql(QStringLiteral("SELECT * FROM T ORDER BY ID"));
        remove_sheets(out);
        restart_peak();
        const double before = resident_mib();
        const auto t0 = Clock::now();
        const double c0 = cpu_seconds();
        q.open();
        if (report)
            report_to_sheet(q, file);
        else
            bare_loop(q, file);
        const double seconds = seconds_since(t0);
        cpu = cpu_seconds() - c0;
        if (q.record_count() != rows) fail("a side did not read every row");
        const QFileInfo written = written_sheet(out);
        if (report) report_format = written.suffix().toUpper();
        if (added_mib)
            *added_mib = std::max(*added_mib, peak_mib() - before);
        return seconds;
    };
    run(true, nullptr);  // both sides warm once, untimed
    run(false, nullptr);
    std::vector<double> ratios, cpu_ratios;
    double added = 0;
    for (int r = 0; r < rounds; ++r) {
        const double ours = run(true, &added);
        const double ours_cpu = cpu;
        const double theirs = run(false, nullptr);
        ratios.push_back(theirs > 0 ? ours / theirs : 0);
        cpu_ratios.push_back(cpu > 0 ? ours_cpu / cpu : 0);
        std::printf(
            "round %d: report %.2f s (processor %.2f s), bare libxlsxwriter %.2f s (processor %.2f s), ratio "
            "%.2f (processor %.2f)\n",
            r + 1, ours, ours_cpu, theirs, cpu, ratios.back(), cpu_ratios.back());
    }
    const bench::RatioSpread cpu_spread = bench::spread_of(cpu_ratios);
    growth.add(rows, ratios);
    std::sort(ratios.begin(), ratios.end());
    const double median = bench::spread_of(ratios).median;
    std::printf(
        "rows %d, %d rounds in turns: ratio min %.2f, median %.2f, max %.2f (goal: median at most %.2f), in "
        "processor time %.2f / %.2f / %.2f; the report's peak added %.1f MiB (limit %.0f); the report wrote %s, "
        "the bare loop XLSX\n",
        rows, rounds, ratios.front(), median, ratios.back(), kGoal, cpu_spread.min, cpu_spread.median, cpu_spread.max,
        added, kMemoryLimitMib, report_format.toUtf8().constData());
    return median <= kGoal && added <= kMemoryLimitMib ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "dataset";
    const bool grid_mode = mode == "grid" || mode == "bare-grid";
    const int rows = argc > 2 ? std::atoi(argv[2]) : (grid_mode ? 100000 : 1000000);
    set_user_interaction(std::make_unique<BatchUserInteraction>());
    set_desktop_opener([](const QUrl&) { return true; });
    if (mode == "compare") {
        // A quarter, half and all of the rows, each on a table of its own.
        const int largest = argc > 2 ? std::max(1000, std::atoi(argv[2])) : 1000000;
        const int rounds = argc > 3 ? std::clamp(std::atoi(argv[3]), 1, 50) : 5;
        bench::RatioGrowth growth("report to a sheet / bare libxlsxwriter", "rows");
        int code = 0;
        for (const int size : {largest / 4, largest / 2, largest}) code = std::max(code, compare(size, rounds, growth));
        growth.print(stdout);
        return code;
    }
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("bench.xlsx"));

    double before = 0, seconds = 0, cpu = 0;
    if (grid_mode) {
        auto ds = grid_rows(rows);
        DatasetTableModel model(ds.get());
        QTableView view;
        view.setModel(&model);
        restart_peak();
        before = resident_mib();
        const auto t0 = Clock::now();
        const double c0 = cpu_seconds();
        if (mode == "grid") {
            GridOutputRequest request;
            request.view = &view;
            request.file_name = file;
            request.open_file = false;
            if (!export_grid_to_file(request))
                fail("the grid export failed");
        } else {
            bare_loop(*ds, file);
        }
        seconds = seconds_since(t0);
        cpu = cpu_seconds() - c0;
    } else {
        test::TempSettings settings;
        write_setting(QString(), QStringLiteral("XLS_IZPIS_MAIL"), 0);
        test::TempDatabase db;
        fill_table(db, rows);
        db::Query q;
        q.set_connection(&db.connection());
        q.set_forward_only(true);
        q.set_sql(QStringLiteral("SELECT * FROM T ORDER BY ID"));
        restart_peak();
        before = resident_mib();
        const auto t0 = Clock::now();
        const double c0 = cpu_seconds();
        q.open();
        if (mode == "dataset") {
            const DatasetExcelResult r = write_dataset_excel(q, file, true, true);
            if (!r.written)
                fail("write_dataset_excel failed: " + r.error.toStdString());
        } else if (mode == "report") {
            report_to_sheet(q, file);
        } else {
            bare_loop(q, file);
        }
        seconds = seconds_since(t0);
        cpu = cpu_seconds() - c0;
        if (q.record_count() != rows)
            fail("the query did not read every row");
    }
    const QFileInfo written = written_sheet(out);
    const double size = static_cast<double>(written.size());
    std::printf(
        "%s file=%s rows=%d seconds=%.2f cpu_seconds=%.2f resident_before_mib=%.1f peak_mib=%.1f added_mib=%.1f "
        "file_mib=%.1f\n",
        mode.c_str(), written.fileName().toUtf8().constData(), rows, seconds, cpu, before, peak_mib(),
        peak_mib() - before, size / (1024.0 * 1024.0));
    return 0;
}
