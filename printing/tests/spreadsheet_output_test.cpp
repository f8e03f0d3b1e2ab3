#include "core/settings/settings.h"
#include "core/system/open_with_program.h"
#include "forms/interfaces/mail_compose.h"
#include "printing/export/spreadsheet_output.h"
#include "printing/report/output_part.h"
#include "printing/sheets/grid_sheets.h"
#include "printing/tests/output_fixture.h"
#include "testsupport/file_bytes.h"
#include "testsupport/small_folder.h"
#include "testsupport/workbook_reader.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QJsonArray>
#include <QUrl>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// A sheet as a report fills it: XLS_AUTO_ID, NAZIV, ZNESEK (3 decimals), KOLICINA, DATUM
// and `extra` text fields; columns A.. for the fields after XLS_AUTO_ID.
std::shared_ptr<GridSheet> sheet_of(const QString& name, int records, int extra = 0)
{
    std::vector<db::FieldDef> fields = {{QStringLiteral("XLS_AUTO_ID"), db::FieldType::Integer},
                                        {QStringLiteral("NAZIV"), db::FieldType::VarChar, 60},
                                        {QStringLiteral("ZNESEK"), db::FieldType::Double},
                                        {QStringLiteral("KOLICINA"), db::FieldType::Integer},
                                        {QStringLiteral("DATUM"), db::FieldType::Date}};
    for (int i = 0; i < extra; ++i)
        fields.push_back({QStringLiteral("P%1").arg(i), db::FieldType::VarChar, 5});
    // The labels, widths and hidden flags run parallel to the fields. A field added to the fixed
    // list above needs a label and a width here too, while hidden takes its size from the list.
    auto store = std::make_shared<SheetRowStore>(fields);
    // The line break in the ZNESEK label is what makes its heading cell wrap and the heading row
    // taller.
    store->labels = QStringList{QStringLiteral("ID"), QStringLiteral("Naziv"), QStringLiteral("Znesek\nskupaj"),
                                QStringLiteral("Količina"), QStringLiteral("Datum")};
    store->display_widths = {5, 20, 12, 8, 10};
    for (int i = 0; i < extra; ++i) {
        store->labels << QStringLiteral("P%1").arg(i);
        store->display_widths.push_back(5);
    }
    store->hidden.assign(fields.size(), false);
    for (int r = 0; r < records; ++r) {
        // Values follow from r: the second record (r = 1) has ZNESEK 100, KOLICINA 11 and DATUM 2
        // May 2024. Its NAZIV is a HYPERLINK formula instead of "vrsta 2", so a sheet of two or
        // more records also covers links.
        db::Row row{r + 1, r == 1 ? QStringLiteral("=HYPERLINK(\"https://example.com/x\")") : QStringLiteral("vrsta %1").arg(r + 1),
                    50.0 * (r + 1), r + 10, QDate(2024, 5, 1).addDays(r)};
        for (int i = 0; i < extra; ++i)
            row.push_back(QStringLiteral("x"));
        store->append(std::move(row));
    }
    auto sheet = std::make_shared<GridSheet>();
    sheet->mt = store;
    sheet->SheetName = name;
    // Starts at 1 because XLS_AUTO_ID gets no column. Field i therefore lands in the i-th column:
    // ZNESEK, field 2, is column B.
    for (int i = 1; i < static_cast<int>(fields.size()); ++i) {
        TMtxPolja p;
        p.Title = store->labels[i];
        p.MtPoljeIdx = i;
        // Three decimals for ZNESEK alone; this gives "#,##0.000" in column B and "#,##0" for
        // KOLICINA in column C.
        p.Decimalk = i == 2 ? 3 : 0;
        sheet->Polja.push_back(p);
    }
    return sheet;
}

// Looks up a cell of the JSON sheet by its reference, such as "B4". A reference that is not there
// gives an empty object and no error, so isEmpty() can prove that nothing was written to a cell.
QJsonObject cell(const QJsonObject& sheet, const QString& ref)
{
    return sheet.value(QStringLiteral("cells")).toObject().value(ref).toObject();
}

