// CSV files of a report's sheets and the dataset export: golden files, the replacements
// and escaping of awkward values, the dialogs' cancel, and file errors named in a box.
#include "core/memdata/mem_dataset.h"
#include "core/state/company_state.h"
#include "core/text/win1250.h"
#include "forms/interfaces/mail_compose.h"
#include "printing/files/dataset_export.h"
#include "printing/files/output_file.h"
#include "printing/files/report_csv.h"
#include "printing/report/output_part.h"
#include "printing/sheets/grid_sheets.h"
#include "printing/sheets/sheet_writer.h"
#include "printing/tests/output_fixture.h"
#include "schema/browse/dataset_output.h"
#include "testsupport/file_mode.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QCoreApplication>

#include <QProcess>

#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zeter {
namespace {

using db::FieldType;
using printing::write_dataset_ascii;
using printing::write_dataset_csv;
using printing::write_dataset_html;

// Writes report sheets and datasets to files in a temporary folder and compares the bytes, file
// modes and message boxes with fixed expectations. Report tests build their sheets with make_sheet
// and their settings with csv_part, then call write_report_csv; dataset tests share one dataset of
// awkward values and call the CSV, fixed-column and HTML writers directly or through the dialogs.
// The boxes are recorded in ui and counted exactly, so a test clears them before its next counted
// step. Company state and the installed hooks outlive a single test and are put back.
std::shared_ptr<GridSheet> make_sheet(const QString& name, const std::vector<db::Row>& rows) {
    auto sheet = std::make_shared<GridSheet>();
    sheet->SheetName = name;
    std::vector<db::FieldDef> fields = {{"XLS_AUTO_ID", FieldType::Integer},
                                        {"NAZIV", FieldType::VarChar, 40},
                                        {"ZNESEK", FieldType::Double},
                                        {"DATUM", FieldType::Date},
                                        {"KOS", FieldType::Integer},
                                        {"V_SESTEVAM", FieldType::Boolean}};
    sheet->mt = std::make_shared<SheetRowStore>(fields, 2);  // spills after two rows
    // The flags go by field position, XLS_AUTO_ID included, so the sixth one hides V_SESTEVAM.
    // Neither of these two fields appears in the golden files, whose header starts at NAZIV and
    // ends at KOS.
    sheet->mt->hidden = {false, false, false, false, false, true};
    // EXPECT and not ASSERT, because a fatal assertion can only return from a void function and
    // this one returns the sheet.
    for (const db::Row& r : rows) EXPECT_TRUE(sheet->mt->append(r));
    return sheet;
}

// GoogleTest builds a new fixture object for every test, so each one starts with an empty folder.
// The checks for absent files and the full folder listing depend on that.
class FileExports : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The reset comes before the two folders are set, so nothing from an earlier test remains
        // and the new paths are not wiped again. TearDown resets once more because the folder goes
        // away with the fixture.
        reset_company_state();
        current_company().exe_dir = dir.path();
        current_company().direktorij = dir.path();
    }
    void TearDown() override { reset_company_state(); }
    QString path(const QString& name) const { return dir.filePath(name); }
    QByteArray bytes(const QString& file) const { return test::file_bytes(file); }
    // Gives the settings only; the caller adds the sheets. The file name need not end in .csv,
    // since the writer settles the extension: izpis.txt becomes izpis.csv, and vec with three
    // sheets becomes vec-S01.csv and so on.
    OTiskal csv_part(const QString& file) {
        OTiskal o;
        o.excel = o.csv = true;
        o.silent = o.mail_file = true;  // what a CSV slot sets
        o.quiet = true;
        o.file_name = file;
        return o;
    }

    QTemporaryDir dir;
    test::TempSettings settings;
    test::RecordingUiGuard ui;
};

