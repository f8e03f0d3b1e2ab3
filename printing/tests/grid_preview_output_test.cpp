// The grid preview's printing (read back with poppler) and export (read back with
// openpyxl and xlrd) of what the grid shows, and its pane of scanned documents against a
// fake viewer in the viewer point.
#include "core/db/connection_globals.h"
#include "core/db/dataset.h"
#include "core/memdata/mem_dataset.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/system/clock.h"
#include "forms/interfaces/document_viewer.h"
#include "forms/interfaces/grid_outputs.h"
#include "grids/cx/cx_grid_view.h"
#include "printing/export/grid_export.h"
#include "printing/export/spreadsheet_output.h"
#include "core/system/open_with_program.h"
#include "testsupport/recording_ui.h"
#include "printing/gridpreview/form_tiskalnik_grid.h"
#include "printing/gridpreview/report_access.h"
#include "printing/gridprint/grid_print.h"
#include "printing/report/output_part.h"
#include "printing/report/report_stream.h"
#include "printing/tests/grid_preview_fixture.h"
#include "printing/tests/page_images.h"
#include "testsupport/workbook_reader.h"
#include "testsupport/temp_settings.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace zeter {
namespace {

class GridPreviewOutput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        saved_ = grid_outputs();
        grid_outputs().print = print_grid_view;
        grid_outputs().export_to_file = export_grid_to_file;
        // Files without a folder of their own go to the program's folder: the test's.
        saved_exe_dir_ = current_company().exe_dir;
        // The slash is added because QTemporaryDir gives its path without one.
        current_company().exe_dir = dir_.path() + u'/';
    }
    void TearDown() override {
        grid_outputs() = saved_;
        current_company().exe_dir = saved_exe_dir_;
    }
    QTemporaryDir dir_;
    GridOutputs saved_;
    QString saved_exe_dir_;
};

// Row i holds the number i + 1, the text "Vrstica i+1" and the amount i, so the first and last of
// 130 rows are "Vrstica 1" and "Vrstica 130".
std::shared_ptr<GridSheet> long_sheet(int rows) {
    std::vector<std::vector<QVariant>> data;
    for (int i = 0; i < rows; ++i)
        data.push_back({i + 1, QStringLiteral("Vrstica %1").arg(i + 1), double(i)});
    return test::make_sheet("Dolg", {"ST", "NAZIV", "ZNESEK"}, "ITN", data);
}