// GoogleTest makes a new fixture object for each test, so folder, options and recorded calls do
// not carry over from one test to the next. Within a test they do, and loops have to clear them.
class SpreadsheetOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Turns off the offer to open or mail the file, so an export runs without that dialog.
        // OpenOrMailChoice sets it to 1 again for itself.
        write_setting(QString(), QStringLiteral("XLS_IZPIS_MAIL"), 0);
        // Records the path instead of starting a program. The lambda holds this fixture's address,
        // so TearDown has to put the previous opener back before the fixture is destroyed.
        previous_opener_ = set_desktop_opener([this](const QUrl& url) {
            opened << url.toLocalFile();
            return true;
        });
        out.quiet = true;
        // The extension is neither .XLS nor .xlsx on purpose: the names the tests find show that
        // the export replaced it.
        out.file_name = dir.filePath(QStringLiteral("IZPIS.txt"));
    }
    void TearDown() override { set_desktop_opener(std::move(previous_opener_)); }

    // Sorted by name, so a whole list can be compared at once; such a comparison also catches a
    // file too many. Subfolders and hidden files are not listed.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

    test::TempSettings settings;
    test::RecordingUiGuard ui;
    QTemporaryDir dir;
    OTiskal out;
    QStringList opened;

private:
    DesktopOpener previous_opener_;
};

// The whole layout of a sheet in both formats: rows above, the bold heading with its
// wrapped label, typed cells with their formats, the hyperlink, red cells of the colouring
// condition, the bold sum row over the data rows only, rows below, the frozen row.
TEST_F(SpreadsheetOutput, SheetLayoutInBothFormats)
{
    // Both passes share one folder and one OTiskal, so the sheets and the recorded paths are
    // cleared first. Without that the second workbook would get two sheets.
    for (const bool xlsx : {false, true}) {
        out.sheets.clear();
        opened.clear();
        auto sheet = sheet_of(QStringLiteral("Prodaja"), 3);
        // The two rows above push everything down: heading on row 3, the three records on rows 4
        // to 6, the sum on row 7 and the text below on row 8.
        sheet->BufVrh = QStringList{QStringLiteral("Naslov izpisa"), QStringLiteral("druga vrstica")};
        // The first entry is not written. Only the second appears, in A8, which is why the sheet
        // ends at 8 rows.
        sheet->BufSpodaj = QStringList{QStringLiteral("se ne izpiše"), QStringLiteral("spodaj")};
        // Each list is one condition made of triples: field with a type letter, operator, value.
        // All triples must hold, and the field of the last one is coloured, so the second
        // condition tests NAZIV and KOLICINA but colours column C.
        sheet->PogojBarvanjeExcelCelice = {QStringList{QStringLiteral("ZNESEK:R"), QStringLiteral(">"), QStringLiteral("100")},
                                           QStringList{QStringLiteral("NAZIV:C"), QStringLiteral("="), QStringLiteral("vrsta 1"),
                                                       QStringLiteral("KOLICINA:I"), QStringLiteral("<="), QStringLiteral("10")}};
        out.sheets.push_back(sheet);
        out.sheet_format = xlsx ? SpreadsheetFormat::Xlsx : SpreadsheetFormat::Xls;
        out.sheet_freeze_rows = out.sheet_sum_row = true;
        write_spreadsheet(out);
        const QString file = dir.filePath(xlsx ? QStringLiteral("IZPIS.xlsx") : QStringLiteral("IZPIS.XLS"));
        ASSERT_TRUE(QFile::exists(file)) << files().join(' ').toStdString();
        EXPECT_EQ(opened, QStringList{file});
        // The streamed text is evaluated only when the check fails, so messages()[0] is not
        // reached while the list is empty.
        EXPECT_TRUE(ui->messages().empty()) << ui->messages()[0].text.toStdString();

        READ_WORKBOOK_OR_SKIP(book, file);
        const QJsonObject s = book.value(QStringLiteral("sheets")).toArray()[0].toObject();
        EXPECT_EQ(s.value(QStringLiteral("name")).toString(), QStringLiteral("Prodaja"));
        // A2 is the first cell that scrolls, so just row 1 is frozen, although the heading is on
        // row 3.
        EXPECT_EQ(s.value(QStringLiteral("freeze")).toString(), QStringLiteral("A2"));
        EXPECT_TRUE(cell(s, "A1").value(QStringLiteral("bold")).toBool());
        EXPECT_EQ(cell(s, "A2").value(QStringLiteral("v")).toString(), QStringLiteral("druga vrstica"));
        EXPECT_FALSE(cell(s, "A2").value(QStringLiteral("bold")).toBool());
        const QJsonObject heading = cell(s, "B3");
        EXPECT_EQ(heading.value(QStringLiteral("v")).toString(), QStringLiteral("Znesek\nskupaj"));
        EXPECT_TRUE(heading.value(QStringLiteral("bold")).toBool());
        EXPECT_TRUE(heading.value(QStringLiteral("wrap")).toBool());
        EXPECT_FALSE(cell(s, "A3").value(QStringLiteral("wrap")).toBool());
        // Row 3 holds the two-line label "Znesek\nskupaj", hence the greater height.
        EXPECT_DOUBLE_EQ(s.value(QStringLiteral("heights")).toObject().value(QStringLiteral("3")).toDouble(), 40);
        // Column A takes the display width of NAZIV, 20, not the 5 of XLS_AUTO_ID. The tolerance
        // of 1 allows for rounding in the file format.
        EXPECT_NEAR(s.value(QStringLiteral("widths")).toObject().value(QStringLiteral("A")).toDouble(), 20, 1);
        EXPECT_EQ(cell(s, "A4").value(QStringLiteral("v")).toString(), QStringLiteral("vrsta 1"));
        EXPECT_EQ(cell(s, "A5").value(QStringLiteral("link")).toString(), QStringLiteral("https://example.com/x"));
        EXPECT_EQ(cell(s, "B4").value(QStringLiteral("fmt")).toString(), QStringLiteral("#,##0.000"));
        EXPECT_EQ(cell(s, "C4").value(QStringLiteral("fmt")).toString(), QStringLiteral("#,##0"));
        EXPECT_EQ(cell(s, "D4").value(QStringLiteral("fmt")).toString(), QStringLiteral("dd.mm.yyyy"));
        // ZNESEK 50, 100, 150: only the third is over 100; KOLICINA of "vrsta 1" is 10.
        EXPECT_TRUE(cell(s, "B4").value(QStringLiteral("fill")).isNull());
        // isNull() is true for a JSON null but not for a missing key, so this also requires the
        // cell to be there with an explicit empty fill. The value 100 is not over 100, which tests
        // the strict comparison.
        EXPECT_TRUE(cell(s, "B5").value(QStringLiteral("fill")).isNull());
        EXPECT_EQ(cell(s, "B6").value(QStringLiteral("fill")).toString(), QStringLiteral("FF0000"));
        // The first record meets both triples: its name is "vrsta 1" and its KOLICINA 10 is <= 10.
        // The second has a link for a name and 11, so C5 stays plain.
        EXPECT_EQ(cell(s, "C4").value(QStringLiteral("fill")).toString(), QStringLiteral("FF0000"));
        EXPECT_TRUE(cell(s, "C5").value(QStringLiteral("fill")).isNull());
        // The sum has to leave out the heading and the rows above. In XLSX the formula itself is
        // read back, in XLS its result: 50 + 100 + 150 = 300.
        const QJsonObject sum = cell(s, "B7");
        EXPECT_TRUE(sum.value(QStringLiteral("bold")).toBool());
        EXPECT_EQ(sum.value(QStringLiteral("fmt")).toString(), QStringLiteral("#,##0.000"));
        if (xlsx)
            EXPECT_EQ(sum.value(QStringLiteral("v")).toString(), QStringLiteral("=SUM(B4:B6)"));
        else
            EXPECT_DOUBLE_EQ(sum.value(QStringLiteral("v")).toDouble(), 300);
        // KOLICINA is a number too, but its cell in the sum row has to stay empty.
        EXPECT_TRUE(cell(s, "C7").isEmpty());
        EXPECT_EQ(cell(s, "A8").value(QStringLiteral("v")).toString(), QStringLiteral("spodaj"));
        EXPECT_EQ(s.value(QStringLiteral("rows")).toInt(), 8);
    }
}

