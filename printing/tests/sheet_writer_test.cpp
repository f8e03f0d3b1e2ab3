/*
 * Writes workbooks as XLS and as XLSX through one SheetWriter interface and checks what a reader
 * finds in the finished files. A parameterised fixture supplies the format, the file suffix and a
 * temporary folder, so one test body serves both formats and branches just where their results
 * differ. The usual path is to create a writer for a file, add a sheet, write rows from top to
 * bottom, close, and then load the file as JSON and look up cells by references such as B4. Bad
 * calls do not throw: the error stays with the writer and shows when it is closed. The tests
 * outside the fixture cover format limits, the width count of numbers and the compound file that
 * holds an XLS.
 */
#include "printing/sheets/compound_file.h"
#include "printing/sheets/sheet_writer.h"
#include "testsupport/workbook_reader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// The suffix includes the dot, since path() simply appends it to the base name.
struct FormatCase {
    SpreadsheetFormat format;
    const char* suffix;
};

// Google Test builds a new fixture for each test and format, so the folder starts empty every time
// and is removed with the fixture. The check that nothing is left behind relies on that.
class SheetWriterFormats : public ::testing::TestWithParam<FormatCase> {
protected:
    QString path(const QString& base) const { return dir.filePath(base + QLatin1String(GetParam().suffix)); }
    QTemporaryDir dir;
};

// Anything missing on the way, be it the cell list or the cell, gives an empty object and not an
// error. Its values then read as "", 0 or false, so an EXPECT_FALSE on a cell passes for an absent
// cell too.
QJsonObject cell(const QJsonObject& sheet, const char* ref)
{
    return sheet.value(QStringLiteral("cells")).toObject().value(QLatin1String(ref)).toObject();
}