TEST_F(GridPreviewOutput, PrintFillsTheHeaderAndAddsTitleLinesOnce) {
    // The header of the printout is filled from this global state. The callback changes several of
    // its fields, so the whole of it is copied first and put back after the report.
    const TPodatkiPodjetja saved_company = current_company();
    test::GridPreviewFixture f;
    f.title_lines = {"Obdobje: 1.2024", "Vsi konti"};
    const QString pdf1 = dir_.filePath("prvi.pdf"), pdf2 = dir_.filePath("drugi.pdf");
    // A failed ASSERT inside the callback leaves only the callback, and a callback that never ran
    // would check nothing. The flag proves that it was entered.
    bool ran = false;
    double landscape_top = 0;
    f.during_output = [&](PForm* report) {
        ran = true;
        Tform_tiskalnik_grid form;
        form.prikazi_skeniranje = false;
        ASSERT_TRUE(form.CreateLevels(as_print_report(report), {long_sheet(130)}));
        test::show_modal(form);
        int orientation = 0;
        // Answers the print question: the returned index picks the item, here 0 for "Trenutni
        // ekran", and the orientation goes back through the reference.
        form.print_choice = [&](const QString& caption, const QStringList& items, int& o) {
            EXPECT_EQ(caption, "Tiskaj");
            EXPECT_EQ(items, QStringList({"Trenutni ekran", "Original izpis"}));
            o = orientation;
            return 0;
        };
        // The administration program: no parameters, the company state's name and tax
        // number, no address, no menu code.
        current_company().naziv = QStringLiteral("Demo d.o.o.");
        current_company().davcna = QStringLiteral("12345678");
        current_company().RegKeyName = QStringLiteral("ZETER");
        current_company().izbran_menu.clear();
        // Each print goes to a PDF of its own, so that both can be read after the report and the
        // second compared with what the first left in the form.
        form.last_print_file = pdf1;
        form.actTiskajExecute();
        // Taken between the two prints: the first has already made room for the title lines, and
        // the second must leave the margin as it is.
        landscape_top = form.print_styles[1].top;
        form.last_print_file = pdf2;
        form.actTiskajExecute();
        EXPECT_DOUBLE_EQ(form.print_styles[1].top, landscape_top);  // the second print adds nothing
        form.close();
    };
    f.report();
    current_company() = saved_company;
    ASSERT_TRUE(ran);
    // Landscape: 5 mm raised to 20, then 2.6 per title line and 2.6 more.
    EXPECT_NEAR(landscape_top, 20 + 3 * 2.6, 1e-9);
    ASSERT_EQ(testing::pdf_page_count(pdf1), 3);
    const QString first = testing::pdf_page_text(pdf1, 0);
    EXPECT_TRUE(first.contains("Stran 1/3")) << first.toStdString();
    EXPECT_TRUE(testing::pdf_page_text(pdf1, 2).contains("Stran 3/3"));
    EXPECT_TRUE(first.contains("Promet po kontih"));
    EXPECT_TRUE(first.contains(QDate::currentDate().toString("dd.MM.yyyy")));
    EXPECT_FALSE(first.contains('['));
    // The gap between label and value is matched loosely, because text read back from a PDF need
    // not keep the spacing of the page.
    EXPECT_TRUE(first.contains(QRegularExpression("Firma:\\s+Demo d\\.o\\.o\\."))) << first.toStdString();
    // The company state holds only the digits; the prefix SI is put before them in the printout.
    EXPECT_TRUE(first.contains(QRegularExpression("ID za DDV:\\s+SI12345678"))) << first.toStdString();
    EXPECT_FALSE(first.contains(QString::fromUtf8("Sedež:"))) << "a label without its value is left out";
    EXPECT_TRUE(first.contains("(ZETER)"));
    // Without a menu code the brackets hold the program's name alone, with no dash left hanging
    // behind it.
    EXPECT_FALSE(first.contains("-)"));
    EXPECT_TRUE(first.contains("Vrstica 1")) << first.toStdString();
    const QString second = testing::pdf_page_text(pdf2, 0);
    // Read from the second file: lines added again by the second print would be counted twice
    // here.
    EXPECT_EQ(second.count("Obdobje: 1.2024"), 1) << second.toStdString();
    EXPECT_EQ(second.count("Vsi konti"), 1);
}

TEST_F(GridPreviewOutput, ProposedExportNames) {
    // Sixty letters are cut to forty before the ending is added, so the ending itself is never
    // cut.
    EXPECT_EQ(Tform_tiskalnik_grid::proposed_export_name(QString(60, 'a'), SpreadsheetFormat::Xlsx),
              QString(40, 'a') + ".xlsx");
    // Forbidden characters are dropped, not replaced. The bar between "[B]" and "C" goes but the
    // spaces on both sides of it stay, hence the two spaces in the result.
    EXPECT_EQ(Tform_tiskalnik_grid::proposed_export_name("Promet <A> [B] | \"C\" \\D", SpreadsheetFormat::Xls),
              "Promet A B  C D.xls");
    EXPECT_EQ(Tform_tiskalnik_grid::proposed_export_name("Promet 2024", SpreadsheetFormat::Xls), "Promet 2024.xls");
}

