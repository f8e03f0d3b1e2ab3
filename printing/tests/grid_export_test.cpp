/*
 * Checks the export of a grid to a spreadsheet file from end to end. A small in-memory table is
 * put behind a plain table view or a cx grid view, export_grid_to_file writes what the view shows,
 * and the file is read back as JSON whose cells are looked up by reference such as "B6". The
 * fixture swaps the desktop opener before each test and records messages, so no program starts and
 * both the opened files and the boxes can be compared with what is expected.
 */
#include "core/memdata/mem_dataset.h"
#include "core/system/open_with_program.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/interfaces/grid_outputs.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/printouts/printout_store.h"
#include "printing/export/grid_export.h"
#include "printing/tests/output_fixture.h"
#include "testsupport/workbook_reader.h"
#include "testsupport/recording_ui.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QTableView>
#include <QUrl>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// NAZIV, KRAJ, NABCENA (purchase price), KOLICINA, DATUM, SKRITO (forbidden below).
std::unique_ptr<memdata::MemDataset> goods()
{
    // Values follow from the row index: i = 3 gives "izdelek 3", Kranj, 4.5, 1003 and 4 March
    // 2024. Even rows are Celje, so that group has three records and Kranj two.
    auto ds = std::make_unique<memdata::MemDataset>();
    ds->add_field(QStringLiteral("NAZIV"), db::FieldType::VarChar, 30);
    ds->add_field(QStringLiteral("KRAJ"), db::FieldType::VarChar, 30);
    ds->add_field(QStringLiteral("NABCENA"), db::FieldType::Double);
    ds->add_field(QStringLiteral("KOLICINA"), db::FieldType::Integer);
    ds->add_field(QStringLiteral("DATUM"), db::FieldType::Date);
    ds->add_field(QStringLiteral("SKRITO"), db::FieldType::VarChar, 10);
    ds->open();
    for (int i = 0; i < 5; ++i)
        ds->append_record({QStringLiteral("izdelek %1").arg(i), i % 2 ? QStringLiteral("Kranj") : QStringLiteral("Celje"), 1.5 * i,
                           1000 + i, QDate(2024, 3, 1).addDays(i), QStringLiteral("tajno")});
    return ds;
}

QJsonObject first_sheet(const QJsonObject& book)
{
    return book.value(QStringLiteral("sheets")).toArray()[0].toObject();
}

QString value(const QJsonObject& sheet, const QString& ref)
{
    // A missing cell falls through as empty objects and ends as an empty string, which is how the
    // tests see that a column was not written. Numbers are turned into text, so 1001 and 1.5
    // compare as "1001" and "1.5".
    const QJsonValue v = sheet.value(QStringLiteral("cells")).toObject().value(ref).toObject().value(QStringLiteral("v"));
    return v.isDouble() ? QString::number(v.toDouble()) : v.toString();
}

class GridExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The opener returned here is the one that was in force; TearDown puts it back, because
        // the lambda refers to this fixture and must not outlive it.
        previous_ = set_desktop_opener([this](const QUrl& url) {
            opened << url.toLocalFile();
            return true;
        });
    }
    void TearDown() override { set_desktop_opener(std::move(previous_)); }

    QTemporaryDir dir;
    test::RecordingUiGuard ui;
    QStringList opened;
    DesktopOpener previous_;
};