// Pins the report's CSV rules. Texts stand in quotes with inner quotes doubled and line breaks
// kept, numbers have a decimal comma and no padding (1234.5 gives 1234,5), a null is an empty
// field, and every line ends with a semicolon and CRLF. Three rows against a store limit of two
// also take the spilled rows through the writer.
TEST_F(FileExports, ReportCsvOneSheetGolden) {
    OTiskal o = csv_part(path("izpis.txt"));
    o.sheets.push_back(make_sheet("Prvi", {
        {1, QString::fromUtf8("Čaj; \"zeleni\""), 1234.5, QDate(2026, 3, 5), 7, true},
        {2, QString::fromUtf8("a\r\nb"), -3.0, QVariant(), QVariant(), true},
        {3, "<script>", 0.1, QDate(1999, 12, 31), -2, false},
    }));
    write_report_csv(o);
    const QByteArray expected = "\"NAZIV\";\"ZNESEK\";\"DATUM\";\"KOS\";\r\n" +
                                to_win1250(QString::fromUtf8("\"Čaj; \"\"zeleni\"\"\";1234,5;05.03.2026;7;\r\n")) +
                                "\"a\r\nb\";-3;;;\r\n"
                                "\"<script>\";0,1;31.12.1999;-2;\r\n";
    EXPECT_EQ(bytes(path("izpis.csv")), expected);
    // The closing box is shown although silent and quiet are both set. The blank before the
    // closing quote belongs to the expected text.
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->last_message().text.trimmed(),
              QString::fromUtf8("Zapis podatkov v CSV datoteko je zaključen.\r\nPodatki so zapisani v datoteki \"%1 \".")
                  .arg(path("izpis.csv")));
}

TEST_F(FileExports, ReportCsvThreeSheetsAndTheBoxes) {
    OTiskal o = csv_part(path("vec"));
    o.silent = false;
    o.mail_file = false;
    for (int i = 0; i < 3; ++i) o.sheets.push_back(make_sheet(QString("L%1").arg(i), {{i, "x", 1.0, QVariant(), i, true}}));
    write_report_csv(o);
    // Several sheets cannot share one CSV file, so each gets its own with a two-digit sheet number
    // from 01, and a single box lists them in sheet order.
    const QStringList names = {path("vec-S01.csv"), path("vec-S02.csv"), path("vec-S03.csv")};
    for (const QString& n : names) EXPECT_TRUE(QFileInfo::exists(n)) << n.toStdString();
    ASSERT_EQ(ui->messages().size(), 1u);
    const QString rule(60, '-');
    EXPECT_EQ(ui->last_message().text.trimmed(),
              QString::fromUtf8("Zapis podatkov v CSV datoteke je zaključen.\r\nPodatki so zapisani v naslednjih "
                                "datotekah:\r\n") +
                  rule + "\r\n" + names.join("\r\n") + "\r\n" + rule);
    ui->clear_messages();

    // No sheets: the box unless silent; nothing written.
    OTiskal empty = csv_part(path("prazno.csv"));
    // With silent set, a report without sheets ends without a word; the second call below differs
    // only in that flag and must show the box.
    write_report_csv(empty);
    EXPECT_TRUE(ui->messages().empty());
    empty.silent = false;
    write_report_csv(empty);
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_TRUE(ui->last_message().text.startsWith(QString::fromUtf8("Pri tem izpisu, ki ste ga želeli izpisati")));
    EXPECT_FALSE(QFileInfo::exists(path("prazno.csv")));
}

TEST_F(FileExports, ReportCsvThroughTheOutputPart) {
    // The back-end installed where OTiskal.WriteCsv looks for it.
    ReportBackEnd previous = set_report_back_end(kCsvBackEnd, write_report_csv);
    OTiskal o = csv_part(path("skozi.csv"));
    o.sheets.push_back(make_sheet("A", {{1, "a", 2.5, QVariant(), 1, true}}));
    // WriteCsv is given no writer here; it finds the one installed under kCsvBackEnd, so matching
    // bytes show that the lookup reached write_report_csv.
    o.WriteCsv();
    // The earlier back-end goes back as soon as the call is done, so later tests do not run with
    // this one.
    set_report_back_end(kCsvBackEnd, std::move(previous));
    EXPECT_EQ(bytes(path("skozi.csv")), QByteArray("\"NAZIV\";\"ZNESEK\";\"DATUM\";\"KOS\";\r\n\"a\";2,5;;1;\r\n"));
}

