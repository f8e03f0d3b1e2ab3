/*
 * Checks the export of datasets by writing real files and reading them back. Each test fills a
 * memory dataset or a database table, passes it to write_dataset_excel with a path in the
 * fixture's temporary folder, and compares the result, the cells of the workbook or the recorded
 * messages with what went in. Row 1 of a sheet holds the field names, so record n, counted from 1,
 * is expected in row n + 1 throughout. One test sends the same dataset through the CSV and HTML
 * writers as well.
 */
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "printing/export/dataset_excel.h"
#include "printing/files/dataset_export.h"
#include "printing/tests/output_fixture.h"
#include "testsupport/workbook_reader.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <QJsonArray>

#include <algorithm>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Builds records whose values follow from their index, so a test can work out a cell without
// keeping the data. Record 2 (i = 1) holds 2, "naziv 2; č" with a line break, -3.0 and 2 January
// 2024. The text carries a semicolon, a non-ASCII letter and a line break on purpose of the
// comparison below; the dates start again after 400 records.
std::unique_ptr<memdata::MemDataset> records(int count)
{
    auto ds = std::make_unique<memdata::MemDataset>();
    ds->add_field(QStringLiteral("SIFRA"), db::FieldType::Integer);
    ds->add_field(QStringLiteral("NAZIV"), db::FieldType::VarChar, 40);
    ds->add_field(QStringLiteral("ZNESEK"), db::FieldType::Double);
    ds->add_field(QStringLiteral("DATUM"), db::FieldType::Date);
    ds->open();
    std::vector<db::Row> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.push_back({i + 1, QStringLiteral("naziv %1; č\n").arg(i + 1), -3.0 * i, QDate(2024, 1, 1).addDays(i % 400)});
    ds->append_rows(std::move(rows));
    return ds;
}

// Googletest builds a new fixture for each test, so each has its own folder, deleted with it, and
// its own record of messages.
class DatasetExcel : public ::testing::Test {
protected:
    QTemporaryDir dir;
    test::RecordingUiGuard ui;
};

// 65500 records still fit XLS; one more goes to XLSX under ".XlsX". Every record and
// field comes back typed, under the bold heading of field names on the sheet "Stran1".
TEST_F(DatasetExcel, FormatByRecordCount)
{
    // The file name expected on disk; the name asked for is the same in both cases.
    struct Case {
        int records;
        const char* file;
    };
    for (const Case c : {Case{65500, "PODATKI.XLS"}, Case{65501, "PODATKI.XlsX"}}) {
        auto ds = records(c.records);
        const DatasetExcelResult r = write_dataset_excel(*ds, dir.filePath(QStringLiteral("PODATKI.XLS")), true, true);
        // An assertion, not an expectation: the lines below need the file.
        ASSERT_TRUE(r.written) << r.error.toStdString();
        EXPECT_EQ(QFileInfo(r.file_name).fileName(), QLatin1String(c.file));
        READ_WORKBOOK_OR_SKIP(book, r.file_name, 5);
        const QJsonObject s = book.value(QStringLiteral("sheets")).toArray()[0].toObject();
        EXPECT_EQ(s.value(QStringLiteral("name")).toString(), QStringLiteral("Stran1"));
        // The heading adds a row, so 65500 records make 65501 rows.
        EXPECT_EQ(s.value(QStringLiteral("rows")).toInt(), c.records + 1);
        const QJsonObject cells = s.value(QStringLiteral("cells")).toObject();
        const QJsonObject head = cells.value(QStringLiteral("B1")).toObject();
        EXPECT_EQ(head.value(QStringLiteral("v")).toString(), QStringLiteral("NAZIV"));
        EXPECT_TRUE(head.value(QStringLiteral("bold")).toBool());
        // The last record stands for the whole run: with 65500 records, A65501 must hold 65500, so
        // a lost or doubled row before it would show.
        const QString last = QString::number(c.records + 1);
        EXPECT_DOUBLE_EQ(cells.value(QStringLiteral("A") + last).toObject().value(QStringLiteral("v")).toDouble(), c.records);
        EXPECT_EQ(cells.value(QStringLiteral("B") + last).toObject().value(QStringLiteral("v")).toString(),
                  QStringLiteral("naziv %1; č\n").arg(c.records));
        // C3 is the second record, -3.0 * 1.
        EXPECT_DOUBLE_EQ(cells.value(QStringLiteral("C3")).toObject().value(QStringLiteral("v")).toDouble(), -3.0);
        EXPECT_EQ(cells.value(QStringLiteral("D2")).toObject().value(QStringLiteral("fmt")).toString(), QStringLiteral("dd.mm.yyyy"));
        // The cases share one folder; the second starts without the first one's workbook.
        QFile::remove(r.file_name);
    }
}

