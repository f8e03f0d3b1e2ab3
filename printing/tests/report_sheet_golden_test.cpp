// One report over a real table of awkward values (ties at .5 in both signs, big and
// tiny amounts, NULLs, dates around 1900, texts with quotes, ";", line breaks and
// Slovenian letters) through a spreadsheet slot to XLS, XLSX and CSV, on graphic output
// and as text: every file and report text compared with golden files. The first rows are
// shown as the readers see them, every byte of the rest by its digest; 4,200 more records
// make the sheet's row store spill to its file.

#include "report_fixture.h"

#include "core/db/query.h"
#include "core/settings/settings.h"
#include "core/system/open_with_program.h"
#include "core/text/win1250.h"
#include "printing/export/spreadsheet_output.h"
#include "printing/files/report_csv.h"
#include "testsupport/temp_database.h"
#include "testsupport/workbook_reader.h"
#include "testsupport/zip_entries.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Prints one table through a single report definition to each output target and compares the
// result with a golden file per target. SetUp fills the table and installs the spreadsheet and CSV
// writers with a desktop opener that opens nothing; TearDown puts the previous ones back. Every
// test calls run, which sets the output, adds the columns, prints all records and finishes. The
// test then takes the file from the temporary folder, or the text handed to the fixture, and
// reduces it to readable text plus digests.
enum class Target { Xls, Xlsx, Csv, Text, Graphic };