TEST_F(FileExports, TakenNamesGetANumberThenAnErrorNamingTheFile) {
    // A name that cannot be freed (here a folder) gives way to the first free numbered one.
    const QString name = path("zaseden.csv");
    // A folder stands in for a name that cannot be freed: a file cannot replace it, whatever
    // rights the test runs with.
    ASSERT_TRUE(QDir().mkpath(name));
    OTiskal o = csv_part(name);
    o.sheets.push_back(make_sheet("A", {{1, "a", 1.0, QVariant(), 1, true}}));
    write_report_csv(o);
    EXPECT_EQ(bytes(path("zaseden(1).csv")), QByteArray("\"NAZIV\";\"ZNESEK\";\"DATUM\";\"KOS\";\r\n\"a\";1;;1;\r\n"));
    ui->clear_messages();

    // All 20 taken: an error that names the file, nothing else written.
    for (int n = 1; n <= 20; ++n) {
        // The first write left zaseden(1).csv as a plain file, and mkpath cannot make a folder
        // over a file, so each name is removed before it is taken.
        QFile::remove(path(QString("zaseden(%1).csv").arg(n)));
        ASSERT_TRUE(QDir().mkpath(path(QString("zaseden(%1).csv").arg(n))));
    }
    write_report_csv(o);
    // Exactly one box: the error stands alone, with no closing message beside it.
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->last_message().kind, MessageKind::Error);
    EXPECT_TRUE(ui->last_message().text.contains(name)) << ui->last_message().text.toStdString();
}

// The one way every file output reaches its target: a work file beside it, published
// whole with the mode of a new file (a replaced file keeps its own), or dropped leaving
// the old file byte for byte.
TEST_F(FileExports, OutputFilesArePublishedWholeWithTheModeOfANewFile) {
    // New files ask for 0666 and the umask takes bits away: 0666 without 027 leaves 0640. Fixing
    // it here makes the expected mode independent of the shell that starts the tests.
    const test::UmaskGuard umask(027);
    const QString target = path("izpis.txt");
    {
        OutputFile out(target);
        ASSERT_TRUE(out.ok()) << out.error().toStdString();
        // A work file in the target's own folder can be renamed into place without crossing a file
        // system, which a rename cannot do.
        EXPECT_EQ(QFileInfo(out.work_path()).absolutePath(), QFileInfo(target).absolutePath());
        test::write_bytes(out.work_path(), "nov");
        EXPECT_FALSE(QFile::exists(target));  // not before it is complete
        ASSERT_TRUE(out.publish()) << out.error().toStdString();
    }
    EXPECT_EQ(bytes(target), QByteArray("nov"));
    EXPECT_EQ(test::file_mode(target), mode_t(0640));
    // This is mode 0604, which the umask of 027 could never leave on a new file (that would be
    // 0640). Finding 0604 after the replacement below therefore proves that the old mode was
    // carried over.
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    // The inode is kept because equal bytes alone would not tell an untouched file from one
    // rewritten with the same content.
    const ino_t inode = test::file_inode(target);
    {
        // publish is not called, so leaving the block destroys the object with its work
        // unpublished, as happens when a writer fails halfway.
        OutputFile out(target);
        test::write_bytes(out.work_path(), "pol");
        // Dropped (a failed writer): the old file stays, no work file behind.
    }
    EXPECT_EQ(bytes(target), QByteArray("nov"));
    EXPECT_EQ(test::file_inode(target), inode);
    // Hidden files are listed too, so a leftover work file whose name starts with a dot would also
    // be found.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"izpis.txt"});
    QString error;
    ASSERT_TRUE(write_output_file(target, "zamenjan", &error)) << error.toStdString();
    EXPECT_EQ(bytes(target), QByteArray("zamenjan"));
    EXPECT_EQ(test::file_mode(target), mode_t(0604));  // a replaced file keeps its mode
    // Targets that cannot be written: the error names them.
    ASSERT_TRUE(QDir().mkpath(path("mapa")));
    // Two different obstacles: the first target lies in a folder that does not exist, the second
    // is itself a folder.
    for (const QString& bad : {path("ni/izpis.txt"), path("mapa")}) {
        error.clear();
        EXPECT_FALSE(write_output_file(bad, "x", &error));
        EXPECT_TRUE(error.contains(bad)) << error.toStdString();
    }
}