// Counts the rows a dataset holds while it is read.
struct HeldRows : db::DatasetObserver {
    int most = 0;
    // Sampled at every scroll because the count left at the end would not show the peak.
    void after_scroll(db::Dataset& ds) override { most = std::max(most, ds.held_count()); }
};

// A forward-only query of a real table is read straight through: every row comes out in
// order, and the rows passed are released (only the look-ahead that decides the format
// is held at once).
TEST_F(DatasetExcel, ForwardOnlyQueryIsWrittenInOrderAndReleasesItsRows)
{
    test::TempDatabase db;
    db.exec("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(20))");
    // One block inserts all the rows on the server. 70000 is beyond the 65500 records that fit
    // XLS, so the result must be XLSX.
    db.exec("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 70000) DO BEGIN "
            "INSERT INTO T VALUES (:I, 'vrsta ' || :I); I = I + 1; END END");
    db::Query q;
    q.set_connection(&db.connection());
    q.set_forward_only(true);
    q.set_sql(QStringLiteral("SELECT ID, NAZIV FROM T ORDER BY ID"));
    q.open();
    HeldRows held;
    q.add_observer(&held);
    const DatasetExcelResult r = write_dataset_excel(q, dir.filePath(QStringLiteral("VELIKO.XLS")), true, true);
    // held is declared after q and so destroyed before it; it is taken off here, ahead of an
    // assertion that may leave the test early.
    q.remove_observer(&held);
    ASSERT_TRUE(r.written) << r.error.toStdString();
    EXPECT_EQ(QFileInfo(r.file_name).fileName(), QLatin1String("VELIKO.XlsX"));
    // Shows that the observer was called at all; with 0 the upper bound below would prove nothing.
    EXPECT_GT(held.most, 0);
    EXPECT_LE(held.most, kDatasetXlsMaxRecords + 1000);  // the look-ahead and one rowset
    // Few rows are still held, yet record_count covers those already released.
    EXPECT_LT(q.held_count(), 2000);
    EXPECT_EQ(q.record_count(), 70000);
    READ_WORKBOOK_OR_SKIP(book, r.file_name);
    const QJsonObject s = book.value(QStringLiteral("sheets")).toArray()[0].toObject();
    EXPECT_EQ(s.value(QStringLiteral("rows")).toInt(), 70001);
    // Every row once, in order, across the rowsets and the look-ahead.
    const QJsonObject cells = s.value(QStringLiteral("cells")).toObject();
    // Mismatches are counted and checked once, so a shifted row gives one failure instead of
    // thousands.
    int wrong = 0;
    for (int id = 1; id <= 70000; ++id) {
        // ID 1 is in row 2. A missing cell reads as 0, which no ID equals, so it counts as wrong
        // too.
        const QString at = QString::number(id + 1);
        if (cells.value(QStringLiteral("A") + at).toObject().value(QStringLiteral("v")).toDouble() != id ||
            cells.value(QStringLiteral("B") + at).toObject().value(QStringLiteral("v")).toString() !=
                QStringLiteral("vrsta %1").arg(id))
            ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

// Values of a real table, copied into a memory dataset, come out of the workbook, the CSV
// and the HTML file as stored: NUMERICs with every digit (the workbook their nearest
// double), dates and stamps before 1900 as texts.
TEST_F(DatasetExcel, StoredValuesComeOutAsStored)
{
    test::TempDatabase db;
    db.exec("CREATE TABLE T (ID INTEGER NOT NULL, A NUMERIC(18,4), B NUMERIC(18,9), D DATE, S TIMESTAMP)");
    // The first four are the literals stored; shown_a and shown_b are the texts expected in CSV
    // and HTML, with a decimal comma. Of shown_s only the date part is compared.
    struct Row {
        const char* a;
        const char* b;
        const char* d;
        const char* s;
        const char* shown_a;
        const char* shown_b;
        const char* shown_s;
    };
    // The values sit where a detour through double would show: 99999999999999.9999 has 18 digits
    // and its nearest double is 100000000000000, which the workbook may hold but the CSV and HTML
    // may not.
    const Row rows[] = {
        {"8176441668080.3268", "0.000000001", "1899-12-31", "1893-03-31 13:04:05.678", "8176441668080,3268",
         "0,000000001", "31.03.1893 13:04:05"},
        {"99999999999999.9999", "-0.000000001", "1800-02-28", "0001-01-01 00:00:00", "99999999999999,9999",
         "-0,000000001", "01.01.0001"},
        {"1234567890123.4567", "999999999.999999999", "1582-10-15", "1582-10-15 23:59:59", "1234567890123,4567",
         "999999999,999999999", "15.10.1582 23:59:59"},
    };
    int id = 0;
    // The numbers go in as quoted text under a CAST, so no double touches them on the way to the
    // table.
    for (const Row& r : rows)
        db.exec(QStringLiteral("INSERT INTO T VALUES (%1, CAST('%2' AS NUMERIC(18,4)), CAST('%3' AS NUMERIC(18,9)), "
                               "'%4', '%5')")
                    .arg(++id)
                    .arg(QLatin1String(r.a), QLatin1String(r.b), QLatin1String(r.d), QLatin1String(r.s)));
    // The order by ID makes record i match rows[i] in the checks below.
    auto q = db.query(QStringLiteral("SELECT * FROM T ORDER BY ID"));
    memdata::MemDataset mt;
    ASSERT_TRUE(mt.copy_from(*q)) << mt.last_error().toStdString();

    const DatasetExcelResult r = write_dataset_excel(mt, dir.filePath(QStringLiteral("VREDNOSTI.XLS")), true, true);
    ASSERT_TRUE(r.written) << r.error.toStdString();
    const QString csv = dir.filePath(QStringLiteral("vrednosti.csv"));
    const QString html = dir.filePath(QStringLiteral("vrednosti.htm"));
    // All three writers run on the same dataset, with no repositioning in between.
    ASSERT_TRUE(printing::write_dataset_csv(mt, csv, true, true));
    ASSERT_TRUE(printing::write_dataset_html(mt, html, true, true));
    QFile csv_file(csv), html_file(html);
    ASSERT_TRUE(csv_file.open(QIODevice::ReadOnly) && html_file.open(QIODevice::ReadOnly));
    const QStringList csv_lines = QString::fromLatin1(csv_file.readAll()).split(QStringLiteral("\r\n"));
    const QString html_text = QString::fromLatin1(html_file.readAll());

    READ_WORKBOOK_OR_SKIP(book, r.file_name);
    const QJsonObject cells = book.value(QStringLiteral("sheets")).toArray()[0].toObject().value(QStringLiteral("cells")).toObject();
    for (int i = 0; i < 3; ++i) {
        const Row& row = rows[i];
        const QString at = QString::number(i + 2);
        // Columns are one letter off the field names, since ID takes column A: field A is in
        // column B, and S in column E.
        auto v = [&](const char* col) { return cells.value(QLatin1String(col) + at).toObject().value(QStringLiteral("v")); };
        // Compared exactly, with no tolerance: the cell must hold the double nearest to the stored
        // decimal.
        EXPECT_EQ(v("B").toDouble(), QString::fromLatin1(row.a).toDouble()) << row.a;
        EXPECT_EQ(v("C").toDouble(), QString::fromLatin1(row.b).toDouble()) << row.b;
        const QString day = QDate::fromString(QLatin1String(row.d), Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy"));
        // toString gives an empty string for a JSON number, so this also proves that the date was
        // written as text.
        EXPECT_EQ(v("D").toString(), day);
        // The first ten characters are the date, as in 31.03.1893; the time is not compared.
        EXPECT_EQ(v("E").toString().left(10), QString::fromLatin1(row.shown_s).left(10)) << row.s;
        ASSERT_GT(csv_lines.size(), i + 1);
        // The separators tie the fields together; the first record must contain
        // 8176441668080,3268;0,000000001;31.12.1899.
        EXPECT_TRUE(csv_lines[i + 1].contains(QLatin1String(row.shown_a) + u';' + QLatin1String(row.shown_b) + u';' + day))
            << csv_lines[i + 1].toStdString();
        // The bracket before and the end tag after pin the whole cell, so extra digits would fail.
        EXPECT_TRUE(html_text.contains(u'>' + QLatin1String(row.shown_a) + QLatin1String("</td>"))) << row.shown_a;
        EXPECT_TRUE(html_text.contains(u'>' + QLatin1String(row.shown_b) + QLatin1String("</td>"))) << row.shown_b;
    }
}

// The field dialog: its caption by format, a box per field, only the ticked ones written;
// cancel writes nothing.
TEST_F(DatasetExcel, FieldDialogChoosesAndCancels)
{
    test::AnsweringDialogGuard dialog;
    auto ds = records(3);
    // Only NAZIV is ticked. The last argument of the call is false here, where the tests without a
    // dialog pass true.
    dialog.answers.checks = {{QStringLiteral("NAZIV"), true}};
    DatasetExcelResult r = write_dataset_excel(*ds, dir.filePath(QStringLiteral("a.xls")), false, false);
    ASSERT_TRUE(r.written);
    // The dialog's own caption comes first, then the boxes in field order.
    EXPECT_EQ(dialog.answers.captions,
              QStringList({QStringLiteral("Izvoz podatkov v XLS datoteko"), QStringLiteral("SIFRA"), QStringLiteral("NAZIV"),
                           QStringLiteral("ZNESEK"), QStringLiteral("DATUM")}));
    READ_WORKBOOK_OR_SKIP(book, r.file_name);
    const QJsonObject cells = book.value(QStringLiteral("sheets")).toArray()[0].toObject().value(QStringLiteral("cells")).toObject();
    // NAZIV moves up to column A: an unticked field leaves no empty column.
    EXPECT_EQ(cells.value(QStringLiteral("A1")).toObject().value(QStringLiteral("v")).toString(), QStringLiteral("NAZIV"));
    EXPECT_FALSE(cells.contains(QStringLiteral("B1")));

    // From here on the dialog answers with cancel, for the same dataset and a new file name.
    dialog.answers.result = kModalCancel;
    r = write_dataset_excel(*ds, dir.filePath(QStringLiteral("b.xls")), true, false);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.written);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("b.XLS"))));
    // Neither the export nor the cancel may bring up a message.
    EXPECT_TRUE(ui->messages().empty());
}

// A missing folder is an error box naming the file.
TEST_F(DatasetExcel, FileErrorsNameTheFileAndLoseNothing)
{
    auto ds = records(2);
    // The folder "nope" is never created, so the file cannot be opened there.
    const DatasetExcelResult r = write_dataset_excel(*ds, dir.filePath(QStringLiteral("nope/PODATKI.XLS")), true, true);
    EXPECT_FALSE(r.written);
    // Asserted, because the lines below read the first message.
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->messages()[0].kind, MessageKind::Error);
    EXPECT_TRUE(ui->messages()[0].text.contains(QStringLiteral("PODATKI.XLS"))) << ui->messages()[0].text.toStdString();
}

}  // namespace
}  // namespace zeter