// One workbook with every feature of the interface, read back by the format's reader.
TEST_P(SheetWriterFormats, EveryFeatureReadsBack)
{
    const QString file = path(QStringLiteral("all"));
    auto w = create_sheet_writer(GetParam().format, file);
    ASSERT_TRUE(w->add_sheet(QStringLiteral("Prvi čšž")));
    w->freeze_rows(1);
    w->set_column_width(0, 30);
    w->set_column_hidden(3, true);
    // Rows and columns count from 0 here and the range includes its last cell, so 0, 0 to 0, 2
    // reads back as A1:C1.
    w->merge(0, 0, 0, 2, QStringLiteral("Naslov"), {.bold = true});
    w->set_row_height(1, 40);
    w->write_text(1, 0, QStringLiteral("Dve\nvrstici"), {.bold = true, .wrap = true});
    w->write_text(1, 1, QStringLiteral("Znesek"), {.bold = true});
    for (int r = 2; r < 5; ++r) {
        w->write_text(r, 0, QStringLiteral("vrsta %1 ščž").arg(r));
        w->write_number(r, 1, 1000.5 * r, {.number_format = QStringLiteral("#,##0.000")});
        w->write_number(r, 2, r, {.number_format = QStringLiteral("#,##0"), .fill = qRgb(255, 0, 0)});
        // The three dates run from 28 February to 1 March 2024, so that row 3, read back as D4,
        // holds the leap day.
        w->write_date(r, 3, QDate(2024, 2, 28).addDays(r - 2), {.number_format = QStringLiteral("dd.mm.yyyy")});
    }
    w->write_hyperlink(5, 0, QStringLiteral("https://example.com/a?b=1"), QStringLiteral("povezava"));
    // The sum stands in B7 over rows 2 to 4 of column 1, that is B3:B5. The caller also passes the
    // result for the file to hold: 1000.5 * (2 + 3 + 4) = 9004.5.
    w->write_sum(6, 1, 2, 1, 4, 1, 9004.5, {.number_format = QStringLiteral("#,##0.000"), .bold = true});
    // A row's cells out of column order.
    w->write_text(7, 2, QStringLiteral("desno"));
    w->write_number(7, 1, 7);
    w->write_text(7, 0, QStringLiteral("levo"));
    w->best_fit_columns();
    // Adding a sheet leaves the first one for good in this sequence, so everything for "Prvi čšž",
    // best fit included, is done before this call.
    ASSERT_TRUE(w->add_sheet(QStringLiteral("Drugi")));
    w->write_text(0, 0, QStringLiteral("sam"));
    ASSERT_TRUE(w->close()) << w->last_error().toStdString();

    READ_WORKBOOK_OR_SKIP(book, file);
    const QJsonArray sheets = book.value(QStringLiteral("sheets")).toArray();
    ASSERT_EQ(sheets.size(), 2);
    const QJsonObject s = sheets[0].toObject();
    EXPECT_EQ(s.value(QStringLiteral("name")).toString(), QStringLiteral("Prvi čšž"));
    EXPECT_EQ(sheets[1].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Drugi"));
    // One frozen row is reported as the first cell that still scrolls, A2.
    EXPECT_EQ(s.value(QStringLiteral("freeze")).toString(), QStringLiteral("A2"));
    EXPECT_EQ(s.value(QStringLiteral("merges")).toArray(), QJsonArray({QStringLiteral("A1:C1")}));
    EXPECT_TRUE(cell(s, "A1").value(QStringLiteral("bold")).toBool());
    EXPECT_EQ(cell(s, "A1").value(QStringLiteral("v")).toString(), QStringLiteral("Naslov"));
    EXPECT_TRUE(cell(s, "A2").value(QStringLiteral("wrap")).toBool());
    EXPECT_EQ(cell(s, "A2").value(QStringLiteral("v")).toString(), QStringLiteral("Dve\nvrstici"));
    EXPECT_DOUBLE_EQ(s.value(QStringLiteral("heights")).toObject().value(QStringLiteral("2")).toDouble(), 40);
    EXPECT_EQ(cell(s, "A3").value(QStringLiteral("v")).toString(), QStringLiteral("vrsta 2 ščž"));
    EXPECT_DOUBLE_EQ(cell(s, "B4").value(QStringLiteral("v")).toDouble(), 3001.5);
    EXPECT_EQ(cell(s, "B4").value(QStringLiteral("fmt")).toString(), QStringLiteral("#,##0.000"));
    // The plain number next to bold cells must not pick up their weight, and B3 below must not
    // pick up the red fill of C3: a style belongs to one cell.
    EXPECT_FALSE(cell(s, "B4").value(QStringLiteral("bold")).toBool());
    EXPECT_EQ(cell(s, "C3").value(QStringLiteral("fill")).toString(), QStringLiteral("FF0000"));
    EXPECT_EQ(cell(s, "C3").value(QStringLiteral("fmt")).toString(), QStringLiteral("#,##0"));
    EXPECT_TRUE(cell(s, "B3").value(QStringLiteral("fill")).isNull());
    EXPECT_EQ(cell(s, "D4").value(QStringLiteral("fmt")).toString(), QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(cell(s, "A6").value(QStringLiteral("link")).toString(), QStringLiteral("https://example.com/a?b=1"));
    EXPECT_EQ(cell(s, "A6").value(QStringLiteral("v")).toString(), QStringLiteral("povezava"));
    EXPECT_TRUE(cell(s, "B7").value(QStringLiteral("bold")).toBool());
    EXPECT_EQ(s.value(QStringLiteral("hidden")).toArray(), QJsonArray({QStringLiteral("D")}));
    EXPECT_EQ(cell(s, "A8").value(QStringLiteral("v")).toString(), QStringLiteral("levo"));
    EXPECT_DOUBLE_EQ(cell(s, "B8").value(QStringLiteral("v")).toDouble(), 7);
    EXPECT_EQ(cell(s, "C8").value(QStringLiteral("v")).toString(), QStringLiteral("desno"));
    // The two formats read back differently. From XLSX come the formula text and a date, from XLS
    // the stored result and the bare day number: 1 January 2024 is 45292, and 59 days later, on 29
    // February, it is 45351.
    if (GetParam().format == SpreadsheetFormat::Xlsx) {
        EXPECT_EQ(cell(s, "B7").value(QStringLiteral("v")).toString(), QStringLiteral("=SUM(B3:B5)"));
        // 29 February 2024: the reader turns the day number back into the date.
        EXPECT_EQ(cell(s, "D4").value(QStringLiteral("v")).toString(), QStringLiteral("2024-02-29T00:00:00"));
    } else {
        EXPECT_DOUBLE_EQ(cell(s, "B7").value(QStringLiteral("v")).toDouble(), 9004.5);
        EXPECT_DOUBLE_EQ(cell(s, "D4").value(QStringLiteral("v")).toDouble(), 45351);
    }
    // Best fit replaces the set width: the longest text of column A is "vrsta 4 ščž" (the
    // link shows "povezava", the wrapped heading's longest line is 7).
    const QJsonObject widths = s.value(QStringLiteral("widths")).toObject();
    // The longest text has 11 characters, and the tolerance leaves room for the margin a format
    // adds. Had the width of 30 set earlier survived, this would fail.
    EXPECT_NEAR(widths.value(QStringLiteral("A")).toDouble(), 12, 1.0);
    EXPECT_GT(widths.value(QStringLiteral("B")).toDouble(), 8);

    // The cross-check: gnumeric reads the same values and computes the sum.
    SSCONVERT_CSV_OR_SKIP(csv, file);
    EXPECT_TRUE(csv.contains(QStringLiteral("vrsta 3 ščž"))) << csv.toStdString();
    // The CSV holds the sum as a value, which checks the formula's range and not just its text.
    EXPECT_TRUE(csv.contains(QStringLiteral("9004.5"))) << csv.toStdString();
}

// Enough distinct texts, some not Latin-1, that the shared strings run over several
// records (XLS: CONTINUE, a string split across two records).
TEST_P(SheetWriterFormats, ManyLongTextsSurvive)
{
    const QString file = path(QStringLiteral("texts"));
    auto w = create_sheet_writer(GetParam().format, file);
    ASSERT_TRUE(w->add_sheet(QStringLiteral("S01")));
    // The leading number makes each text distinct, so none can be shared with another. The
    // four-letter pattern repeats 40 to 56 times, giving 160 to 224 characters, and every third
    // text uses letters outside Latin-1, so narrow and wide strings alternate across the record
    // borders.
    auto text = [](int r) {
        return QStringLiteral("%1 %2").arg(r).arg(QString(r % 3 == 0 ? QStringLiteral("čžš€") : QStringLiteral("abcd")).repeated(40 + r % 17));
    };
    for (int r = 0; r < 400; ++r)
        w->write_text(r, 0, text(r));
    // At two bytes a character this text takes 40000 bytes, more than the 8224 one XLS record can
    // hold, so a single string has to run over several records.
    w->write_text(400, 0, QString(QStringLiteral("ž")).repeated(20000));
    ASSERT_TRUE(w->close()) << w->last_error().toStdString();
    READ_WORKBOOK_OR_SKIP(book, file);
    const QJsonObject s = book.value(QStringLiteral("sheets")).toArray()[0].toObject();
    const QJsonObject cells = s.value(QStringLiteral("cells")).toObject();
    // The exact count catches a text that was dropped as well as a stray extra cell. The loop
    // below uses ASSERT so that one shifted string stops the test instead of reporting hundreds of
    // followers.
    ASSERT_EQ(cells.size(), 401);
    for (int r = 0; r < 400; ++r)
        ASSERT_EQ(cells.value(QStringLiteral("A%1").arg(r + 1)).toObject().value(QStringLiteral("v")).toString(), text(r)) << r;
    EXPECT_EQ(cells.value(QStringLiteral("A401")).toObject().value(QStringLiteral("v")).toString().size(), 20000);
}

// A line break in XLSX is LF alone, as every reader shows it; XLS keeps the text as written.
TEST_P(SheetWriterFormats, LineBreaksReadAsWritten)
{
    const QString file = path(QStringLiteral("breaks"));
    const QString texts[] = {QStringLiteral("Prva\r\nDruga"), QStringLiteral("a\rb"), QStringLiteral("x\ny"),
                             QStringLiteral("\r\n\r\n")};
    // A pair of CR and LF becomes one break, not two, and a CR alone becomes a break as well, so
    // "\r\n\r\n" ends as two LF.
    const QString xlsx[] = {QStringLiteral("Prva\nDruga"), QStringLiteral("a\nb"), QStringLiteral("x\ny"),
                            QStringLiteral("\n\n")};
    const bool is_xlsx = GetParam().format == SpreadsheetFormat::Xlsx;
    auto w = create_sheet_writer(GetParam().format, file);
    ASSERT_TRUE(w->add_sheet(QStringLiteral("S")));
    for (int r = 0; r < 4; ++r)
        w->write_text(r, 0, texts[r], {.wrap = true});
    // Merged titles and link captions take the same text through other calls, so the rule for line
    // breaks has to hold there too.
    w->merge(4, 0, 4, 1, texts[0]);
    w->write_hyperlink(5, 0, QStringLiteral("https://example.com/"), texts[0]);
    ASSERT_TRUE(w->close()) << w->last_error().toStdString();
    READ_WORKBOOK_OR_SKIP(book, file);
    const QJsonObject s = book.value(QStringLiteral("sheets")).toArray()[0].toObject();
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(cell(s, QStringLiteral("A%1").arg(r + 1).toLatin1().constData()).value(QStringLiteral("v")).toString(),
                  is_xlsx ? xlsx[r] : texts[r]) << r;
    for (const char* ref : {"A5", "A6"})
        EXPECT_EQ(cell(s, ref).value(QStringLiteral("v")).toString(), is_xlsx ? xlsx[0] : texts[0]) << ref;
    if (!is_xlsx)
        return;
    SSCONVERT_CSV_OR_SKIP(csv, file);
    // This is how a carriage return kept in XLSX text would show up: as its escape, visible to the
    // user.
    EXPECT_FALSE(csv.contains(QStringLiteral("_x000D_"))) << csv.toStdString();
    EXPECT_TRUE(csv.contains(QStringLiteral("Prva\nDruga"))) << csv.toStdString();
}

// Writing out of order, outside the sheet or without one is refused with a reason, and a
// failed workbook is not reported written.
TEST_P(SheetWriterFormats, BadCallsAreErrors)
{
    // The text in error_part is a piece of the writer's Slovene message, enough to tell one
    // refusal from another without fixing the whole wording.
    struct Case {
        const char* what;
        std::function<void(SheetWriter&)> act;
        const char* error_part;
    };
    const std::vector<Case> cases = {
        {"row before the last", [](SheetWriter& w) { w.add_sheet("A"); w.write_text(5, 0, "x"); w.write_text(4, 0, "y"); }, "je že zapisana"},
        {"no sheet", [](SheetWriter& w) { w.write_text(0, 0, "x"); }, "Ni delovnega lista"},
        {"bad sheet name", [](SheetWriter& w) { w.add_sheet("a:b"); }, "Neveljavno ime"},
        {"same name twice", [](SheetWriter& w) { w.add_sheet("List"); w.add_sheet("LIST"); }, "že obstaja"},
        {"negative column", [](SheetWriter& w) { w.add_sheet("A"); w.write_number(0, -1, 1); }, "zunaj lista"},
        {"nothing written", [](SheetWriter&) {}, "nima delovnih listov"},
    };
    for (const Case& c : cases) {
        const QString file = path(QString::fromLatin1(c.what));
        auto w = create_sheet_writer(GetParam().format, file);
        // The calls inside ignore their results on purpose of the check: the first error must
        // survive until close() returns false and last_error() names it. "List" and "LIST" clash
        // because sheet names are compared without regard to case.
        c.act(*w);
        EXPECT_FALSE(w->close()) << c.what;
        EXPECT_TRUE(w->last_error().contains(QString::fromUtf8(c.error_part))) << c.what << ": " << w->last_error().toStdString();
        // The writer is destroyed before the folder is listed, so whatever it cleans up at the end
        // of its life has been cleaned up. The folder is shared by the cases, and a leftover would
        // fail its own case first.
        w.reset();
        // Nothing is left behind: no workbook, no partial file.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList()) << c.what;
    }
    // A failed workbook leaves the old file of its name as it was.
    const QString old = path(QStringLiteral("old"));
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    {
        auto w = create_sheet_writer(GetParam().format, old);
        // Row 3 followed by row 2 breaks the row order, which makes close() fail after some
        // content has already been accepted.
        w->add_sheet(QStringLiteral("A"));
        w->write_text(3, 0, QStringLiteral("x"));
        w->write_text(2, 0, QStringLiteral("y"));
        EXPECT_FALSE(w->close());
    }
    // The file is opened again only after the failed writer is gone, so the check also covers what
    // its destructor does to the old file.
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    // A folder that does not exist.
    auto w = create_sheet_writer(GetParam().format, dir.filePath(QStringLiteral("missing/x") + QLatin1String(GetParam().suffix)));
    w->add_sheet(QStringLiteral("A"));
    w->write_text(0, 0, QStringLiteral("x"));
    // The missing folder has to surface here at the latest, and with a reason, even though the
    // calls before it are made as usual.
    EXPECT_FALSE(w->close());
    EXPECT_FALSE(w->last_error().isEmpty());
}

// Every number reads back as the very double, those that need 17 digits too, on each
// sheet and in cells written out of column order; a number written over by a text is text.
TEST_P(SheetWriterFormats, NumbersReadBackAsTheVeryDouble)
{
    // The list mixes values that need 17 digits, such as 0.1 + 0.2, with close neighbours near
    // 8176441668080.33, very small and very large ones, and plain ones like 12.5. The literal
    // 9007199254740993.0 is not a double itself and is already rounded by the compiler, so the
    // comparison is with the double and not with the digits written here.
    const double values[] = {0.1 + 0.2, 8176441668080.3262, 8176441668080.327, 1.0 / 3, -2.0 / 3, 123456789012345678.0,
                             1.2345678901234567e-300, -2.2250738585072014e-308, 9007199254740993.0, 0.1, 1e22, 12.5};
    const QString file = path(QStringLiteral("numbers"));
    auto w = create_sheet_writer(GetParam().format, file);
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("B")}) {
        ASSERT_TRUE(w->add_sheet(name));
        for (int r = 0; r < 3000; ++r) {  // past the writer's reading window
            // The second sheet holds the negated values, so numbers that end up on the wrong sheet
            // do not match.
            const double v = values[r % std::size(values)] * (name == "B" ? -1 : 1);
            // Column C is written before A and B, so the cells of each row have to be put in order
            // without losing a value.
            w->write_number(r, 2, v, {.number_format = QStringLiteral("0.00")});
            w->write_number(r, 0, v + r);
            // The text imitates the markup of the number in column C of its own row. A writer or
            // reader that searched the sheet for such a piece would hit the text instead of the
            // cell.
            w->write_text(r, 1, QStringLiteral("besedilo <c r=\"C%1\"><v>1</v>").arg(r + 1));
        }
        w->write_number(3000, 0, 0.1 + 0.2);
        // The second write to the same cell replaces the first, so A3001 must come back as text
        // and not as 0.30000000000000004.
        w->write_text(3000, 0, QStringLiteral("čez"));
    }
    ASSERT_TRUE(w->close()) << w->last_error().toStdString();

    READ_WORKBOOK_OR_SKIP(book, file);
    const QJsonArray sheets = book.value(QStringLiteral("sheets")).toArray();
    ASSERT_EQ(sheets.size(), 2);
    for (int k = 0; k < 2; ++k) {
        const QJsonObject s = sheets[k].toObject();
        // Mismatches are counted, so a general fault gives one message per sheet and not
        // thousands. The comparison is exact; a tolerance would hide a lost last digit. The sum v
        // + r is computed the same way as when writing, so both sides round alike.
        int wrong = 0;
        for (int r = 0; r < 3000; ++r) {
            const double v = values[r % std::size(values)] * (k == 1 ? -1 : 1);
            const QString at = QString::number(r + 1);
            const QJsonObject cells = s.value(QStringLiteral("cells")).toObject();
            if (cells.value(QStringLiteral("C") + at).toObject().value(QStringLiteral("v")).toDouble() != v ||
                cells.value(QStringLiteral("A") + at).toObject().value(QStringLiteral("v")).toDouble() != v + r ||
                cells.value(QStringLiteral("B") + at).toObject().value(QStringLiteral("v")).toString() !=
                    QStringLiteral("besedilo <c r=\"C%1\"><v>1</v>").arg(r + 1))
                ++wrong;
        }
        EXPECT_EQ(wrong, 0) << "sheet " << k + 1;
        EXPECT_EQ(cell(s, "A3001").value(QStringLiteral("v")).toString(), QStringLiteral("čez"));
    }
}