QString digest(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The first `lines` lines, the line count and the digest of the whole text.
QString head_and_digest(const QString& text, int lines) {
    // A text that ends in CR LF gives an empty last element, which is counted too: "a\r\nb\r\n"
    // makes 3 lines. A lone LF does not split.
    const QStringList all = text.split(QStringLiteral("\r\n"));
    // The arguments go into the literal alone, before the texts are joined, so a percent sign in
    // the report text is never taken for a placeholder.
    return all.mid(0, lines).join(u'\n') + QStringLiteral("\n...\nlines %1 md5 %2\n")
                                               .arg(all.size())
                                               .arg(digest(text.toUtf8()));
}

// Indented JSON puts each value on its own line, so a mismatch points at single cells; QJsonObject
// keeps its keys sorted, which makes the order stable.
QString cells_of(const QJsonObject& workbook) {
    return QString::fromUtf8(QJsonDocument(workbook).toJson(QJsonDocument::Indented));
}

class ReportSheetGolden : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        write_setting(QString(), QStringLiteral("XLS_IZPIS_MAIL"), 0);
        // Answers true as if the file had been opened, so no desktop program starts. The setters
        // return what they replace, which TearDown needs.
        previous_opener_ = set_desktop_opener([](const QUrl&) { return true; });
        previous_sheet_ = set_report_back_end(kSpreadsheetBackEnd, [](OTiskal& o) { return write_spreadsheet(o); });
        previous_csv_ = set_report_back_end(kCsvBackEnd, write_report_csv);
        db_.exec("CREATE TABLE ART (ID INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(70), ZNESEK DOUBLE PRECISION, "
                 "CENA DOUBLE PRECISION, KOL DOUBLE PRECISION, KOS INTEGER, DATUM DATE, CAS TIMESTAMP, DA SMALLINT)");
        // Binary fractions matter here: 0.125 is an exact tie at two decimals, while 2.675 and
        // 1.005 are stored slightly below theirs. 0.49999999999999994 is the largest double under
        // 0.5, and adding 0.5 to it before cutting off would give 1. The dates 1900-02-28 and
        // 1900-03-01 lie on both sides of the 29 February 1900 that spreadsheet serials count
        // although it never existed.
        const char* rows[] = {
            "1, 'Čaj; \"zeleni\"', 0.125, 2.5, 1.00005, -3, '2024-02-29', '2024-02-29 13:45:30', 1",
            "2, '<script>', -0.125, -2.5, -1.00005, 0, '1900-03-01', '1900-03-01 00:00:00', 0",
            "3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL",
            "4, '  presledki  ', 2.675, 1.5, 0.00005, 2147483647, '1900-02-28', '1999-12-31 23:59:59', 1",
            "5, 'Velik', 123456789012.345, 1e15, 99999999.99995, -2147483647, '2100-01-01', NULL, 0",
            "6, 'Majhen', 1e-7, -1e-7, -0.00004, 1, '1899-12-31', '1899-12-31 12:00:00', NULL",
            "7, 'Negativen', -1234567.895, -0.5, -0.00005, -1, '1970-01-01', NULL, 1",
            "8, '', -0.004, 0.5, 1234.56789, NULL, NULL, '2026-06-30 00:00:01', 0",
            "9, 'Vrstica' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'druga', 0.015, 3.5, -0.00015, 7, "
            "'2000-02-29', '2000-02-29 06:07:08', 1",
            "10, 'Zelo dolgo besedilo, ki je daljše od širine stolpca izpisa in še malo', 1.005, -3.5, 0.00025, 12, "
            "'1900-01-01', '1900-01-01 00:00:00', 0",
            "11, 'Šparglji in žganci', -0.005, 0.49999999999999994, 1e-300, -7, '2024-12-31', NULL, 1",
            "12, 'x', 9.995, 1e20, -1e15, 100, '1999-01-01', '1999-01-01 12:30:00', 0",
            "13, '=HYPERLINK(\"https://example.com/a?b=1&c=2\")', -999999999.995, -1.5, 0.5, -100, "
            "'2015-06-15', NULL, 1",
            "14, '\"', -0.0049999, 0.0, -0.0, 5, '2015-06-16', '2015-06-16 23:59:59', 0",
        };
        for (const char* r : rows) db_.exec(QString::fromUtf8("INSERT INTO ART VALUES (%1)").arg(QString::fromUtf8(r)));
        // IDs 101 to 4300, all computed from I, so the digests stay the same on every run. ZNESEK
        // runs from -262.375 to 262.5 in steps of 0.125, where each odd multiple is again a tie at
        // two decimals.
        db_.exec("EXECUTE BLOCK AS DECLARE I INTEGER = 101; BEGIN WHILE (I <= 4300) DO BEGIN "
                 "INSERT INTO ART VALUES (:I, 'Artikel ' || :I, (:I - 2200) * 0.125, MOD(:I, 7) - 3.5, :I / 3.0, "
                 ":I - 2200, DATEADD(MOD(:I, 3000) DAY TO DATE '2015-01-01'), "
                 "DATEADD(:I * 37 SECOND TO TIMESTAMP '2020-05-01 00:00:00'), MOD(:I, 2)); I = I + 1; END END");
    }
    void TearDown() override {
        set_report_back_end(kCsvBackEnd, std::move(previous_csv_));
        set_report_back_end(kSpreadsheetBackEnd, std::move(previous_sheet_));
        set_desktop_opener(std::move(previous_opener_));
    }

    // The report to the target; the report text as it stood before the output.
    QString run(Target target) {
        // The digests depend on the order of records, so it is fixed here.
        auto q = db_.query("SELECT * FROM ART ORDER BY ID");
        std::unique_ptr<PrintReport> r = fixture_.text_report("Artikli", "Vse vrednosti");
        // ASSERT macros need a void function, so a failure goes back to the test as text.
        if (!r) return QStringLiteral("(the report did not start)");
        if (target == Target::Graphic) {
            r->output().kind = 6;
            r->ApplyOutputKind();
        } else if (target != Target::Text) {
            r->SetOutputExcel(dir_.filePath("izpis"), false, true, false);
            OTiskal& o = r->output();
            o.quiet = true;
            o.sheet_format = target == Target::Xlsx ? SpreadsheetFormat::Xlsx : SpreadsheetFormat::Xls;
            // Csv keeps the Xls sheet format from the line above; this flag alone tells the two
            // targets apart.
            o.csv = target == Target::Csv;
            o.sheet_freeze_rows = o.sheet_best_fit = o.sheet_sum_row = true;
            // Record 12 has KOS 100, exactly on the second limit. Record 8 has ZNESEK -0.004,
            // which is below 0 although it rounds to zero at two decimals.
            o.grid_colour_conditions = {{"ZNESEK:R", "<", "0"}, {"KOS:I", ">=", "100"}};
            if (target == Target::Xlsx) {
                r->fields().sheet_amount_format = QStringLiteral("#,##0.00;[Red]-#,##0.00");
                r->fields().sheet_integer_format = QStringLiteral("0");
            }
        }
        // The chain stops at the first refused column. The order of the calls is the order of
        // columns in the golden files; Znesek, Cena and Kos are summed, Količina is not.
        bool ok = r->AddIntegerColumn(1, "Št.", 5, nullptr, 0, q.get(), "ID", {}, 0, "!5") &&
                  r->AddTextColumn(1, "Naziv", 24, nullptr, 0, q.get(), "NAZIV") &&
                  r->AddNumberColumn(1, "Znesek", 12, 2, nullptr, true, q.get(), "ZNESEK") &&
                  r->AddNumberColumn(1, "Cena", 8, 0, nullptr, true, q.get(), "CENA") &&
                  r->AddNumberColumn(1, "Količina", 14, 4, nullptr, false, q.get(), "KOL") &&
                  r->AddIntegerColumn(1, "Kos", 11, nullptr, -1, q.get(), "KOS") &&
                  r->AddDateColumn(1, "Datum", 10, nullptr, 0, q.get(), "DATUM") &&
                  r->AddDateColumn(1, "Čas", 19, nullptr, 0, q.get(), "CAS", {}, 0, "dd.mm.yyyy hh:nn:ss") &&
                  r->AddBooleanColumn(1, "Da", 2, nullptr, 0, q.get(), "DA");
        if (!ok) return QStringLiteral("(a column was refused)");
        // The columns have no value pointer and take their values from the query's current record,
        // so each PrintRecord must come before the next step.
        for (q->first(); !q->eof(); q->next()) r->PrintRecord();
        r->EndListing();
        QString text;
        const bool handed = target == Target::Text || target == Target::Graphic;
        // For file targets the text is taken before Finish. The fixture gets its copy only when
        // Finish hands the stream over, so that one is read afterwards.
        if (!handed && r->output().stream) text = r->output().stream->text();
        r->Finish();
        // The print date is replaced, otherwise the golden texts would differ from day to day.
        return test::without_today(handed ? fixture_.handed.text : text);
    }

    QString path(const QString& name) const { return dir_.filePath(name); }

    test::ReportFixture fixture_;
    test::TempDatabase db_;
    // Removed with its files after each test, so no test can find the output of another.
    QTemporaryDir dir_;

