// Awkward texts (as packets, e-invoices and imports bring them) through every export,
// each file read back by outside readers: workbooks by openpyxl, xlrd and gnumeric, CSV by
// Python's csv module and gnumeric. No reader refuses a file, every text reads as written
// or with U+FFFD for what no format holds, no spreadsheet evaluates a text, and a
// character the code page lacks is said in the export's message.
#include "core/memdata/mem_dataset.h"
#include "core/state/company_state.h"
#include "core/text/export_text.h"
#include "core/text/win1250.h"
#include "printing/files/dataset_export.h"
#include "printing/files/report_csv.h"
#include "printing/report/output_part.h"
#include "printing/sheets/grid_sheets.h"
#include "printing/sheets/sheet_writer.h"
#include "testsupport/file_mode.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"
#include "testsupport/workbook_reader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

struct Awkward {
    QString text;
    QString in_workbook;  // what a workbook reader shows
    QByteArray in_csv;    // the CSV field (Windows-1250), without its quotes
};

QString with(const char* before, char16_t c, const char* after) {
    return QLatin1String(before) + QChar(c) + QLatin1String(after);
}

const std::vector<Awkward>& awkward_texts() {
    static const QString replaced = with("a", 0xFFFD, "b");
    static const std::vector<Awkward> texts = {
        {with("a", 0xFFFE, "b"), replaced, "a?b"},
        {with("a", 0xFFFF, "b"), replaced, "a?b"},
        {with("a", 0xD800, "b"), replaced, "a?b"},  // a lone high surrogate
        {with("a", 0xDC00, "b"), replaced, "a?b"},  // a lone low surrogate
        {with("a", 0x0000, "b"), replaced, "a?b"},
        {with("a", 0xFDD0, "b"), replaced, "a?b"},
        {QString::fromUtf8("a\xF0\x9F\xBF\xBE"
                           "b"),
         replaced, "a?b"},  // U+1FFFE, a pair
        {QStringLiteral("_x0041_"), QStringLiteral("_x0041_"), "_x0041_"},
        {QStringLiteral("_x0041__x0042_ _xZ"), QStringLiteral("_x0041__x0042_ _xZ"), "_x0041__x0042_ _xZ"},
        {QStringLiteral("a\x01"
                        "b\x1F"
                        "c"),
         QStringLiteral("a\x01"
                        "b\x1F"
                        "c"),
         "a\x01"
         "b\x1F"
         "c"},
        {QStringLiteral("=1+1"), QStringLiteral("=1+1"), "'=1+1"},
        {QStringLiteral("+1"), QStringLiteral("+1"), "'+1"},
        {QStringLiteral("-1"), QStringLiteral("-1"), "'-1"},
        {QStringLiteral("@SUM(A1)"), QStringLiteral("@SUM(A1)"), "'@SUM(A1)"},
        {QString::fromUtf8("漢字 \xF0\x9F\x98\x80 č"), QString::fromUtf8("漢字 \xF0\x9F\x98\x80 č"),
         to_win1250(QString::fromUtf8("?? ? č"))},
    };
    return texts;
}

// Whether gnumeric's CSV shows the text as it stands (controls and quotes aside).
bool plain(const QString& text) {
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c < u' ' || c == u'"'; });
}

// The program's standard output, or a test failure.
QByteArray run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << ": " << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput();
}

// The rows of a semicolon file as Python's csv module reads it in Windows-1250 (or another
// file in that encoding and with that delimiter).
QJsonArray python_csv_rows(const QString& file, const QString& encoding = QStringLiteral("cp1250"),
                           const QString& delimiter = QStringLiteral(";")) {
    const QByteArray out = run(QStringLiteral("/usr/bin/python3"),
                               {QStringLiteral("-c"),
                                QStringLiteral("import csv, json, sys\n"
                                               "with open(sys.argv[1], encoding=sys.argv[2], newline='') as f:\n"
                                               "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[3]))))"),
                                file, encoding, delimiter});
    return QJsonDocument::fromJson(out).array();
}

// The cells gnumeric reads from a CSV file in Windows-1250, its own CSV lines (UTF-8).
QStringList gnumeric_csv_lines(const QString& file, QTemporaryDir& dir) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    if (program.isEmpty()) {
        ADD_FAILURE() << "ssconvert (gnumeric) is not installed (scripts/bootstrap)";
        return {};
    }
    const QString out = dir.filePath(QStringLiteral("gnumeric.csv"));
    run(program, {QStringLiteral("-E"), QStringLiteral("WINDOWS-1250"), QStringLiteral("-I"),
                  QStringLiteral("Gnumeric_stf:stf_csvtab"), QStringLiteral("-T"),
                  QStringLiteral("Gnumeric_stf:stf_csv"), file, out});
    QFile f(out);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
}