// Dates and stamps before 1900, which have no day number, are texts; one of 1900 on is a
// date; an invalid one is empty.
TEST_P(SheetWriterFormats, DatesBefore1900AreTexts)
{
    const QString file = path(QStringLiteral("dates"));
    auto w = create_sheet_writer(GetParam().format, file);
    ASSERT_TRUE(w->add_sheet(QStringLiteral("A")));
    const CellStyle date{.number_format = QStringLiteral("dd.mm.yyyy")};
    const CellStyle stamp{.number_format = QStringLiteral("dd.mm.yyyy hh:mm:ss")};
    // The dates reach from the day before the first day number back to the year 1.
    const QDate dates[] = {QDate(1899, 12, 31), QDate(1800, 2, 28), QDate(1, 1, 1), QDate(1582, 10, 15),
                           QDate(1893, 3, 31)};
    int row = 0;
    for (const QDate& d : dates) {
        w->write_date(row, 0, d, date);
        // Three stamps per date: midnight, which reads back as the day alone; a time with
        // milliseconds, which keeps .678; and a time on the full second, which shows no fraction.
        w->write_datetime(row, 1, QDateTime(d, QTime(0, 0)), stamp);
        w->write_datetime(row, 2, QDateTime(d, QTime(13, 4, 5, 678)), stamp);
        w->write_datetime(row, 3, QDateTime(d, QTime(23, 59, 59)), stamp);
        ++row;
    }
    // After the loop row is 5, so these two cells are A6 and B6, and row also tells the checks
    // below how many text rows there are.
    w->write_date(row, 0, QDate(1900, 1, 1), date);
    w->write_date(row, 1, QDate(), date);
    ASSERT_TRUE(w->close()) << w->last_error().toStdString();

    READ_WORKBOOK_OR_SKIP(book, file);
    const QJsonObject s = book.value(QStringLiteral("sheets")).toArray()[0].toObject();
    for (int r = 0; r < row; ++r) {
        // Qt writes the month as MM, while the number format of the sheet uses mm for it.
        const QString day = dates[r].toString(QStringLiteral("dd.MM.yyyy"));
        const QString at = QString::number(r + 1);
        auto v = [&](const char* col) {
            return cell(s, (QLatin1String(col) + at).toLatin1().constData()).value(QStringLiteral("v")).toString();
        };
        EXPECT_EQ(v("A"), day);
        EXPECT_EQ(v("B"), day);
        EXPECT_EQ(v("C"), day + QStringLiteral(" 13:04:05.678"));
        EXPECT_EQ(v("D"), day + QStringLiteral(" 23:59:59"));
    }
    // 1 January 1900 is day number 1. The XLSX reader turns it into a date, while from XLS it
    // comes as the number.
    const QJsonObject first = cell(s, "A6");
    if (GetParam().format == SpreadsheetFormat::Xlsx)
        EXPECT_EQ(first.value(QStringLiteral("v")).toString(), QStringLiteral("1900-01-01T00:00:00"));
    else
        EXPECT_DOUBLE_EQ(first.value(QStringLiteral("v")).toDouble(), 1);
    // An invalid date may be left out altogether or stored as a cell without a value; both count
    // as empty.
    EXPECT_TRUE(cell(s, "B6").isEmpty() || cell(s, "B6").value(QStringLiteral("v")).isNull());
}