// A table grid in both formats: visible columns in visual order, the forbidden field and
// the purchase price left out, typed number and date cells, the file opened.
TEST_F(GridExport, TableGridAsShown)
{
    auto ds = goods();
    DatasetTableModel model(ds.get());
    QTableView view;
    view.setModel(&model);
    // Only the visual order changes. The hidden column below is given by its logical index, so 1
    // still means KRAJ after the move.
    view.horizontalHeader()->moveSection(3, 0);  // KOLICINA first
    view.setColumnHidden(1, true);               // KRAJ
    view.setProperty(grids::kForbiddenFieldsProperty, QStringLiteral("SKRITO"));
    view.setProperty(grids::kPurchaseBanProperty, true);
    for (const char* name : {"izvoz.xls", "izvoz.xlsx"}) {
        // Emptied for each format, so that the comparison below sees the file of this pass alone.
        opened.clear();
        GridOutputRequest request;
        request.view = &view;
        request.caption = QStringLiteral("Artikli: [vsi]");
        request.file_name = dir.filePath(QLatin1String(name));
        ASSERT_TRUE(export_grid_to_file(request)) << name;
        EXPECT_EQ(opened, QStringList{request.file_name});
        READ_WORKBOOK_OR_SKIP(book, request.file_name);
        const QJsonObject s = first_sheet(book);
        // The colon and the brackets, which a sheet name may not hold, each become an underscore.
        EXPECT_EQ(s.value(QStringLiteral("name")).toString(), QStringLiteral("Artikli_ _vsi_"));
        EXPECT_EQ(value(s, "A1"), QStringLiteral("KOLICINA"));
        EXPECT_EQ(value(s, "B1"), QStringLiteral("NAZIV"));
        EXPECT_EQ(value(s, "C1"), QStringLiteral("DATUM"));
        EXPECT_TRUE(value(s, "D1").isEmpty());  // NABCENA and SKRITO are not written
        // Row 1 holds the headings, so A3 is the second record (i = 1, 1000 + 1) and B6 the fifth
        // (i = 4).
        EXPECT_EQ(value(s, "A3"), QStringLiteral("1001"));
        EXPECT_EQ(value(s, "B6"), QStringLiteral("izdelek 4"));
        const QJsonObject date = s.value(QStringLiteral("cells")).toObject().value(QStringLiteral("C2")).toObject();
        EXPECT_EQ(date.value(QStringLiteral("fmt")).toString(), QStringLiteral("dd.mm.yyyy"));
        EXPECT_EQ(s.value(QStringLiteral("freeze")).toString(), QStringLiteral("A2"));
        // One heading row and five records.
        EXPECT_EQ(s.value(QStringLiteral("rows")).toInt(), 6);
    }
    // The ban lifted: the purchase price comes back.
    view.setProperty(grids::kPurchaseBanProperty, false);
    GridOutputRequest request;
    request.view = &view;
    request.open_file = false;
    request.file_name = dir.filePath(QStringLiteral("z.xls"));
    ASSERT_TRUE(export_grid_to_file(request));
    // The one entry is still the XLSX file of the loop's last pass: with open_file off, this
    // export adds none.
    EXPECT_TRUE(opened.size() == 1);
    READ_WORKBOOK_OR_SKIP(book, request.file_name);
    // The price returns to its visual place between NAZIV and DATUM. C3 is the second record, 1.5
    // * 1.
    EXPECT_EQ(value(first_sheet(book), "C1"), QStringLiteral("NABCENA"));
    EXPECT_EQ(value(first_sheet(book), "C3"), QStringLiteral("1.5"));
    EXPECT_EQ(value(first_sheet(book), "D1"), QStringLiteral("DATUM"));
}

// No program opens the written file: the export still says where the file is, as a note,
// not an error.
TEST_F(GridExport, AFileNoProgramOpensIsReportedAsSaved)
{
    // The opener returned here can be dropped: it is the fixture's own, and previous_ already
    // holds the one TearDown restores.
    set_desktop_opener([](const QUrl&) { return false; });
    auto ds = goods();
    DatasetTableModel model(ds.get());
    QTableView view;
    view.setModel(&model);
    GridOutputRequest request;
    request.view = &view;
    request.file_name = dir.filePath(QStringLiteral("izvoz.xlsx"));
    // The result is true although the opener failed, because the file itself was written.
    ASSERT_TRUE(export_grid_to_file(request));
    EXPECT_TRUE(QFileInfo::exists(request.file_name));
    ASSERT_EQ(ui->messages().size(), 1u);
    const test::RecordedMessage& told = ui->messages().front();
    EXPECT_EQ(told.kind, MessageKind::Information);
    const QString text = test::unwrapped(told.text);
    EXPECT_TRUE(text.startsWith("Datoteka " + QDir::toNativeSeparators(request.file_name) + " je shranjena."))
        << text.toStdString();
    EXPECT_TRUE(text.contains("ni bilo mogoče zagnati")) << text.toStdString();
}