// More than 65500 records: the warning, then one XLSX file.
TEST_F(SpreadsheetOutput, LongSheetGoesToXlsxWithWarning)
{
    out.sheets.push_back(sheet_of(QStringLiteral("Dolg"), 70000));
    write_spreadsheet(out);
    EXPECT_EQ(files(), QStringList{QStringLiteral("IZPIS.xlsx")});
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_TRUE(ui->messages()[0].text.contains(QStringLiteral("V izpisu je več kot 65500 vrstic"))) << ui->messages()[0].text.toStdString();
    READ_WORKBOOK_OR_SKIP(book, dir.filePath(QStringLiteral("IZPIS.xlsx")), 2);
    const QJsonObject s = book.value(QStringLiteral("sheets")).toArray()[0].toObject();
    // One heading row and no rows above, so record n is on row n + 1 and the last of 70,000 on row
    // 70001.
    EXPECT_EQ(s.value(QStringLiteral("rows")).toInt(), 70001);
    EXPECT_EQ(cell(s, "A70001").value(QStringLiteral("v")).toString(), QStringLiteral("vrsta 70000"));
}

// A small sheet and one of 300 fields: the dialog; choice 1 splits them into ".XLS" and
// ".xlsx", choice 0 puts both into the XLSX file, cancel confirmed writes nothing.
TEST_F(SpreadsheetOutput, MixedSheetsAskHowToSplit)
{
    test::AnsweringDialogGuard dialog;
    struct Case {
        int result, choice;
        QStringList files;
        int xlsx_sheets;
    };
    // Dialog result, chosen option, files expected afterwards, and how many worksheets the XLSX
    // file should hold. The wide sheet has 5 + 300 = 305 fields, over the 256 that XLS takes here,
    // while the small one fits.
    const std::vector<Case> cases = {
        {1, 1, {QStringLiteral("IZPIS.XLS"), QStringLiteral("IZPIS.xlsx")}, 1},
        {1, 0, {QStringLiteral("IZPIS.xlsx")}, 2},
        {kModalCancel, 0, {}, 0},
    };
    for (const Case& c : cases) {
        for (const QString& f : files())
            QFile::remove(dir.filePath(f));
        out.sheets = {sheet_of(QStringLiteral("Mali"), 2), sheet_of(QStringLiteral("Siroki"), 2, 300)};
        // A number above that of the entry before starts a new worksheet; an equal one would
        // continue the small sheet and leave nothing to split.
        out.sheets[1]->XlsxSheetNum = 2;
        out.sheet_format = SpreadsheetFormat::Xls;
        // Drops the captions recorded in the previous pass; otherwise value(0) below could return
        // an old one and hide a dialog that did not appear.
        dialog.answers = {};
        dialog.answers.result = c.result;
        dialog.answers.choice = c.choice;
        ui->answer_next(true);  // "Ali zares želiš prekiniti ..."
        write_spreadsheet(out);
        // value(0) gives an empty string when no dialog was shown, so the check fails cleanly
        // where an index would be out of range.
        EXPECT_EQ(dialog.answers.captions.value(0), QStringLiteral("Zapis podatkov v Xls(X) datoteke"));
        EXPECT_EQ(files(), c.files) << c.choice;
        if (c.files.isEmpty())
            continue;
        READ_WORKBOOK_OR_SKIP(xlsx, dir.filePath(QStringLiteral("IZPIS.xlsx")), 2);
        const QJsonArray sheets = xlsx.value(QStringLiteral("sheets")).toArray();
        ASSERT_EQ(sheets.size(), c.xlsx_sheets);
        // The wide sheet is last whether it is alone in the file or follows the small one.
        EXPECT_EQ(sheets.last().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Siroki"));
        if (c.files.size() == 2) {
            READ_WORKBOOK_OR_SKIP(xls, dir.filePath(QStringLiteral("IZPIS.XLS")));
            const QJsonArray small = xls.value(QStringLiteral("sheets")).toArray();
            ASSERT_EQ(small.size(), 1);
            EXPECT_EQ(small[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Mali"));
        }
    }
}

// Worksheet names, last-first, entries continuing the previous worksheet, the same name
// twice.
TEST_F(SpreadsheetOutput, WorksheetNamesAndOrder)
{
    // The colon, slash and question mark are dropped and square brackets become round ones, giving
    // "Prodaja (2024)Q1".
    auto a = sheet_of(QStringLiteral("Prodaja: [2024]/Q1?"), 1);
    auto b = sheet_of(QStringLiteral("Prodaja: [2024]/Q1?"), 1);
    // The number in front, "01-" and "02-", keeps the two equal names apart, so neither needs a
    // "(2)".
    a->AddSheetNum = b->AddSheetNum = true;
    a->XlsxSheetNum = 1;
    b->XlsxSheetNum = 2;
    // A name of blanks only is replaced by one made from the number, "S03".
    auto c = sheet_of(QStringLiteral("   "), 2);
    c->XlsxSheetNum = 3;
    auto d = sheet_of(QStringLiteral("Nadaljevanje"), 1);  // continues c: 3 >= 3
    d->XlsxSheetNum = 3;
    // Excel allows 31 characters in a worksheet name. This one is cut to "Zelo dolgo ime delovnega
    // lista,", which is exactly 31.
    auto e = sheet_of(QStringLiteral("Zelo dolgo ime delovnega lista, ki ga je treba skrajšati"), 1);
    e->XlsxSheetNum = 4;
    // The same name again: it is cut to 28 characters so that "(2)" still fits into 31.
    auto f = sheet_of(QStringLiteral("Zelo dolgo ime delovnega lista, ki ga je treba skrajšati"), 1);
    f->XlsxSheetNum = 5;
    out.sheets = {a, b, c, d, e, f};
    // Moves the last worksheet to the front and leaves the others in order. Names are settled in
    // the order of the entries, so f carries the "(2)" although it ends up before e.
    out.sheet_last_first = true;
    write_spreadsheet(out);
    READ_WORKBOOK_OR_SKIP(book, dir.filePath(QStringLiteral("IZPIS.XLS")));
    QStringList names;
    for (const QJsonValue& s : book.value(QStringLiteral("sheets")).toArray())
        names << s.toObject().value(QStringLiteral("name")).toString();
    EXPECT_EQ(names, QStringList({QStringLiteral("Zelo dolgo ime delovnega lis(2)"), QStringLiteral("01-Prodaja (2024)Q1"),
                                  QStringLiteral("02-Prodaja (2024)Q1"), QStringLiteral("S03"),
                                  QStringLiteral("Zelo dolgo ime delovnega lista,")}));
    // S03: two records of c (rows 1-3), three empty rows, d's heading on row 7.
    const QJsonObject s3 = book.value(QStringLiteral("sheets")).toArray()[3].toObject();
    EXPECT_EQ(cell(s3, "A2").value(QStringLiteral("v")).toString(), QStringLiteral("vrsta 1"));
    EXPECT_EQ(cell(s3, "A3").value(QStringLiteral("link")).toString(), QStringLiteral("https://example.com/x"));
    EXPECT_TRUE(cell(s3, "A5").isEmpty());
    EXPECT_EQ(cell(s3, "A7").value(QStringLiteral("v")).toString(), QStringLiteral("Naziv"));
    EXPECT_EQ(cell(s3, "A8").value(QStringLiteral("v")).toString(), QStringLiteral("vrsta 1"));
    // The name is trimmed and the backslash dropped. The prefix appears because entry 0, a, has
    // AddSheetNum set.
    EXPECT_EQ(sheet_name_for(out, 0, QStringLiteral(" a\\b ")), QStringLiteral("01-ab"));
}

// The file name: extension rules, ".tmp" always ".XLS", a missing folder or invalid name
// dropped.
TEST_F(SpreadsheetOutput, FileNames)
{
    struct Case {
        QString given;
        bool keep;
        QString expected;  // relative to dir, or absolute
    };
    // Columns are the given name, keep_file_extension and the result. Keeping the extension saves
    // ".txt" but not ".tmp", in either case of letters, and a name without an extension gets
    // ".XLS".
    const std::vector<Case> cases = {
        {QStringLiteral("IZPIS.txt"), false, QStringLiteral("IZPIS.XLS")},
        {QStringLiteral("IZPIS.txt"), true, QStringLiteral("IZPIS.txt")},
        {QStringLiteral("IZPIS.tmp"), true, QStringLiteral("IZPIS.XLS")},
        {QStringLiteral("IZPIS.TMP"), false, QStringLiteral("IZPIS.XLS")},
        {QStringLiteral("brez"), false, QStringLiteral("brez.XLS")},
    };
    for (const Case& c : cases) {
        for (const QString& f : files())
            QFile::remove(dir.filePath(f));
        out.sheets = {sheet_of(QStringLiteral("A"), 1)};
        // Blanks around the path have to be trimmed, or the file would not be found under the
        // expected name.
        out.file_name = QStringLiteral("  ") + dir.filePath(c.given) + QStringLiteral(" ");
        out.keep_file_extension = c.keep;
        write_spreadsheet(out);
        EXPECT_EQ(files(), QStringList{c.expected}) << c.given.toStdString();
    }
    // An invalid name becomes a temporary one in the folder.
    out.sheets = {sheet_of(QStringLiteral("A"), 1)};
    out.keep_file_extension = false;
    // The colon makes the name invalid. The folder part is still used, so the replacement file
    // appears in the same place.
    out.file_name = dir.filePath(QStringLiteral("a:b.xls"));
    for (const QString& f : files())
        QFile::remove(dir.filePath(f));
    write_spreadsheet(out);
    ASSERT_EQ(files().size(), 1);
    EXPECT_TRUE(files()[0].startsWith(QStringLiteral("MQ_")) && files()[0].endsWith(QStringLiteral(".XLS"))) << files()[0].toStdString();
}

// A name that cannot be deleted (here a folder of that name) gives "(1)"; twenty of them
// leave the name and the writing fails with an error naming it; a name this output wrote
// is never deleted.
TEST_F(SpreadsheetOutput, UniqueNames)
{
    const QString name = dir.filePath(QStringLiteral("X.XLS"));
    QString n = name;
    unique_output_name(n);
    EXPECT_EQ(n, name);
    QFile(name).open(QIODevice::WriteOnly);
    unique_output_name(n);
    EXPECT_EQ(n, name);
    EXPECT_TRUE(QFile::exists(name));  // replaced only by a complete new file
    // The second argument lists names this output has already used. X.XLS is among them, so the
    // next free name is taken and the file stays.
    unique_output_name(n, {name});
    EXPECT_EQ(n, dir.filePath(QStringLiteral("X(1).XLS")));
    EXPECT_TRUE(QFile::exists(name));
    // Makes room for a folder of the same name. A folder that is not empty cannot be removed by a
    // simple delete.
    QFile::remove(name);

    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("X.XLS/in")));
    n = name;
    unique_output_name(n);
    EXPECT_EQ(n, dir.filePath(QStringLiteral("X(1).XLS")));
    // Blocks X(1) to X(20) as well, after which the function stops looking and returns the name it
    // was given.
    for (int i = 1; i <= 20; ++i)
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("X(%1).XLS/in").arg(i)));
    n = name;
    unique_output_name(n);
    EXPECT_EQ(n, name);
    out.sheets = {sheet_of(QStringLiteral("A"), 1)};
    out.file_name = name;
    // The blocked name comes back unchanged, so the export runs into the folder X.XLS: one error
    // message, and nothing is opened.
    write_spreadsheet(out);
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->messages()[0].kind, MessageKind::Error);
    EXPECT_TRUE(ui->messages()[0].text.contains(QStringLiteral("X.XLS"))) << ui->messages()[0].text.toStdString();
    EXPECT_TRUE(opened.isEmpty());
}