// The generator names the runs Xls and Xlsx, because test names may not contain the dot of the
// suffix.
INSTANTIATE_TEST_SUITE_P(Formats, SheetWriterFormats,
                         ::testing::Values(FormatCase{SpreadsheetFormat::Xls, ".xls"},
                                           FormatCase{SpreadsheetFormat::Xlsx, ".xlsx"}),
                         [](const auto& info) { return info.param.format == SpreadsheetFormat::Xls ? "Xls" : "Xlsx"; });

TEST(SheetWriter, XlsLimitsAndFormatByName)
{
    EXPECT_EQ(spreadsheet_format_for(QStringLiteral("a.XlsX")), SpreadsheetFormat::Xlsx);
    // Only the end of the path counts: a folder called mapa.xlsx does not make a.XLS an XLSX file.
    // Upper and lower case are equal.
    EXPECT_EQ(spreadsheet_format_for(QStringLiteral("mapa.xlsx/a.XLS")), SpreadsheetFormat::Xls);
    // A name naming no format is not guessed to be either.
    for (const char* name : {"a.tmp", "a", "a.", "a.xls.txt", "a.xlsm", "xls"})
        EXPECT_EQ(spreadsheet_format_for(QString::fromLatin1(name)), std::nullopt) << name;
    EXPECT_EQ(unknown_spreadsheet_extension_text(QStringLiteral("izvoz.txt")),
              QString::fromUtf8(
                  "Datoteke izvoz.txt ne morem zapisati kot preglednico: ime mora imeti končnico .xls ali .xlsx."));
    QTemporaryDir dir;
    auto w = create_sheet_writer(SpreadsheetFormat::Xls, dir.filePath(QStringLiteral("w.xls")));
    w->add_sheet(QStringLiteral("A"));
    // Column 255 is the last of the 256 an XLS sheet has, and the next one is refused. The flag
    // ok() tells this right after the call, without waiting for close().
    w->write_number(0, 255, 1);
    EXPECT_TRUE(w->ok());
    w->write_number(0, 256, 1);
    EXPECT_FALSE(w->ok());
    auto x = create_sheet_writer(SpreadsheetFormat::Xlsx, dir.filePath(QStringLiteral("w.xlsx")));
    x->add_sheet(QStringLiteral("A"));
    // This cell lies beyond both XLS limits, 65536 rows and 256 columns, and XLSX takes it.
    x->write_number(70000, 300, 1);
    EXPECT_TRUE(x->close());
    EXPECT_EQ(SheetWriter::column_letter(0), QStringLiteral("A"));
    EXPECT_EQ(SheetWriter::column_letter(25), QStringLiteral("Z"));
    EXPECT_EQ(SheetWriter::column_letter(26), QStringLiteral("AA"));
    // The letters have no zero, so they count as 9 * 26 + 22 = 256 for IV, which is index 255.
    EXPECT_EQ(SheetWriter::column_letter(255), QStringLiteral("IV"));
    EXPECT_DOUBLE_EQ(SheetWriter::day_number(QDate(1900, 1, 1)), 1);
    // By the calendar 1 March 1900 would be day 60. Spreadsheets count a 29 February 1900 that
    // never was, so from this day on the numbers are one higher. Noon adds a half, hence 45292.5
    // below.
    EXPECT_DOUBLE_EQ(SheetWriter::day_number(QDate(1900, 3, 1)), 61);
    EXPECT_DOUBLE_EQ(SheetWriter::day_number(QDateTime(QDate(2024, 1, 1), QTime(12, 0))), 45292.5);
}