// A folder that exists but takes no new file (the kernel's /proc refuses every new name,
// root or not): the box names the file and says why in Slovenian, not in the C library's
// English.
TEST_F(FileExports, AFolderThatTakesNoFileIsRefusedInSlovenian) {
    const QString target = QStringLiteral("/proc/izvoz-%1.csv").arg(QCoreApplication::applicationPid());
    // Without /proc the write would fail for a missing folder, and the test would pass for the
    // wrong reason.
    ASSERT_TRUE(QFileInfo(QStringLiteral("/proc")).isDir());
    QString error;
    EXPECT_FALSE(write_output_file(target, "x", &error));
    EXPECT_TRUE(
        error.startsWith(QString::fromUtf8("Datoteke \"") + target + QString::fromUtf8("\" ni mogoče zapisati: ")))
        << error.toStdString();
    // The prefix check above says nothing about the reason after the colon. This loop compares the
    // message with the C library's own wording for the likely refusals.
    for (int code : {ENOENT, EACCES, EPERM, EROFS})
        EXPECT_FALSE(error.contains(QString::fromLocal8Bit(std::strerror(code)))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(target));
}

// CSV, XLS, XLSX and the dataset exports: every new file gets the mode of a new file.
TEST_F(FileExports, EveryFileOutputGetsTheModeOfANewFile) {
    const test::UmaskGuard umask(027);
    memdata::MemDataset data{"PODATKI"};
    ASSERT_TRUE(data.add_field("NAZIV", FieldType::VarChar, 40));
    ASSERT_TRUE(data.open());
    ASSERT_TRUE(data.append_record({QStringLiteral("a")}));
    // The format is taken from the file name, and izvoz.XLS in the table checks that the
    // extension's case does not matter. A sheet has to be added before a cell is written, and the
    // result of close decides whether the file counts as written.
    const auto sheet_file = [](const QString& file) {
        auto writer = create_sheet_writer(*spreadsheet_format_for(file), file);
        writer->add_sheet(QStringLiteral("A"));
        writer->write_text(0, 0, QStringLiteral("a"));
        return writer->close();
    };
    // Each entry pairs a file name with a writer that returns success, so one loop can check them
    // all. A new kind of output needs only another line here.
    const std::vector<std::pair<QString, std::function<bool(const QString&)>>> outputs = {
        {"izvoz.csv",
         [&](const QString& f) {
             OTiskal o = csv_part(f);
             o.sheets.push_back(make_sheet("A", {{1, "a", 1.0, QVariant(), 1, true}}));
             return write_report_csv(o);
         }},
        {"izvoz.XLS", sheet_file},
        {"izvoz.xlsx", sheet_file},
        {"podatki.csv", [&](const QString& f) { return write_dataset_csv(data, f, true, true); }},
        {"podatki.htm", [&](const QString& f) { return write_dataset_html(data, f, true, true); }},
    };
    for (const auto& [name, write] : outputs) {
        SCOPED_TRACE(name.toStdString());
        // The recorded boxes are printed on failure because they carry the writer's reason.
        ASSERT_TRUE(write(path(name))) << ui->take_message_texts().join('|').toStdString();
        EXPECT_EQ(test::file_mode(path(name)), mode_t(0640));
    }
}