// The cx grid view grouped by KRAJ: with every group expanded the group rows stand over
// their records; without, only the groups the view has open show their records.
TEST_F(GridExport, GroupRowsOfTheCxView)
{
    auto ds = goods();
    DatasetTableModel model(ds.get());
    grids::CxGridView view(&model);
    view.group_by({QStringLiteral("KRAJ")});
    ASSERT_EQ(view.model()->rowCount(), 2);
    // The view's state is set apart from what the first export must show: one group closed, one
    // open. The captions are read from the view, so the test depends neither on their wording nor
    // on the order of the groups.
    view.collapse_all_groups();
    view.expand(view.model()->index(1, 0));  // the second group only
    const QString second_group = view.model()->index(1, 0).data().toString();
    const QString first_group = view.model()->index(0, 0).data().toString();

    GridOutputRequest request;
    request.view = &view;
    request.open_file = false;
    request.file_name = dir.filePath(QStringLiteral("vse.xlsx"));
    ASSERT_TRUE(export_grid_to_file(request));
    READ_WORKBOOK_OR_SKIP(all, request.file_name);
    const QJsonObject s = first_sheet(all);
    EXPECT_EQ(value(s, "A2"), first_group);
    EXPECT_TRUE(s.value(QStringLiteral("cells")).toObject().value(QStringLiteral("A2")).toObject().value(QStringLiteral("bold")).toBool());
    // Heading, two group rows and all five records, although the first group is closed in the
    // view.
    EXPECT_EQ(s.value(QStringLiteral("rows")).toInt(), 1 + 2 + 5);

    request.expand_groups = false;
    request.file_name = dir.filePath(QStringLiteral("odprte.xls"));
    ASSERT_TRUE(export_grid_to_file(request));
    READ_WORKBOOK_OR_SKIP(shown, request.file_name);
    const QJsonObject t = first_sheet(shown);
    EXPECT_EQ(value(t, "A2"), first_group);
    // The closed group leaves no records between the two group rows, so the second follows
    // directly in row 3.
    EXPECT_EQ(value(t, "A3"), second_group);
    // Counted in the view instead of fixed. If the open group is Kranj with its two records, the
    // sheet has 1 + 2 + 2 = 5 rows.
    const int in_second = view.model()->rowCount(view.model()->index(1, 0));
    EXPECT_EQ(t.value(QStringLiteral("rows")).toInt(), 1 + 2 + in_second);
}

// Bad names are refused with the box and nothing is written.
TEST_F(GridExport, BadNamesAreRefused)
{
    auto ds = goods();
    DatasetTableModel model(ds.get());
    QTableView view;
    view.setModel(&model);
    // A folder that bears a spreadsheet's name, for the case where the target exists but cannot be
    // a file.
    QDir(dir.path()).mkpath(QStringLiteral("mapa.xls"));
    struct Case {
        QString name;
        QString message;
    };
    // The message is a piece that the box must contain, so a case can give just the part that
    // tells its refusal from the others.
    const std::vector<Case> cases = {
        {QStringLiteral("a:b.xls"), QStringLiteral("Neveljavno ime datoteke!")},
        {QStringLiteral(".xls"), QStringLiteral("Neveljavno ime datoteke!")},
        {QStringLiteral("ni/tu.xls"), QStringLiteral("Mapa datoteke ne obstaja!")},
        {QStringLiteral("mapa.xls"), QStringLiteral("mapa.xls")},
        // A name that names no spreadsheet format is not written in a guessed one.
        {QStringLiteral("izvoz.txt"),
         QString::fromUtf8("ne morem zapisati kot preglednico: ime mora imeti končnico .xls ali .xlsx")},
        {QStringLiteral("izvoz"), QStringLiteral("izvoz ne morem zapisati kot preglednico")},
    };
    for (const Case& c : cases) {
        // Cleared for each name, so that a count of one means exactly one box for this refusal.
        ui->clear_messages();
        GridOutputRequest request;
        request.view = &view;
        request.file_name = dir.filePath(c.name);
        EXPECT_FALSE(export_grid_to_file(request)) << c.name.toStdString();
        ASSERT_EQ(ui->messages().size(), 1u) << c.name.toStdString();
        EXPECT_TRUE(test::unwrapped(ui->messages()[0].text).contains(c.message))
            << ui->messages()[0].text.toStdString();
    }
    // The filter lists files only, so the folder mapa.xls made above does not count.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
    // The caller that names the format writes it under any name.
    {
        GridOutputRequest request;
        request.view = &view;
        request.open_file = false;
        request.file_name = dir.filePath(QStringLiteral("izvoz.txt"));
        // The name is one that was refused above; the format given here takes the place of the one
        // read from the ending.
        request.sheet_format = SpreadsheetFormat::Xlsx;
        ASSERT_TRUE(export_grid_to_file(request));
        QFile written(request.file_name);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // An XLSX file is a ZIP archive, and those begin with the letters PK.
        EXPECT_EQ(written.read(2), QByteArray("PK"));
        written.close();
        // Removed again, because the last check of the test expects the folder to hold no files.
        ASSERT_TRUE(written.remove());
    }
    // An empty name is asked for; given up, nothing happens.
    test::AnsweringDialogGuard dialog;
    // The request below has no file name, which makes the export ask; the dialog answers with a
    // cancel.
    dialog.answers.result = kModalCancel;
    ui->clear_messages();
    GridOutputRequest request;
    request.view = &view;
    EXPECT_FALSE(export_grid_to_file(request));
    EXPECT_EQ(dialog.answers.shown, 1);
    EXPECT_TRUE(ui->messages().empty());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}

}  // namespace
}  // namespace zeter