TEST_F(GridPreviewOutput, ExportPutsTheTitleLinesMergedAboveTheData) {
    for (const QString& ext : {QStringLiteral("xlsx"), QStringLiteral("xls")}) {
        // A fixture of its own for each format, because report() lists only once and would not run
        // the callback again.
        test::GridPreviewFixture f;
        f.title_lines = {"Prva vrstica", "Druga vrstica", "Tretja vrstica"};
        const QString file = dir_.filePath("izvoz." + ext);
        QString proposed_folder, proposed_name;
        f.during_output = [&](PForm* report) {
            Tform_tiskalnik_grid form;
            form.prikazi_skeniranje = false;
            form.open_exported_file = false;
            ASSERT_TRUE(form.CreateLevels(as_print_report(report), f.sheets));
            test::show_modal(form);
            form.export_choice = [](const QString&, const QStringList&) { return 0; };
            // Records what the preview proposes, then answers with the test's own file, so nothing
            // is written into the proposed folder.
            form.save_dialog = [&](const QString& folder, const QString& name) {
                proposed_folder = folder;
                proposed_name = name;
                return file;
            };
            form.actIzvozExecute();
            // A missing folder: the message naming it, the dialog again with that answer
            // proposed; given up there, no file.
            f.clear_boxes();
            QStringList asked;
            // The name is stored before the count is looked at, so the first call answers with the
            // missing folder and the second gives up with an empty name.
            form.save_dialog = [&](const QString&, const QString& name) {
                asked << name;
                return asked.size() == 1 ? dir_.filePath("ni/tu.xlsx") : QString();
            };
            form.actIzvozExecute();
            EXPECT_EQ(f.boxes(), QStringList({"Mapa \"" + dir_.filePath("ni") + "\" ne obstaja!"}));
            ASSERT_EQ(asked.size(), 2);
            EXPECT_EQ(asked[1], dir_.filePath("ni/tu.xlsx"));
            form.close();
        };
        f.report();
        EXPECT_EQ(proposed_folder, QDir::homePath());
        // The proposal is .xls in both passes because the fixture's xlsx flag stays off; the
        // answered file name carries the ending under test. These values come from the first
        // export, since the second dialog does not store them.
        EXPECT_EQ(proposed_name, "Promet po kontih.xls");
        // The missing folder is only reported, not created.
        EXPECT_FALSE(QFileInfo::exists(dir_.filePath("ni")));
        READ_WORKBOOK_OR_SKIP(book, file);
        const QJsonObject sheet = book["sheets"].toArray()[0].toObject();
        const QJsonObject cells = sheet["cells"].toObject();
        EXPECT_EQ(cells["A1"].toObject()["v"].toString(), "Prva vrstica") << ext.toStdString();
        EXPECT_EQ(cells["A3"].toObject()["v"].toString(), "Tretja vrstica");
        const QJsonArray merges = sheet["merges"].toArray();
        QStringList m;
        for (const auto& v : merges)
            m << v.toString();
        // Of the five columns Konto and Kraj are used for grouping, which leaves Naziv, Debet and
        // Znesek: each title line is merged over the three columns A to C.
        EXPECT_TRUE(m.contains("A1:C1") && m.contains("A2:C2") && m.contains("A3:C3")) << m.join(',').toStdString();
        // The column headings follow, then the groups and data.
        bool heading = false;
        // A key of two characters ending in 4 is a cell of row 4 with a one-letter column, such as
        // B4 but not B14. Row 4 is the first one below the three title lines.
        for (auto it = cells.begin(); it != cells.end(); ++it)
            heading = heading || (it.key().endsWith("4") && it.key().size() == 2 && it.value().toObject()["v"].toString() == "Naziv");
        EXPECT_TRUE(heading) << QJsonDocument(cells).toJson().left(2000).toStdString();
    }
}

// "Original izpis" (F5's choice and Alt+F5): the caller's procedure when it has one, else
// the report's own pages on the screen; "Original pregled" (F6's choice): the report's own
// spreadsheet output of its sheets, with no save dialog of the preview.
TEST_F(GridPreviewOutput, OriginalPrintoutAndSpreadsheetAreTheReportsOwn) {
    test::GridPreviewFixture f;
    QStringList graphic;  // mode, setup allowed, preview first, title
    QString report_text, report_file;
    int spreadsheets = 0, own = 0, asked = 0;
    std::size_t spreadsheet_sheets = 0;
    f.during_output = [&](PForm* report) {
        // The lambdas refer to variables of this test, so the earlier back ends are put back at
        // the end of the callback, before the report goes on.
        GraphicBackEnd previous_graphic = set_graphic_back_end([&](OTiskal& o, QChar mode) {
            graphic << QStringLiteral("%1 %2 %3 %4").arg(mode).arg(o.allow_setup).arg(o.preview_first).arg(o.title);
            // The text is copied during the call, and only when the output carries a stream; the
            // checks after the report work on the copy.
            if (o.stream) {
                report_file = o.stream->file_name();
                report_text = o.stream->text();
            }
            return true;
        });
        ReportBackEnd previous_sheets = set_report_back_end(kSpreadsheetBackEnd, [&](OTiskal& o) {
            ++spreadsheets;
            spreadsheet_sheets = o.sheets.size();
            return true;
        });
        Tform_tiskalnik_grid form;
        form.prikazi_skeniranje = false;
        ASSERT_TRUE(form.CreateLevels(as_print_report(report), f.sheets));
        test::show_modal(form);
        // Only counts: the original outputs must not reach the preview's save dialog, so asked has
        // to stay 0.
        form.save_dialog = [&](const QString&, const QString&) {
            ++asked;
            return QString();
        };
        // Index 1 is the second choice, "Original izpis". Without a caller's procedure it leads to
        // the graphic back end and gives the first entry of the list.
        form.print_choice = [](const QString&, const QStringList&, int&) { return 1; };
        form.actTiskajExecute();
        // The shortcut skips the question but ends in the same place, which gives the second,
        // equal entry.
        QTest::keyClick(form.Levels[0].tv, Qt::Key_F5, Qt::AltModifier);
        // From here on the same key runs the caller's procedure instead. The list therefore stays
        // at two entries while own becomes 1.
        form.proc_izp_org = [&] { ++own; };
        QTest::keyClick(form.Levels[0].tv, Qt::Key_F5, Qt::AltModifier);
        form.export_choice = [](const QString& caption, const QStringList& items) {
            EXPECT_EQ(caption, "Tiskaj");
            EXPECT_EQ(items, QStringList({"Trenutni ekran", "Original pregled"}));
            return 1;
        };
        form.actIzvozExecute();
        form.close();
        set_graphic_back_end(std::move(previous_graphic));
        set_report_back_end(kSpreadsheetBackEnd, std::move(previous_sheets));
    };
    f.report();
    // The flags are written as digits: mode 0, setup not allowed, preview first.
    EXPECT_EQ(graphic, QStringList({"0 0 1 Promet po kontih", "0 0 1 Promet po kontih"}));
    // Bojan is a row of the table, so the stream held the listed report and not just its title.
    EXPECT_TRUE(report_text.contains("Bojan")) << report_file.toStdString() << ": " << report_text.toStdString();
    EXPECT_EQ(own, 1);
    EXPECT_EQ(spreadsheets, 1);
    EXPECT_EQ(spreadsheet_sheets, 1u);
    EXPECT_EQ(asked, 0);
}