// A dataset with the awkward values of the export.
class DatasetExport : public FileExports {
protected:
    // The base SetUp runs first for the folder and company state. The records then cover a
    // separator, both kinds of line break, HTML marks, an empty text, negative numbers, an amount
    // with three decimals, and null dates.
    void SetUp() override {
        FileExports::SetUp();
        ASSERT_TRUE(data.add_field("NAZIV", FieldType::VarChar, 40));
        ASSERT_TRUE(data.add_field("KRATKO", FieldType::VarChar, 5));
        ASSERT_TRUE(data.add_field("KOS", FieldType::Integer));
        ASSERT_TRUE(data.add_field("ZNESEK", FieldType::Double));
        ASSERT_TRUE(data.add_field("DATUM", FieldType::Date));
        ASSERT_TRUE(data.add_field("CAS", FieldType::Timestamp));
        ASSERT_TRUE(data.open());
        ASSERT_TRUE(data.append_record({QString::fromUtf8("a;b\nč"), "x", 12, -3.0, QDate(2026, 3, 5),
                                        QDateTime(QDate(2026, 12, 17), QTime(13, 4, 5))}));
        ASSERT_TRUE(data.append_record({"<b>\"&\"</b>\r\nz", "", -7, 1234.567, QVariant(), QVariant()}));
    }
    memdata::MemDataset data{"PODATKI"};
};

TEST_F(DatasetExport, CsvGoldenWithTagAndReplacements) {
    ASSERT_TRUE(write_dataset_csv(data, path("p.csv"), true, true));
    const QStringList lines = from_win1250(bytes(path("p.csv"))).split("\r\n");
    ASSERT_EQ(lines.size(), 4);  // three lines and the end after the last
    EXPECT_EQ(lines[0], "NAZIV;KRATKO;KOS;ZNESEK;DATUM;CAS;");
    // The separator inside a value becomes $# and a line break becomes $&, so a;b, newline, č is
    // written as a$#b$&č. Texts carry no quotes here, unlike in the report's CSV, and the
    // timestamp keeps its time.
    EXPECT_EQ(lines[1], QString::fromUtf8("a$#b$&č;x;12;-3;05.03.2026;17.12.2026 13:04:05;"));
    // CR and LF together count as one break and give a single $&. Only the start is compared, so
    // the form of 1234.567 is not pinned here.
    EXPECT_TRUE(lines[2].startsWith("<b>\"&\"</b>$&z;;-7;")) << lines[2].toStdString();
    EXPECT_EQ(lines[3], "");

    // A tag, appended to the same file, with the callback per line.
    std::vector<int> counters;
    // Appending with a tag adds four lines to the three already there: the tag, the header and two
    // records. Each begins with a number for its kind, 1, 2 or 3. With the empty piece after the
    // last line break that makes eight.
    ASSERT_TRUE(write_dataset_csv(data, path("p.csv"), true, true, true, "TAG", true,
                                  [&counters](int c, int arg) { counters.push_back(c * 100 + arg); }, 5));
    const QStringList again = from_win1250(bytes(path("p.csv"))).split("\r\n");
    ASSERT_EQ(again.size(), 8);
    EXPECT_EQ(again[3], "1;TAG;");
    EXPECT_TRUE(again[4].startsWith("2;NAZIV;"));
    EXPECT_TRUE(again[5].startsWith("3;a$#b$&"));
    // The callback packs its two numbers into one, so 305 is counter 3 with the 5 passed in above.
    // This data gives eight calls: six with counter 1, then one each with 2 and 3.
    EXPECT_EQ(counters, (std::vector<int>{105, 105, 105, 105, 105, 105, 205, 305}));
}