QString unquoted(QString field) {
    field = field.trimmed();
    if (field.size() >= 2 && field.startsWith(u'"') && field.endsWith(u'"'))
        field = field.mid(1, field.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
    return field;
}

// A cell text of an XLSX file as OOXML reads it (as Excel does): "_xHHHH_" is the character
// HHHH. openpyxl and gnumeric hand the stored text on as it stands, so a test applies the
// rule to what they read; an XLS text stands as read.
QString ooxml_text(const QString& stored) {
    static const QRegularExpression escaped(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString text;
    qsizetype at = 0;
    for (QRegularExpressionMatchIterator it = escaped.globalMatch(stored); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        text += QStringView(stored).mid(at, m.capturedStart() - at);
        text += QChar(static_cast<char16_t>(m.captured(1).toUShort(nullptr, 16)));
        at = m.capturedEnd();
    }
    return text + stored.mid(at);
}

class WorkbookTexts : public ::testing::TestWithParam<SpreadsheetFormat> {
protected:
    QTemporaryDir dir;
};

TEST_P(WorkbookTexts, EveryTextReadsBackByTheOutsideReaders) {
    const QString file =
        dir.filePath(GetParam() == SpreadsheetFormat::Xls ? QStringLiteral("b.xls") : QStringLiteral("b.xlsx"));
    const auto& texts = awkward_texts();
    auto w = create_sheet_writer(GetParam(), file);
    ASSERT_TRUE(w->add_sheet(with("L", 0xFFFE, "1")));
    int row = 0;
    for (const Awkward& a : texts) w->write_text(row++, 0, a.text);
    // The same rule in a merged area, a link's text and a cell cut at its limit.
    w->merge(row, 0, row, 1, texts[4].text);
    ++row;
    w->write_hyperlink(row++, 0, QStringLiteral("https://example.com/"), texts[2].text);
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
    w->write_text(row++, 0, QString(32766, u'x') + pair);
    // A full cell whose escapes take room: the file is still written.
    w->write_text(row++, 0, QStringLiteral("_x0041_") + QString(32760, u'y'));
    ASSERT_TRUE(w->close()) << w->last_error().toStdString();

    const auto shown = [](const QString& read) {
        return GetParam() == SpreadsheetFormat::Xlsx ? ooxml_text(read) : read;
    };
    READ_WORKBOOK_OR_SKIP(book, file);
    const QJsonObject sheet = book.value(QStringLiteral("sheets")).toArray()[0].toObject();
    EXPECT_EQ(sheet.value(QStringLiteral("name")).toString(), with("L", 0xFFFD, "1"));
    const std::vector<QStringList> rows = test::sheet_rows(sheet);
    ASSERT_EQ(rows.size(), texts.size() + 4);
    for (std::size_t r = 0; r < texts.size(); ++r)
        EXPECT_EQ(shown(rows[r].value(0)), texts[r].in_workbook) << "row " << r + 1;
    EXPECT_EQ(shown(rows[texts.size()].value(0)), texts[4].in_workbook);
    EXPECT_EQ(shown(rows[texts.size() + 1].value(0)), texts[2].in_workbook);
    // The pair does not fit whole: the cell ends before it, no lone half.
    EXPECT_EQ(rows[texts.size() + 2].value(0), QString(32766, u'x'));
    const QString full = shown(rows[texts.size() + 3].value(0));
    EXPECT_TRUE(full.startsWith(QStringLiteral("_x0041_yyy")) && full.size() > 32700) << full.left(20).toStdString();

    SSCONVERT_CSV_OR_SKIP(csv, file);
    const QStringList lines = csv.split(QLatin1Char('\n'));
    for (std::size_t r = 0; r < texts.size(); ++r) {
        if (plain(texts[r].in_workbook)) {
            EXPECT_EQ(shown(unquoted(lines.value(static_cast<int>(r)))), texts[r].in_workbook) << "row " << r + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, WorkbookTexts, ::testing::Values(SpreadsheetFormat::Xls, SpreadsheetFormat::Xlsx),
                         [](const auto& info) { return info.param == SpreadsheetFormat::Xls ? "Xls" : "Xlsx"; });

class CsvTexts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        reset_company_state();
        current_company().exe_dir = dir.path();
        current_company().direktorij = dir.path();
    }
    void TearDown() override { reset_company_state(); }
    QString path(const QString& name) const { return dir.filePath(name); }

    // The sheet of one text column NAZIV and an integer column KOS (its -3 stays a number).
    static std::shared_ptr<GridSheet> sheet_of(const std::vector<Awkward>& texts) {
        auto sheet = std::make_shared<GridSheet>();
        sheet->SheetName = QStringLiteral("A");
        sheet->mt = std::make_shared<SheetRowStore>(
            std::vector<db::FieldDef>{{"XLS_AUTO_ID", db::FieldType::Integer}, {"NAZIV", db::FieldType::VarChar, 40}},
            2);
        int n = 0;
        for (const Awkward& a : texts) EXPECT_TRUE(sheet->mt->append({++n, a.text}));
        return sheet;
    }

    QTemporaryDir dir;
    test::TempSettings settings;
    test::RecordingUiGuard ui;
};

TEST_F(CsvTexts, ReportCsvGuardsFormulasAndSaysWhatTheCodePageLost) {
    const auto& texts = awkward_texts();
    OTiskal o;
    o.excel = o.csv = true;
    o.silent = o.mail_file = true;
    o.quiet = true;
    o.file_name = path("izpis.csv");
    o.sheets.push_back(sheet_of(texts));
    ASSERT_TRUE(write_report_csv(o));

    const QJsonArray rows = python_csv_rows(path("izpis.csv"));
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(texts.size() + 1));
    EXPECT_EQ(rows[0].toArray()[0].toString(), QStringLiteral("NAZIV"));
    for (std::size_t r = 0; r < texts.size(); ++r)
        EXPECT_EQ(rows[static_cast<qsizetype>(r + 1)].toArray()[0].toString(), from_win1250(texts[r].in_csv))
            << "row " << r + 1;

    // Gnumeric opens the file: every text is a text, none a formula or a number.
    const QStringList lines = gnumeric_csv_lines(path("izpis.csv"), dir);
    ASSERT_GT(lines.size(), static_cast<qsizetype>(texts.size()));
    for (std::size_t r = 0; r < texts.size(); ++r) {
        const QString shown = from_win1250(texts[r].in_csv);
        if (!plain(shown)) continue;
        const QString expected = shown.startsWith(u'\'') ? shown.mid(1) : shown;
        EXPECT_EQ(unquoted(lines.value(static_cast<int>(r + 1))), expected) << "row " << r + 1;
    }

    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_TRUE(test::unwrapped(ui->last_message().text).contains(test::unwrapped(lossy_code_page_note())))
        << ui->last_message().text.toStdString();

    // Alone, when no other box is shown; none for a file the code page holds whole.
    ui->clear_messages();
    o.silent = o.mail_file = false;
    o.file_name = path("drugi.csv");
    ASSERT_TRUE(write_report_csv(o));
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->last_message().kind, MessageKind::Warning);
    EXPECT_TRUE(test::unwrapped(ui->last_message().text).contains(test::unwrapped(lossy_code_page_note())));
    ui->clear_messages();
    o.sheets = {sheet_of({{QString::fromUtf8("čćžšđ €"), {}, {}}})};
    o.file_name = path("tretji.csv");
    ASSERT_TRUE(write_report_csv(o));
    EXPECT_TRUE(ui->messages().empty()) << ui->take_message_texts().join('|').toStdString();
}