// A number counts for its column's width as long as it shows: its digits with the
// format's decimals (six for General), the minus, a thousands separator per three digits.
TEST(SheetWriter, NumbersCountAsTheyShow)
{
    struct Case {
        double value;
        const char* format;
        int shown;
    };
    // Zero shows as 0.000000, 8 characters, and negative zero has no minus. Rounding comes before
    // counting: -999.5 turns into -1,000 and counts 6, while 999.4999 stays 999. The double
    // nearest to 9.995 lies a little below it, so it shows as 9.99 and counts 4. For a date the
    // length of its format counts, 10 for dd.mm.yyyy.
    const Case cases[] = {
        {0, "", 8},
        {-0.0, "", 8},
        {9.5, "#,##0", 2},
        {9.4, "#,##0", 1},
        {-999.5, "#,##0", 6},
        {999.4999, "#,##0", 3},
        {9.995, "0.00", 4},  // 9.99499...
        {999999.995, "#,##0.00", 10},
        {1234567.891, "#,##0.00", 12},
        {-1234567.891, "0.000", 12},
        {99999999999999.99, "#,##0.00", 20},
        {1e15, "0", 16},
        {1e20, "", 20},
        {1e-7, "", 8},
        {-0.0000005, "", 9},
        {123456.0000005, "", 13},
        {9.9999995, "", 8},       // 9.99999949...
        {-9.99999951, "", 10},    // carries to 10.000000
        {45292.5, "dd.mm.yyyy", 10},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        // A new writer per case keeps the longest length of the previous number out of the result.
        // None is closed, as the lengths are known as soon as the cell is written.
        auto w = create_sheet_writer(SpreadsheetFormat::Xlsx, dir.filePath(QStringLiteral("n.xlsx")));
        w->add_sheet(QStringLiteral("A"));
        CellStyle style;
        style.number_format = QString::fromLatin1(c.format);
        w->write_number(0, 0, c.value, style);
        // One entry per column, so a single written cell must give a single entry; the ASSERT
        // protects the index that follows.
        ASSERT_EQ(w->longest_texts().size(), 1u);
        EXPECT_EQ(w->longest_texts()[0], c.shown) << c.value << " " << c.format;
    }
}