private:
    DesktopOpener previous_opener_;
    ReportBackEnd previous_sheet_, previous_csv_;
};

TEST_F(ReportSheetGolden, XlsFileIsAsBefore) {
    const QString text = run(Target::Xls);
    ASSERT_TRUE(QFile::exists(path("izpis.XLS"))) << fixture_.boxes().join('\n').toStdString();
    READ_WORKBOOK_OR_SKIP(book, path("izpis.XLS"), 20);
    QFile f(path("izpis.XLS"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The cells show what differs; the digest also catches a change in bytes that leaves the cells
    // alike.
    const QString produced = cells_of(book) + QStringLiteral("file md5 %1\n").arg(digest(f.readAll()));
    EXPECT_EQ(produced.toStdString(), test::golden("report_sheet.xls.txt", produced).toStdString());
    // Nothing reads the report text of a spreadsheet slot: it stays empty.
    EXPECT_TRUE(text.isEmpty()) << text.left(200).toStdString();
    EXPECT_TRUE(fixture_.boxes().isEmpty()) << fixture_.boxes().join('\n').toStdString();
}

TEST_F(ReportSheetGolden, XlsxFileIsAsBefore) {
    run(Target::Xlsx);
    const QString file = path("izpis.xlsx");
    ASSERT_TRUE(QFile::exists(file)) << fixture_.boxes().join('\n').toStdString();
    READ_WORKBOOK_OR_SKIP(book, file, 20);
    QString produced = cells_of(book);
    // Zip entries carry modification times, so the unpacked parts are compared instead of the
    // whole file.
    for (const char* part : {"xl/worksheets/sheet1.xml", "xl/styles.xml"}) {
        const QByteArray bytes = test::zip_entry(file, part);
        produced += QStringLiteral("%1 %2 bytes md5 %3\n").arg(part).arg(bytes.size()).arg(digest(bytes));
    }
    EXPECT_EQ(produced.toStdString(), test::golden("report_sheet.xlsx.txt", produced).toStdString());
}

TEST_F(ReportSheetGolden, CsvFileIsAsBefore) {
    run(Target::Csv);
    QFile f(path("izpis.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << fixture_.boxes().join('\n').toStdString();
    const QByteArray bytes = f.readAll();
    // The head is decoded to be readable, and its digest is of the text as UTF-8; the last digest
    // covers the Windows-1250 bytes as written.
    const QString produced = head_and_digest(from_win1250(bytes), 20) + QStringLiteral("file md5 %1\n").arg(digest(bytes));
    EXPECT_EQ(produced.toStdString(), test::golden("report_sheet.csv.txt", produced).toStdString());
}

TEST_F(ReportSheetGolden, GraphicRecordsAreAsBefore) {
    const QString text = run(Target::Graphic);
    // The text comes from the hand-over, so a missing or repeated one is reported before the texts
    // are compared.
    ASSERT_EQ(fixture_.handed.calls, 1);
    const QString produced = head_and_digest(text, 60);
    EXPECT_EQ(produced.toStdString(), test::golden("report_sheet_graphic.txt", produced).toStdString());
}

TEST_F(ReportSheetGolden, TextListingIsAsBefore) {
    const QString text = run(Target::Text);
    ASSERT_EQ(fixture_.handed.calls, 1);
    const QString produced = head_and_digest(text, 40);
    EXPECT_EQ(produced.toStdString(), test::golden("report_sheet_listing.txt", produced).toStdString());
}

}  // namespace
}  // namespace zeter