// "Original pregled" written by the report's own spreadsheet output with no program to
// open it: the file is there, and the one word about it is a note that says where.
TEST_F(GridPreviewOutput, AnOriginalSpreadsheetNoProgramOpensIsToldAsSaved) {
    test::GridPreviewFixture f;
    test::TempSettings settings;
    write_setting(QString(), QStringLiteral("XLS_IZPIS_MAIL"), 0);
    test::RecordingUiGuard ui;
    std::vector<test::RecordedMessage> told;
    f.during_output = [&](PForm* report) {
        // The real spreadsheet writer runs here, while the opener below refuses, so the file is
        // written and only the opening fails.
        ReportBackEnd previous_sheets = set_report_back_end(kSpreadsheetBackEnd, [](OTiskal& o) { return write_spreadsheet(o); });
        DesktopOpener previous_opener = set_desktop_opener([](const QUrl&) { return false; });
        Tform_tiskalnik_grid form;
        form.prikazi_skeniranje = false;
        ASSERT_TRUE(form.CreateLevels(as_print_report(report), f.sheets));
        test::show_modal(form);
        form.export_choice = [](const QString&, const QStringList&) { return 1; };
        // Cleared just before the export and copied just after it, so that what is said while the
        // form opens or closes does not count.
        ui->clear_messages();
        form.actIzvozExecute();
        told = ui->messages();
        form.close();
        set_desktop_opener(std::move(previous_opener));
        set_report_back_end(kSpreadsheetBackEnd, std::move(previous_sheets));
    };
    f.report();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, MessageKind::Information);
    const QString text = test::unwrapped(told[0].text);
    // The first group takes the whole path from the message, and the check below looks for a file
    // of some size at that very place.
    static const QRegularExpression saved(QStringLiteral("^Datoteka (.+\\.(XLS|xlsx)) je shranjena\\."));
    const QRegularExpressionMatch m = saved.match(text);
    ASSERT_TRUE(m.hasMatch()) << text.toStdString();
    EXPECT_TRUE(QFileInfo(m.captured(1)).size() > 0) << m.captured(1).toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("ni bilo mogoče zagnati"))) << text.toStdString();
}