TEST_F(CsvTexts, DatasetCsvGuardsTextsNotNumbersAndSaysWhatTheCodePageLost) {
    memdata::MemDataset data{"PODATKI"};
    ASSERT_TRUE(data.add_field("NAZIV", db::FieldType::VarChar, 40));
    ASSERT_TRUE(data.add_field("KOS", db::FieldType::Integer));
    ASSERT_TRUE(data.open());
    const auto& texts = awkward_texts();
    for (const Awkward& a : texts) ASSERT_TRUE(data.append_record({a.text, -3}));
    ASSERT_TRUE(printing::write_dataset_csv(data, path("p.csv"), true, true));

    const QJsonArray rows = python_csv_rows(path("p.csv"));
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(texts.size() + 1));
    for (std::size_t r = 0; r < texts.size(); ++r) {
        const QJsonArray row = rows[static_cast<qsizetype>(r + 1)].toArray();
        EXPECT_EQ(row[0].toString(), from_win1250(texts[r].in_csv)) << "row " << r + 1;
        EXPECT_EQ(row[1].toString(), QStringLiteral("-3"));
    }
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->last_message().kind, MessageKind::Warning);
    EXPECT_TRUE(test::unwrapped(ui->last_message().text).contains(test::unwrapped(lossy_code_page_note())));
    EXPECT_TRUE(test::unwrapped(ui->last_message().text).contains(path("p.csv")));

    // The fixed columns say it too; quiet says nothing.
    ui->clear_messages();
    ASSERT_TRUE(printing::write_dataset_ascii(data, path("p.txt"), true, true));
    EXPECT_EQ(ui->messages().size(), 1u);
    ui->clear_messages();
    ASSERT_TRUE(printing::write_dataset_csv(data, path("q.csv"), true, true, false, {}, true));
    EXPECT_TRUE(ui->messages().empty());
}