// A stream past the header's 109 FAT sectors (about 7 MB) needs DIFAT sectors: such a
// workbook still reads back, its last text whole.
TEST(SheetWriter, LargeXlsNeedsDifat)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.xls"));
    auto w = create_sheet_writer(SpreadsheetFormat::Xls, file);
    w->add_sheet(QStringLiteral("A"));
    // Each text has 2006 characters and starts with its row number, so no two are equal and shared
    // strings cannot shrink the file. Over 4200 rows that makes about 8.4 million characters.
    auto text = [](int r) { return QStringLiteral("%1:").arg(r, 5, 10, QLatin1Char('0')) + QString(2000, QChar(u'a' + r % 26)); };
    for (int r = 0; r < 4200; ++r) {
        w->write_text(r, 0, text(r));
        w->write_number(r, 1, r);
    }
    ASSERT_TRUE(w->close());
    // The size proves that the case is reached at all: 109 FAT sectors of 128 entries map 109 *
    // 128 * 512 = 7143424 bytes, and the file is past 8 MB.
    EXPECT_GT(QFileInfo(file).size(), 8 * 1024 * 1024);
    READ_WORKBOOK_OR_SKIP(book, file);
    const QJsonObject s = book.value(QStringLiteral("sheets")).toArray()[0].toObject();
    EXPECT_EQ(s.value(QStringLiteral("rows")).toInt(), 4200);
    // The last row is checked because its text lies at the far end of the data, where a broken
    // sector chain would show.
    EXPECT_EQ(cell(s, "A4200").value(QStringLiteral("v")).toString(), text(4199));
    EXPECT_DOUBLE_EQ(cell(s, "B4200").value(QStringLiteral("v")).toDouble(), 4199);
}

TEST(CompoundFile, SmallStreamIsPaddedToOrdinarySectors)
{
    const QByteArray file = compound_file_with_stream(QStringLiteral("Workbook"), QByteArray("abc"));
    // Header, 8 stream sectors, the directory, one FAT sector.
    EXPECT_EQ(file.size(), 512 * 11);
    EXPECT_TRUE(file.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")));
    // Sector 0 follows the 512-byte header directly, and the stream starts there.
    EXPECT_EQ(file.mid(512, 3), QByteArray("abc"));
    // The stream's size in its directory entry is 4096, so it is never a mini stream.
    const QByteArray entry = file.mid(512 * 9 + 128, 128);
    // The directory comes after the header and 8 stream sectors, at 512 * 9. Its entries take 128
    // bytes each and the first is the root, so the stream has the second; the size stands at byte
    // 120 of the entry. Streams below 4096 bytes would belong in the mini stream, which is why
    // three bytes are declared as 4096.
    EXPECT_EQ(qFromLittleEndian<quint32>(entry.constData() + 120), 4096u);
}

}  // namespace
}  // namespace zeter