// In the general-ledger program a cancelled save dialog is followed by a second one
// proposing "Izvoz_" + the menu code; its XLSX file has no title rows, its XLS file has.
// Elsewhere a cancel ends the export.
TEST_F(GridPreviewOutput, GeneralLedgerAsksOnceMoreForAnIzvozFile) {
    const QString saved_program = current_company().DatotekeImeProg, saved_menu = current_company().izbran_menu;
    // Four runs: both formats in the general-ledger program TQ and in another program, ZA. Only TQ
    // is to ask a second time.
    for (const bool xlsx : {true, false}) {
        for (const QString& program : {QStringLiteral("TQ"), QStringLiteral("ZA")}) {
            SCOPED_TRACE((program + (xlsx ? " xlsx" : " xls")).toStdString());
            test::GridPreviewFixture f;
            current_company().DatotekeImeProg = program;
            current_company().izbran_menu = "351";
            f.xlsx = xlsx;
            f.title_lines = {"Naslovna vrstica"};
            const QString file = dir_.filePath(program + (xlsx ? ".xlsx" : ".xls"));
            QStringList proposed;
            f.during_output = [&](PForm* report) {
                Tform_tiskalnik_grid form;
                form.prikazi_skeniranje = false;
                form.open_exported_file = false;
                ASSERT_TRUE(form.CreateLevels(as_print_report(report), f.sheets));
                test::show_modal(form);
                form.export_choice = [](const QString&, const QStringList&) { return 0; };
                // The first dialog is cancelled and a second one would get the file. The collected
                // names show both how often the form asked and what it proposed.
                form.save_dialog = [&](const QString&, const QString& name) {
                    proposed << name;
                    return proposed.size() == 1 ? QString() : file;
                };
                form.actIzvozExecute();
                form.close();
            };
            f.report();
            const QString ext = xlsx ? ".xlsx" : ".xls";
            // Here the cancel is final: one proposal and no file, so there is no workbook to read.
            if (program == "ZA") {
                EXPECT_EQ(proposed, QStringList({"Promet po kontih" + ext}));
                EXPECT_FALSE(QFileInfo::exists(file));
                continue;
            }
            EXPECT_EQ(proposed, QStringList({"Promet po kontih" + ext, "Izvoz_351" + ext}));
            READ_WORKBOOK_OR_SKIP(book, file);
            const QJsonObject cells = book["sheets"].toArray()[0].toObject()["cells"].toObject();
            bool title = false;
            for (auto it = cells.begin(); it != cells.end(); ++it)
                title = title || it.value().toObject()["v"].toString() == "Naslovna vrstica";
            // The two are opposites: with XLSX the title line must be absent from every cell, with
            // XLS it must be found in one.
            EXPECT_EQ(title, !xlsx) << QJsonDocument(cells).toJson().left(1500).toStdString();
        }
    }
    current_company().DatotekeImeProg = saved_program;
    current_company().izbran_menu = saved_menu;
}

// ---- the document pane ----

struct FakeFrame : DocumentViewerFrame {
    // The widget belongs to its Qt parent, while this object belongs to the test. The QPointer
    // turns null when the parent deletes the widget, so the test can still ask about it.
    explicit FakeFrame(QWidget* parent) : w(new QWidget(parent)) {}
    QWidget* widget() override { return w.data(); }
    void set_focus_control(QWidget*) override {}
    void set_defer_previews(bool) override {}
    // Stands in for showing the documents: it counts the load and keeps the columns and file names
    // of the latest one, in the order in which the data set delivers them.
    void prepare_display(db::Dataset& documents, const DocumentListOptions& options) override {
        ++loads;
        columns = options.columns;
        files.clear();
        for (documents.first(); !documents.eof(); documents.next())
            files << documents.field("DATOTEKA").as_string();
    }
    memdata::MemDataset& own_documents() override { return own; }
    int document_list_column_count() const override { return 3; }
    QPointer<QWidget> w;
    int loads = 0;
    QStringList columns, files;
    memdata::MemDataset own;
};

struct FakeWindow : DocumentViewerWindow {
    // The frame's widget is a child of the window's, so w must be declared before f to exist when
    // f is built.
    explicit FakeWindow(QWidget* owner) : w(new QWidget(owner, Qt::Window)), f(w) {}
    QWidget* widget() override { return w.data(); }
    DocumentViewerFrame& frame() override { return f; }
    QPointer<QWidget> w;
    FakeFrame f;
};