TEST_F(DatasetExport, AsciiColumnsGolden) {
    // Columns are padded to a fixed width and followed by one blank. Headings are aligned left
    // even over numbers, while the numbers themselves are aligned right.
    ASSERT_TRUE(write_dataset_ascii(data, path("p.txt"), true, true));
    const QStringList lines = from_win1250(bytes(path("p.txt"))).split("\r\n");
    ASSERT_EQ(lines.size(), 4);
    // NAZIV 40, KRATKO 10 (size 5), KOS 10, ZNESEK 20, DATUM (a pure date: other) 20, CAS 10.
    EXPECT_EQ(lines[0], QString("NAZIV").leftJustified(40) + " " + QString("KRATKO").leftJustified(10) + " " +
                            QString("KOS").leftJustified(10) + " " + QString("ZNESEK").leftJustified(20) + " " +
                            QString("DATUM").leftJustified(20) + " " + QString("CAS").leftJustified(10) + " ");
    // A line break inside a value is a blank here: one record, one line.
    EXPECT_EQ(lines[1], QString::fromUtf8("a;b č").leftJustified(40) + " " + QString("x").leftJustified(10) + " " +
                            QString("12").rightJustified(10) + " " + QString("-3,00").rightJustified(20) + " " +
                            QString("05.03.2026").leftJustified(20) + " " + QString("17.12.2026") + " ");
    // An empty text still takes its 10 blanks, or the columns after it would shift. CRLF gives one
    // blank, not two, and 1234.567 is rounded to 1234,57.
    EXPECT_TRUE(lines[2].startsWith(QString("<b>\"&\"</b> z").leftJustified(40) + " " + QString().leftJustified(10) +
                                    " " + QString("-7").rightJustified(10) + " " + QString("1234,57").rightJustified(20)))
        << lines[2].toStdString();
}

TEST_F(DatasetExport, HtmlEscapedWithNbspForEmptyCells) {
    // Ω and ø are not in Windows-1250 but č is, so one cell needs both ways of writing: &#937; and
    // &#248; as references, č as its byte.
    ASSERT_TRUE(data.append_record({QString::fromUtf8("Ωø č"), "", 1, 0.0, QVariant(), QVariant()}));
    ASSERT_TRUE(write_dataset_html(data, path("p.htm"), true, true));
    const QString text = from_win1250(bytes(path("p.htm")));
    EXPECT_TRUE(text.startsWith("<HTML>\r\n<HEAD>\r\n <META http-equiv=\"Content-Type\" content=\"text/html; "
                                "charset=windows-1250\">\r\n <Title></Title>\r\n"));
    // Characters the code page lacks go as references.
    EXPECT_TRUE(text.contains(QString::fromUtf8("<td class=\"VrstaLevo\">&#937;&#248; č</td>"))) << text.toStdString();
    // A reader that goes by the declared character set sees every character.
    QProcess python;
    // The script takes the character set from the file's own declaration, decodes with it,
    // resolves the references and joins the cells with a bar. The dot has to match line breaks as
    // well, since a cell may hold one.
    python.start("/usr/bin/python3",
                 {"-c", "import re,sys,html\n"
                        "b=open(sys.argv[1],'rb').read()\n"
                        "cs=re.search(rb'charset=([-\\w]+)',b).group(1).decode()\n"
                        "t=b.decode(cs)\n"
                        "print('|'.join(html.unescape(c) for c in re.findall(r'<td[^>]*>(.*?)</td>',t,re.S)))",
                  path("p.htm")});
    ASSERT_TRUE(python.waitForFinished(60000));
    const QString cells = QString::fromUtf8(python.readAllStandardOutput());
    // The bars on both sides show that the cell holds exactly this text and nothing more.
    EXPECT_TRUE(cells.contains(QString::fromUtf8("|Ωø č|")) && cells.contains(QString::fromUtf8("a;b\nč")))
        << cells.toStdString() << python.readAllStandardError().toStdString();
    // The class depends on the field type: numbers get the Desno classes, texts and dates the Levo
    // ones, in the heading and in the rows alike.
    EXPECT_TRUE(text.contains("<td class=\"LegendaDesno\">ZNESEK</td>\r\n"));
    EXPECT_TRUE(text.contains("<td class=\"LegendaLevo\">DATUM</td>\r\n"));
    EXPECT_TRUE(text.contains("<td class=\"VrstaDesno\">-3,00</td>\r\n"));
    EXPECT_TRUE(text.contains("<td class=\"VrstaLevo\">05.03.2026</td>\r\n"));
    EXPECT_TRUE(text.contains("<td class=\"VrstaLevo\">17.12.2026</td>\r\n"));
    EXPECT_TRUE(text.contains("<td class=\"VrstaLevo\">&nbsp;</td>\r\n"));
    EXPECT_FALSE(text.contains("&nbsp<"));
    // All four marks are escaped while the value's line break is passed through unchanged.
    EXPECT_TRUE(text.contains("<td class=\"VrstaLevo\">&lt;b&gt;&quot;&amp;&quot;&lt;/b&gt;\r\nz</td>"));
    // Looks for a raw tag coming from a value. The page's own <br> does not match, because its
    // third character is not the closing bracket.
    EXPECT_FALSE(text.contains("<b>"));
    EXPECT_TRUE(text.endsWith("</Table>\r\n<br>\r\n</BODY>\r\n</HTML>\r\n"));
}