// The open-or-mail choice: mail writes the choice back, can switch the offer off, and
// hands the file to the mail form instead of opening it; cancel writes nothing.
TEST_F(SpreadsheetOutput, OpenOrMailChoice)
{
    write_setting(QString(), QStringLiteral("XLS_IZPIS_MAIL"), 1);
    test::AnsweringDialogGuard dialog;
    std::vector<SendEmailRequest> mails;
    // The form keeps a reference to mails, so the previous form has to be back in place before
    // mails goes out of scope.
    SendEmailForm previous = set_send_email_form([&](const SendEmailRequest& r) {
        mails.push_back(r);
        return QStringLiteral("sent");
    });
    dialog.answers.choice = 1;
    // The box is found by its caption, so this text has to match the one in the dialog exactly.
    dialog.answers.checks = {{QStringLiteral("Ne ponujaj več te izbire (ponovni vklop je možen v meniju 8.3)"), true}};
    out.title = QStringLiteral("Prodaja");
    out.sheets = {sheet_of(QStringLiteral("A"), 1)};
    write_spreadsheet(out);
    EXPECT_EQ(dialog.answers.captions.value(0), QStringLiteral("Izvoz v Excel"));
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].attachments, QStringList{dir.filePath(QStringLiteral("IZPIS.XLS"))});
    EXPECT_EQ(mails[0].subject, QStringLiteral("Prodaja"));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(read_setting(QString(), QStringLiteral("XLS_IZPIS_MAIL_ODPRI"), 0).toInt(), 1);
    EXPECT_EQ(read_setting(QString(), QStringLiteral("XLS_IZPIS_MAIL"), 1).toInt(), 0);
    EXPECT_TRUE(ui->messages().empty());  // chosen here: no closing box

    // The first export switched the offer off through the check box, so it has to be on again for
    // the dialog to appear.
    write_setting(QString(), QStringLiteral("XLS_IZPIS_MAIL"), 1);
    // Removes the file of the first export; the empty folder below then shows that the cancelled
    // one wrote nothing.
    QFile::remove(dir.filePath(QStringLiteral("IZPIS.XLS")));
    dialog.answers.result = kModalCancel;
    // This flag alone leads to a mail, as ClosingAndEmptyBoxes shows, so it is cleared to leave
    // the cancelled dialog as the only thing under test.
    out.mail_file = false;
    write_spreadsheet(out);
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(mails.size(), 1u);
    set_send_email_form(std::move(previous));
}