// The semicolon file has one row a record for both outside readers: a lone CR is a line
// break of the value ("$&") and a value that starts with a double quote opens no quoted
// field (a blank goes before it); a formula after a CR or a quote stays text.
TEST_F(CsvTexts, DatasetCsvHasOneRowARecordForOutsideReaders) {
    const std::pair<QString, QString> values[] = {
        {QStringLiteral("a\rb"), QStringLiteral("a$&b")},
        {QStringLiteral("x\r=1+1"), QStringLiteral("x$&=1+1")},
        {QStringLiteral("\r=1+1"), QStringLiteral("'$&=1+1")},
        {QStringLiteral("a\r\nb\nc\r"), QStringLiteral("a$&b$&c$&")},
        {QStringLiteral("\"odprt;navednica"), QStringLiteral(" \"odprt$#navednica")},
        {QStringLiteral("\""), QStringLiteral(" \"")},
        {QStringLiteral("\"=1+1"), QStringLiteral(" \"=1+1")},
        {QStringLiteral("\"\"\r\""), QStringLiteral(" \"\"$&\"")},
        {QStringLiteral("a\"b"), QStringLiteral("a\"b")},
        {QStringLiteral("=\"x"), QStringLiteral("'=\"x")},
        {QStringLiteral("zadnji"), QStringLiteral("zadnji")},
    };
    memdata::MemDataset data{"PODATKI"};
    ASSERT_TRUE(data.add_field("NAZIV", db::FieldType::VarChar, 40));
    ASSERT_TRUE(data.add_field("KOS", db::FieldType::Integer));
    ASSERT_TRUE(data.open());
    int n = 0;
    for (const auto& v : values) ASSERT_TRUE(data.append_record({v.first, ++n}));
    ASSERT_TRUE(printing::write_dataset_csv(data, path("p.csv"), true, true, false, {}, true));

    // Gnumeric guesses the separator (a comma here): each record is one cell of the whole
    // line, shown without the single quote that marks a text.
    const auto expect_rows = [&](const QJsonArray& rows, const char* reader, bool gnumeric) {
        SCOPED_TRACE(reader);
        ASSERT_EQ(rows.size(), qsizetype(std::size(values)) + 1);
        for (std::size_t r = 0; r < std::size(values); ++r) {
            const QJsonArray row = rows[qsizetype(r) + 1].toArray();
            const QString& field = values[r].second;
            const QString number = QString::number(r + 1);
            if (gnumeric) {
                const QString shown = field.startsWith(u'\'') ? field.mid(1) : field;
                EXPECT_EQ(row[0].toString(), shown + u';' + number + u';') << "row " << r + 1;
            } else {
                EXPECT_EQ(row[0].toString(), field) << "row " << r + 1;
                EXPECT_EQ(row[1].toString(), number) << "row " << r + 1;
            }
        }
    };
    expect_rows(python_csv_rows(path("p.csv")), "python", false);
    // Gnumeric's own CSV of what it read, read back by Python's csv module.
    ASSERT_FALSE(gnumeric_csv_lines(path("p.csv"), dir).isEmpty());
    expect_rows(python_csv_rows(path("gnumeric.csv"), QStringLiteral("utf-8"), QStringLiteral(",")), "gnumeric", true);
}

TEST(ExportText, TheRuleOfEveryExport) {
    for (const Awkward& a : awkward_texts()) EXPECT_EQ(export_text(a.text), a.in_workbook);
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
    EXPECT_EQ(left_whole(QStringLiteral("ab") + pair, 3), QStringLiteral("ab"));
    EXPECT_EQ(left_whole(QStringLiteral("ab") + pair, 4), QStringLiteral("ab") + pair);
    for (const char* start : {"=", "+", "-", "@", "\t", "\r"})
        EXPECT_EQ(formula_guarded(QLatin1String(start) + QLatin1String("x")),
                  QLatin1Char('\'') + QLatin1String(start) + QLatin1String("x"));
    for (const char* other : {"", "x=1", " =1", "'=1", "1-2"})
        EXPECT_EQ(formula_guarded(QLatin1String(other)), QLatin1String(other));
}

}  // namespace
}  // namespace zeter