TEST_F(DatasetExport, DialogsCancelWriteNothingAndErrorsNameTheFile) {
    test::AnsweringDialogGuard dialog;
    // The export dialog: CSV chosen, the file name typed, all fields ticked.
    dialog.answers.choice = 0;
    dialog.answers.text = path("iz.csv");
    dialog.answers.checks[QString::fromUtf8("Označim vsa polja za prenos ")] = true;
    // Through the point, empty here whatever tests ran before in this process.
    const auto saved_hooks = dataset_output_hooks();
    // The hooks were copied just before, so they can be emptied here. The same dialog call is then
    // made without and with registration, and only the second may write the file.
    dataset_output_hooks() = {};
    export_dataset_dialog(data);
    EXPECT_FALSE(QFileInfo::exists(path("iz.csv")));
    printing::register_dataset_output();
    export_dataset_dialog(data);
    EXPECT_TRUE(from_win1250(bytes(path("iz.csv"))).startsWith("NAZIV;KRATKO;KOS;ZNESEK;DATUM;CAS;\r\n"));
    EXPECT_TRUE(dialog.answers.captions.contains("Izvoz podatkov"));
    EXPECT_TRUE(dialog.answers.captions.contains("Ime izhodne datoteke"));
    EXPECT_TRUE(dialog.answers.captions.contains("Izvoz podatkov v csv format"));

    // Cancel: nothing written.
    dialog.answers.result = 2;
    // A new name is used because iz.csv already exists by now and would hide whether the cancel
    // was respected.
    dialog.answers.text = path("ne.csv");
    export_dataset_dialog(data);
    EXPECT_FALSE(QFileInfo::exists(path("ne.csv")));
    dialog.answers.result = 1;
    ui->clear_messages();

    // A missing folder and a file in use: an error naming the file, the old file kept.
    EXPECT_FALSE(write_dataset_csv(data, path("ni/mape.csv"), true, true));
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_TRUE(ui->last_message().text.contains(path("ni/mape.csv")));
    ui->clear_messages();
    const int fd = ::open(QFile::encodeName(path("iz.csv")).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the opened file, not to the process, so a second open of iz.csv from
    // this same test meets it as another program would.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    // The lock is advisory, so plain reading still works while it is held.
    const QByteArray before = bytes(path("iz.csv"));
    EXPECT_FALSE(write_dataset_html(data, path("iz.csv"), true, true));
    ::close(fd);
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_TRUE(ui->last_message().text.contains(path("iz.csv")));
    EXPECT_EQ(bytes(path("iz.csv")), before);
    // Puts back the hooks copied above, so later tests find the export as it was before.
    dataset_output_hooks() = saved_hooks;
}

TEST_F(DatasetExport, FieldDialogChoosesTheFields) {
    test::AnsweringDialogGuard dialog;
    dialog.answers.checks["KOS"] = true;
    dialog.answers.checks["NAZIV"] = true;
    // The false asks for the field dialog, where the other calls pass true and take every field.
    // The columns follow the dataset's order, NAZIV before KOS, although KOS was ticked first.
    ASSERT_TRUE(write_dataset_csv(data, path("izb.csv"), false));
    EXPECT_TRUE(from_win1250(bytes(path("izb.csv"))).startsWith(QString::fromUtf8("NAZIV;KOS;\r\na$#b$&č;12;\r\n")));
}

}  // namespace
}  // namespace zeter