// Fills the viewer point with fakes and gives the attachments connection a document table in the
// fixture's database. The preview can then run its own search, and the tests see what it asked the
// viewer to show.
class GridPreviewPane : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = document_viewer();
        // The vector owns the frame and the preview gets a plain pointer. Growth of the vector
        // does not move the frame, and the newest one is at the back.
        document_viewer().create_frame = [this](QWidget* parent) {
            frames.push_back(std::make_unique<FakeFrame>(parent));
            return frames.back().get();
        };
        document_viewer().create_window = [this](QWidget* owner) {
            windows.push_back(std::make_unique<FakeWindow>(owner));
            return windows.back().get();
        };
        document_viewer().window_shown = [this] {
            // A window closed by the user still has its widget but is hidden, while one deleted
            // with its owner has a null pointer. Both count as not shown.
            return !windows.empty() && windows.back()->w && windows.back()->w->isVisible();
        };
        f.exec("CREATE TABLE DOKUMENT_VEZA (AUTO_ID INTEGER, CRTNA_KODA VARCHAR(20), DATOTEKA VARCHAR(60), "
               "STEVILKA INTEGER, CSTEVILKA VARCHAR(20), ID_DOK VARCHAR(20), LETO INTEGER, TIP INTEGER, "
               "OPIS VARCHAR(40), IME_PROGRAMA VARCHAR(20))");
        // Documents 1 and 2 share the number 15, the year and the type, but only the second has a
        // bar code. The third has number 16 and must not turn up in a search for 15.
        f.exec("INSERT INTO DOKUMENT_VEZA VALUES (1, '', 'racun15.pdf', 15, '', 'D1', 2024, 3, 'Račun', 'ZAVIZ')");
        f.exec("INSERT INTO DOKUMENT_VEZA VALUES (2, 'BK1', 'x.jpg', 15, '', 'D2', 2024, 3, '', 'ZAVIZ')");
        f.exec("INSERT INTO DOKUMENT_VEZA VALUES (3, '', 'drugi.pdf', 16, '', 'D3', 2024, 3, '', 'ZAVIZ')");
        saved_attachments_ = attachments_connection();
        set_attachments_connection(&f.connection());
    }
    void TearDown() override {
        // Done while the fixture's database still exists, since f is destroyed only after
        // TearDown.
        set_attachments_connection(saved_attachments_);
        document_viewer() = saved_;
    }
    std::vector<std::shared_ptr<GridSheet>> sheet() {
        std::vector<std::vector<QVariant>> rows;
        for (int i = 0; i < 12; ++i)
            rows.push_back({QStringLiteral("%1.2024").arg(i + 5), 2024, 3});
        return {test::make_sheet("Dok", {"ST", "LETO", "TIP"}, "TII", rows)};
    }
    void configure(Tform_tiskalnik_grid& form) {
        // Tells the form which sheet fields give the number, year and type by which documents are
        // looked up.
        form.polje_skeniranje_stevilka = "ST";
        form.polje_skeniranje_leto = "LETO";
        form.polje_skeniranje_tip = "TIP";
    }
    test::TempSettings settings_;
    test::GridPreviewFixture f;  // the database and the program's tables
    DocumentViewerPoint saved_;
    db::Connection* saved_attachments_ = nullptr;
    std::vector<std::unique_ptr<FakeFrame>> frames;
    std::vector<std::unique_ptr<FakeWindow>> windows;
};

// qWaitFor handles events while it waits, so the form's timer keeps ticking. It returns as soon as
// the condition holds and gives false when the time runs out.
bool wait_until(const std::function<bool()>& done, int ms = 10000) { return QTest::qWaitFor(done, ms); }