// Mail asked by the report (not chosen in the dialog): the closing box lists the files.
// No sheets: the box, unless silent.
TEST_F(SpreadsheetOutput, ClosingAndEmptyBoxes)
{
    SendEmailForm previous = set_send_email_form([](const SendEmailRequest&) { return QString(); });
    out.sheets = {sheet_of(QStringLiteral("A"), 1)};
    // The offer is off from SetUp, so the mail comes from this flag and not from a choice. That is
    // the difference from OpenOrMailChoice, where no closing box appears.
    out.mail_file = true;
    write_spreadsheet(out);
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_TRUE(ui->messages()[0].text.contains(QStringLiteral("Zapis podatkov v Xls(X) datoteke je zaključen.")));
    EXPECT_TRUE(ui->messages()[0].text.contains(QStringLiteral("IZPIS.XLS")));
    set_send_email_form(std::move(previous));

    ui->clear_messages();
    out.sheets.clear();
    write_spreadsheet(out);
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_TRUE(ui->messages()[0].text.contains(QStringLiteral("ni podatkov za izpis in prenos v Excel")));
    ui->clear_messages();
    out.silent = true;
    write_spreadsheet(out);
    EXPECT_TRUE(ui->messages().empty());
}

}  // namespace
}  // namespace zeter

namespace zeter {
namespace {

// The limits of the old format: 65500 records and 256 fields (XLS_AUTO_ID counted) still
// go to XLS, one more of either to XLSX with the warning.
TEST_F(SpreadsheetOutput, XlsLimits)
{
    struct Case {
        int records, extra;
        const char* file;
    };
    // sheet_of always makes 5 fields, so 251 extra ones give 256, the last count that fits, and
    // 252 give 257. The record counts test the other limit in the same way, on both sides of
    // 65500.
    for (const Case c : {Case{65500, 0, "IZPIS.XLS"}, Case{65501, 0, "IZPIS.xlsx"}, Case{2, 251, "IZPIS.XLS"},
                         Case{2, 252, "IZPIS.xlsx"}}) {
        for (const QString& f : files())
            QFile::remove(dir.filePath(f));
        ui->clear_messages();
        out.sheet_format = SpreadsheetFormat::Xls;
        out.sheets = {sheet_of(QStringLiteral("A"), c.records, c.extra)};
        write_spreadsheet(out);
        EXPECT_EQ(files(), QStringList{QLatin1String(c.file)}) << c.records << " " << c.extra;
        // The warning belongs to the change of format, so the cases that stay in XLS must give no
        // message.
        EXPECT_EQ(ui->messages().size(), QLatin1String(c.file).endsWith(QLatin1String("xlsx")) ? 1u : 0u);
    }
}

// Entries that continue one worksheet are too long for XLS together: the worksheet goes
// to XLSX as a single long entry does, and an older XLS file of the name is left alone.
TEST_F(SpreadsheetOutput, AContinuedWorksheetPastTheXlsLimitGoesToXlsx)
{
    const QString old_xls = dir.filePath(QStringLiteral("IZPIS.XLS"));
    test::write_bytes(old_xls, "stari list");
    // Each entry is well under 65500 records; only the 66,000 of both together are too many. A
    // check of single entries would miss this.
    auto first = sheet_of(QStringLiteral("Prodaja"), 33000);
    auto second = sheet_of(QStringLiteral("Prodaja"), 33000);
    first->XlsxSheetNum = second->XlsxSheetNum = 2;  // the second continues the first
    out.sheets = {first, second};
    EXPECT_TRUE(write_spreadsheet(out));
    EXPECT_EQ(files(), (QStringList{QStringLiteral("IZPIS.XLS"), QStringLiteral("IZPIS.xlsx")}));
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->messages()[0].kind, MessageKind::Warning);
    EXPECT_TRUE(ui->messages()[0].text.contains(QStringLiteral("XlsX"))) << ui->messages()[0].text.toStdString();
    EXPECT_EQ(test::file_bytes(old_xls), QByteArray("stari list"));
    READ_WORKBOOK_OR_SKIP(book, dir.filePath(QStringLiteral("IZPIS.xlsx")));
    const QJsonArray sheets = book.value(QStringLiteral("sheets")).toArray();
    // The first entry ends on row 33001 and rows 33002 to 33004 are empty. The second heading is
    // on row 33005, so its last record is on 33005 + 33000 = 66005.
    ASSERT_EQ(sheets.size(), 1);
    // Heading, 33,000 rows, three empty rows, heading, 33,000 rows.
    EXPECT_EQ(cell(sheets[0].toObject(), QStringLiteral("A66005")).value(QStringLiteral("v")).toString(),
              QStringLiteral("vrsta 33000"));
}

// A workbook that cannot be finished (a full disk) leaves the file it was to replace as
// it was, and nothing half-written beside it.
TEST_F(SpreadsheetOutput, AFailedWorkbookKeepsTheOldFile)
{
    const QString small = dir.filePath(QStringLiteral("majhna"));
    // Lies outside the small folder, because the findings must still be writable once that one is
    // full.
    const QString report = dir.filePath(QStringLiteral("porocilo.txt"));
    for (const bool xlsx : {false, true}) {
        SCOPED_TRACE(xlsx ? "xlsx" : "xls");
        // The folder holds 64 KiB. The callback returns 0 when the findings were saved, 1 when
        // they were not and 2 when the old file could not be made; a negative code means that the
        // folder could not be set up.
        const int code = test::run_with_small_folder(small, 64 << 10, [&] {
            const QString target = small + (xlsx ? QStringLiteral("/IZPIS.xlsx") : QStringLiteral("/IZPIS.XLS"));
            QFile old(target);
            // "stari izvoz" is 11 bytes. The flush brings a write error to light here, before the
            // export starts.
            if (!old.open(QIODevice::WriteOnly) || old.write("stari izvoz") != 11 || !old.flush())
                return 2;
            old.close();
            OTiskal o;
            o.quiet = o.silent = true;
            o.sheet_format = xlsx ? SpreadsheetFormat::Xlsx : SpreadsheetFormat::Xls;
            o.file_name = target;
            // The test needs a workbook that does not fit into 64 KiB even when compressed, as
            // XLSX is; with far fewer records the export could succeed.
            o.sheets = {sheet_of(QStringLiteral("A"), 20000)};
            const bool made = write_spreadsheet(o);
            // Hidden files are included so that a leftover temporary file with a hidden name is
            // found too.
            const QStringList left = QDir(small).entryList(QDir::Files | QDir::Hidden);
            QFile r(report);
            // One finding per line: the result, the content of the old file, the files left and
            // the messages. The checks after the callback read them by this position.
            const QByteArray text = QStringList{made ? "made" : "failed", QString::fromUtf8(test::file_bytes(target)),
                                                left.join('|'), ui->take_message_texts().join('|')}
                                        .join('\n')
                                        .toUtf8();
            return r.open(QIODevice::WriteOnly) && r.write(text) == text.size() ? 0 : 1;
        });
        if (code < 0)
            GTEST_SKIP() << "no file system of our own can be made here";
        ASSERT_EQ(code, 0);
        const QStringList lines = QString::fromUtf8(test::file_bytes(report)).split('\n');
        ASSERT_GE(lines.size(), 4);
        EXPECT_EQ(lines[0], QStringLiteral("failed"));
        EXPECT_EQ(lines[1], QStringLiteral("stari izvoz"));
        EXPECT_EQ(lines[2], xlsx ? QStringLiteral("IZPIS.xlsx") : QStringLiteral("IZPIS.XLS"));
        // A message may contain line breaks of its own, so everything from the fourth line on is
        // joined again. The error has to name the file even though the output is silent.
        EXPECT_TRUE(lines.mid(3).join('\n').contains(QStringLiteral("IZPIS"))) << lines.mid(3).join('|').toStdString();
    }
}

// The colouring conditions: each operator on integers, reals and texts, a value that is
// no number counting as 0, every triple of a set needed, a set naming a missing field
// never holding.
TEST(CellColouring, OperatorsAndTypes)
{
    // No records are needed: the sheet only supplies the field definitions, and the row below
    // lists its values in the same order.
    auto sheet = sheet_of(QStringLiteral("A"), 0);
    const db::Row row{1, QStringLiteral("abc"), 2.5, 0, QDate(2024, 1, 1)};
    struct Case {
        QStringList condition;
        bool holds;
    };
    // ZNESEK is 2.5 and KOLICINA 0. "2,4" shows that a decimal comma is read, and "x" counts as 0
    // and so equals KOLICINA. For texts ">" does not hold even for "abc" against "a", so it is not
    // an alphabetical comparison.
    const std::vector<Case> cases = {
        {{"ZNESEK:R", ">", "2,4"}, true},     {{"ZNESEK:R", ">", "2.5"}, false},
        {{"ZNESEK:R", ">=", "2.5"}, true},    {{"ZNESEK:R", "<", "3"}, true},
        {{"ZNESEK:R", "<=", "2.4"}, false},   {{"ZNESEK:R", "=", "2.5"}, true},
        {{"KOLICINA:I", "=", "x"}, true},     {{"KOLICINA:I", "<", "1"}, true},
        {{"KOLICINA:I", ">", "0"}, false},    {{"NAZIV:C", "=", "abc"}, true},
        {{"NAZIV:C", "<>", "abc"}, false},    {{"NAZIV:C", ">", "a"}, false},
        {{"NAZIV:C", "=", "abc", "ZNESEK:R", ">", "3"}, false},
        {{"NAZIV:C", "=", "abc", "ZNESEK:R", "<", "3"}, true},
        {{"NI_POLJA:C", "=", "abc"}, false},
    };
    for (const Case& c : cases) {
        const CellColouring colouring(c.condition, *sheet->mt);
        EXPECT_EQ(colouring.holds(row), c.holds) << c.condition.join(' ').toStdString();
    }
    // The last triple decides which cell is coloured. Its field ZNESEK has index 2 because
    // XLS_AUTO_ID counts as 0.
    EXPECT_EQ(CellColouring({"NAZIV:C", "=", "abc", "ZNESEK:R", "<", "3"}, *sheet->mt).target_field(), 2);
}

}  // namespace
}  // namespace zeter