TEST_F(GridPreviewPane, TenQuickMovesLoadOnceForTheLastRow) {
    write_setting("RAZNO", "TISKALNIK_GRID_PRIKAZI_SKEN", 1);
    Tform_tiskalnik_grid form;
    configure(form);
    ASSERT_TRUE(form.CreateLevels(nullptr, sheet()));
    test::show_modal(form);
    ASSERT_EQ(frames.size(), 1u);
    FakeFrame& frame = *frames[0];
    ASSERT_TRUE(wait_until([&] { return frame.loads == 1; }));  // the first row after showing
    grids::CxGridView* tv = form.Levels[0].tv;
    // Ten moves, each within the wait of the one before (the clock does not move).
    struct Frozen : Clock {
        qint64 t = 1000;
        int reads = 0;  // each tick of the wait reads the clock
        // The time stands still until the test moves it. The count of reads is the sign that the
        // form has looked at the clock.
        qint64 now_ms() override {
            ++reads;
            return t;
        }
        void wait_ms(int ms) override { t += ms; }
    };
    auto frozen = std::make_unique<Frozen>();
    // set_clock takes over the object, so a plain pointer is kept to steer it. It is good only
    // until the earlier clock is put back.
    Frozen* clk = frozen.get();
    auto previous = set_clock(std::move(frozen));
    for (int i = 1; i <= 10; ++i) {
        tv->setCurrentIndex(tv->proxy()->index(i, 0));
        // The wait ticks and looks at the clock, but 200 ms have not passed.
        const int reads = clk->reads;
        // Two more reads are required, so that one read made by the move itself cannot pass for a
        // tick of the wait.
        ASSERT_TRUE(wait_until([&] { return clk->reads > reads + 1; }));
        ASSERT_TRUE(form.Timer1->isActive());
    }
    EXPECT_EQ(frame.loads, 1);
    // From 1000 to 1250 is more than the 200 ms of the wait, so the next tick loads the row that
    // is current now, the last of the ten.
    clk->t += 250;
    ASSERT_TRUE(wait_until([&] { return frame.loads == 2; }));
    // The load ended the wait: nothing more is coming.
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_EQ(frame.loads, 2);
    set_clock(std::move(previous));
    // Row 10 holds "15.2024": the number 15, bar codes first.
    EXPECT_EQ(form.skeniranje_stevilka, 15);
    EXPECT_EQ(form.skeniranje_leto, 2024);
    // The document with the bar code BK1 comes before the one without, and drugi.pdf with number
    // 16 is left out.
    EXPECT_EQ(frame.files, QStringList({"x.jpg", "racun15.pdf"}));
    EXPECT_EQ(frame.columns, QStringList({"DATOTEKA", "OPOMBA", "ID_DOK", "STEVILKA", "LETO"}));
    form.close();
    // Closing the preview leaves the setting for the pane as it was.
    EXPECT_EQ(read_setting("RAZNO", "TISKALNIK_GRID_PRIKAZI_SKEN", 0).toInt(), 1);
}

TEST_F(GridPreviewPane, SeparateWindowClosedByTheUserOpensAgain) {
    // The pane inside the form is switched off and the second-screen setting on, so the action
    // opens a separate window instead.
    write_setting("RAZNO", "TISKALNIK_GRID_PRIKAZI_SKEN", 0);
    write_setting(QString(), "sken_dva_ekrana", 1);
    Tform_tiskalnik_grid form;
    configure(form);
    ASSERT_TRUE(form.CreateLevels(nullptr, sheet()));
    test::show_modal(form);
    EXPECT_FALSE(form.rpSken->isVisible());
    form.actPriloga->trigger();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(windows[0]->w->isVisible());
    EXPECT_EQ(windows[0]->f.loads, 1);
    // Closing only hides this widget. The viewer point then answers that no window is shown, and
    // the next trigger has to make a new one.
    windows[0]->w->close();  // by the user
    form.actPriloga->trigger();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_TRUE(windows[1]->w->isVisible());
    form.actPriloga->trigger();  // and closed from the preview
    // Closed by the action while it is visible, the window is deleted as well, which the null
    // pointer shows.
    EXPECT_TRUE(windows[1]->w.isNull());
    form.close();
    write_setting(QString(), "sken_dva_ekrana", 0);
}

TEST_F(GridPreviewPane, AnEmptyLevelLoadsNothingAndANumberThatIsNoneCountsAsZero) {
    write_setting("RAZNO", "TISKALNIK_GRID_PRIKAZI_SKEN", 1);
    {
        Tform_tiskalnik_grid form;
        configure(form);
        ASSERT_TRUE(form.CreateLevels(nullptr, {test::make_sheet("Dok", {"ST", "LETO", "TIP"}, "TII", {})}));
        test::show_modal(form);
        // The wait runs out on the real clock and ends without loading.
        EXPECT_TRUE(form.Timer1->isActive());
        // Waits for the timer to stop by itself; a load that was going to happen would have been
        // counted by then.
        ASSERT_TRUE(wait_until([&] { return !form.Timer1->isActive(); }));
        EXPECT_EQ(frames.back()->loads, 0);
        form.close();
    }
    // The number is what stands before the point, so "15.2024" gives 15. Blanks around it do not
    // matter, and text without a number gives 0.
    struct Case {
        const char* text;
        int number;
    } cases[] = {{"abc", 0}, {"123", 123}, {"15.2024", 15}, {" 7 ", 7}};
    for (const Case& c : cases) {
        Tform_tiskalnik_grid form;
        configure(form);
        ASSERT_TRUE(form.CreateLevels(nullptr, {test::make_sheet("Dok", {"ST", "LETO", "TIP"}, "TII", {{c.text, 2024, 3}})}));
        test::show_modal(form);
        // Each form makes a frame of its own, so its count starts at 0 and reaches 1 with this
        // row. That holds for "abc" too: the number 0 is still looked up.
        ASSERT_TRUE(wait_until([&] { return frames.back()->loads == 1; })) << c.text;
        EXPECT_EQ(form.skeniranje_stevilka, c.number) << c.text;
        form.close();
    }
}

TEST_F(GridPreviewPane, AnEmptyPointAnswersNotAvailable) {
    // Takes away the fakes that SetUp installed, so there is nothing to make a frame or a window.
    // TearDown restores the saved point.
    document_viewer() = {};
    Tform_tiskalnik_grid form;
    configure(form);
    ASSERT_TRUE(form.CreateLevels(nullptr, sheet()));
    test::show_modal(form);
    f.clear_boxes();
    form.actPriloga->trigger();
    EXPECT_EQ(f.boxes(), QStringList({document_viewer_missing_text()}));
    form.close();
}

}  // namespace
}  // namespace zeter

namespace zeter {
namespace {

// The preview with its groups, group footers and footer, and its print preview; with
// GRID_PREVIEW_SHOTS naming a folder the pictures are kept there.
TEST_F(GridPreviewOutput, ThePreviewShowsGroupsFootersAndItsPrintPreview) {
    test::GridPreviewFixture f;
    f.title_lines = {"Leto 2024"};
    // Empty when the variable is not set, and then no picture is written; the checks are the same
    // either way.
    const QString shots = qEnvironmentVariable("GRID_PREVIEW_SHOTS");
    QString preview_title;
    f.during_output = [&](PForm* report) {
        Tform_tiskalnik_grid form;
        form.prikazi_skeniranje = false;
        ASSERT_TRUE(form.CreateLevels(as_print_report(report), f.sheets));
        form.resize(1000, 600);
        test::show_modal(form);
        // The sizes and the visibility checked below are settled only once the window is really on
        // the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        grids::CxGridView* tv = form.Levels[0].tv;
        ASSERT_NE(tv->summary_footer(), nullptr);
        EXPECT_TRUE(tv->summary_footer()->isVisible());
        // The footer sums the four records: 10.5 + 2 + 1 + 6.5 = 20, written with a decimal comma.
        EXPECT_EQ(tv->summary_footer_text(tv->column_of_field("ZNESEK")), "20,00");
        // The first group's footer row: the group's sums under its rows.
        const QModelIndex group = tv->proxy()->index(0, 0);
        const int rows = tv->proxy()->rowCount(group);
        // The footer is the last child of its group, so it is found at rows - 1. The first group
        // is account 1200, whose amounts 10.5 and 2 give 12,50.
        const QModelIndex footer = tv->proxy()->index(rows - 1, tv->column_of_field("ZNESEK"), group);
        EXPECT_TRUE(tv->proxy()->is_group_footer(footer));
        EXPECT_EQ(footer.data().toString(), "12,50");
        const QImage image = form.grab().toImage();
        EXPECT_FALSE(image.isNull());
        if (!shots.isEmpty())
            image.save(QDir(shots).filePath("pregled_izpisa.png"));
        form.print_choice = [](const QString&, const QStringList&, int& o) {
            o = 1;
            return 0;
        };
        // Looks for the print preview until it shows (at most about 30 s), then closes it.
        QTimer poll;
        int polls_left = 3000;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The form is application modal too, but the widget answered here is the topmost one,
            // which is the print preview once it stands over the form.
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog) {
                if (--polls_left <= 0)
                    poll.stop();
                return;
            }
            // Stopped before the dialog is touched, so that no later tick finds another modal
            // widget, such as the form, and closes it.
            poll.stop();
            preview_title = dialog->windowTitle();
            if (!shots.isEmpty())
                dialog->grab().toImage().save(QDir(shots).filePath("pregled_na_zaslon.png"));
            // This lets the print action return and the test go on.
            dialog->close();
        });
        poll.start();
        form.actTiskajExecute();
        // Needed when the action came back without a dialog: the timer would otherwise go on
        // ticking while the form closes.
        poll.stop();
        form.close();
    };
    f.report();
    // Stays empty when no print preview ever appeared, so this check also proves that one was
    // shown.
    EXPECT_EQ(preview_title, "Pregled na zaslon");
}

}  // namespace
}  // namespace zeter
