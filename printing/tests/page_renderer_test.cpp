// The page renderer on its targets: PDF file, a QPrinter in PDF format (the printer path),
// the HTML file and the preview window offscreen; paper, page selection, printer choice,
// result codes and the bar-code records decoded back from the page.

#include "report_fixture.h"

#include "printing/pages/page_renderer.h"
#include "printing/pages/report_preview.h"
#include "printing/pdf/pdf_head_lines.h"
#include "printing/tests/page_images.h"
#include "testsupport/faults/failing_calls.h"

#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>

#include <cerrno>

#include <poppler-qt6.h>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Writes the lines as UTF-8 with CR LF after each and gives the file's path, or an empty one if it
// cannot be opened. The name is fixed, so a second call in the same directory replaces the first
// report.
QString report_file(const QTemporaryDir& dir, const QStringList& lines) {
    const QString path = dir.filePath(QStringLiteral("izpis.txt"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    for (const QString& l : lines) f.write((l + QStringLiteral("\r\n")).toUtf8());
    return path;
}

// Builds a report of n pages with one text each. The record #$vg03 starts a new page and stands
// only between pages: pages(2) is Stran1, #$vg03, Stran2, with no break at the end that could add
// an empty page.
QStringList pages(int n) {
    QStringList lines;
    for (int i = 1; i <= n; ++i) {
        lines << QStringLiteral("Stran%1").arg(i);
        if (i < n) lines << QStringLiteral("#$vg03");
    }
    return lines;
}

// The margins matter to the position checks: the bar-code test adds the 10 mm on the left to the
// record's own x.
OTiskal output_of_kind(int kind) {
    OTiskal o;
    o.kind = kind;
    o.quiet = true;
    o.margin_left = 10;
    o.margin_top = 20;
    return o;
}

// Reads the size of a page, counted from 0, back from the finished file: 595 points * 25.4 / 72 is
// about 209.9 mm. A file that does not load or a page past the end gives an invalid size of -1 by
// -1, which fails the callers' comparisons instead of crashing them.
QSizeF page_mm(const QString& pdf, int page) {
    std::unique_ptr<Poppler::Document> d = Poppler::Document::load(pdf);
    if (!d || page >= d->numPages()) return {};
    const QSizeF pt = d->page(page)->pageSizeF();
    return pt * 25.4 / 72;
}

struct SetupDialogCalls {
    int calls = 0;
    bool answer = true;
    PrinterSetupDialog previous;
    SetupDialogCalls() {
        previous = set_printer_setup_dialog([this](QPrinter&, const QString&) {
            ++calls;
            return answer;
        });
    }
    // Hands the earlier dialog back, so the replacement does not leak into the next test.
    ~SetupDialogCalls() { set_printer_setup_dialog(std::move(previous)); }
};

TEST(PageRenderer, PrinterPathInPdfFormat) {
    QTemporaryDir dir;
    SetupDialogCalls dialog;
    OTiskal o = output_of_kind(6);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("tiskalnik.pdf")));
    // before and new_pages count calls, while after takes the result code, which shows that the
    // code is already set when after_print runs.
    int before = 0, after = 0, new_pages = 0;
    RenderEvents events;
    events.before_print = [&](OTiskal&) { ++before; };
    events.after_print = [&](OTiskal& out) { after = out.result; };
    // Called for the first page as well, hence 3 calls for 3 pages and not 2.
    events.new_page = [&](OTiskal&) { ++new_pages; };
    // The outcome is given twice, as the return value and in the caller's OTiskal, and the checks
    // below hold the two together.
    const RenderOutcome r = render_report(o, PageEngineSettings{}, report_file(dir, pages(3)),
                                          RenderTarget{RenderTarget::Printer, &printer}, events);
    EXPECT_EQ(r.result, print_result::kPrinter);
    EXPECT_EQ(o.result, print_result::kPrinter);
    EXPECT_EQ(r.page_count, 3);
    EXPECT_EQ(o.page_count, 3);
    EXPECT_EQ(new_pages, 3);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, print_result::kPrinter);
    EXPECT_EQ(dialog.calls, 0);  // a file-format printer has no setup dialog
    const QString pdf = printer.outputFileName();
    // Pages are counted from 0, so index 2 in the next check is the third page and needs this
    // count first.
    ASSERT_EQ(testing::pdf_page_count(pdf), 3);
    EXPECT_TRUE(testing::pdf_page_text(pdf, 2).contains(QStringLiteral("Stran3")));
}

TEST(PageRenderer, PaperAndPageSelectionOnlyForPrintingKinds) {
    // Every row prints the same four-page report. Kinds 6, 7 and 9 set the paper, with 210 x 320
    // brought back to A4, and kind 9 shows the selection 2-3 leaving two pages. Kinds 0 and 8
    // ignore the A3 wish, the high page and the selection, and keep all four pages on the
    // printer's own paper.
    struct Case {
        const char* name;
        int kind;
        bool a3;
        QSizeF default_page;  // mm
        QString selection;
        QSizeF expected_page;
        int expected_pages;
    } cases[] = {
        {"A3 asked", 9, true, {210, 297}, {}, {297, 420}, 4},
        {"320 mm high page", 6, false, {210, 320}, {}, {210, 297}, 4},
        {"A4 stays", 7, false, {210, 297}, {}, {210, 297}, 4},
        {"page selection", 9, false, {210, 297}, QStringLiteral("2-3"), {210, 297}, 2},
        {"screen kind keeps paper and pages", 0, true, {210, 320}, QStringLiteral("2"), {210, 320}, 4},
        {"HTML kind keeps paper and pages", 8, false, {210, 320}, QStringLiteral("2"), {210, 320}, 4},
    };
    SetupDialogCalls dialog;
    for (const Case& c : cases) {
        // Declared before the printer, so the directory is removed only after the printer is gone.
        QTemporaryDir dir;
        OTiskal o = output_of_kind(c.kind);
        o.a3_paper = c.a3;
        o.page_selection = c.selection;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = dir.filePath(QStringLiteral("p.pdf"));
        printer.setOutputFileName(pdf);
        // The paper the printer has before the report; the renderer either replaces it or leaves
        // it, depending on the kind.
        printer.setPageSize(QPageSize(c.default_page, QPageSize::Millimeter));
        render_report(o, PageEngineSettings{}, report_file(dir, pages(4)), RenderTarget{RenderTarget::Printer, &printer});
        EXPECT_EQ(testing::pdf_page_count(pdf), c.expected_pages) << c.name;
        const QSizeF got = page_mm(pdf, 0);
        // PDF page sizes may be rounded to whole points, about 0.35 mm each, so 1 mm of difference
        // is accepted.
        EXPECT_NEAR(got.width(), c.expected_page.width(), 1) << c.name;
        EXPECT_NEAR(got.height(), c.expected_page.height(), 1) << c.name;
        EXPECT_EQ(dialog.calls, 0) << c.name;
        // Only the row whose selection was honoured: the first page of its file must be the
        // report's second.
        if (!c.selection.isEmpty() && c.expected_pages == 2) {
            EXPECT_TRUE(testing::pdf_page_text(pdf, 0).contains(QStringLiteral("Stran2"))) << c.name;
        }
    }
}

// The choice depends on its arguments alone, so the table can name printers that this machine does
// not have.
TEST(PageRenderer, PrinterChoiceByName) {
    const QStringList installed{QStringLiteral("Pisarna"), QStringLiteral("Skladisce")};
    // An installed name is taken, and the dialog is left out only if neither a preview nor a free
    // choice was asked for. An unknown or missing name falls back to the current printer and opens
    // the dialog. With nothing installed even the current name is dropped. Setup switched off
    // suppresses the dialog in the row that would otherwise open it.
    struct Case {
        const char* name;
        QString asked;
        bool preview_first, allow_choice, setup_allowed;
        QStringList installed;
        QString current;
        QString printer;
        bool dialog;
    } cases[] = {
        {"named and installed", QStringLiteral("Skladisce"), false, false, true, installed, {}, QStringLiteral("Skladisce"), false},
        {"named, preview first", QStringLiteral("Skladisce"), true, false, true, installed, {}, QStringLiteral("Skladisce"), true},
        {"named, choice allowed", QStringLiteral("Skladisce"), false, true, true, installed, {}, QStringLiteral("Skladisce"), true},
        {"unknown name: current printer", QStringLiteral("Ni ga"), false, false, true, installed, QStringLiteral("Pisarna"), QStringLiteral("Pisarna"), true},
        {"unknown name, no current", QStringLiteral("Ni ga"), false, false, true, installed, {}, {}, true},
        {"none named", {}, false, false, true, installed, QStringLiteral("Pisarna"), QStringLiteral("Pisarna"), true},
        {"no printer at all", QStringLiteral("Pisarna"), false, false, true, {}, QStringLiteral("Pisarna"), {}, true},
        {"setup switched off", QStringLiteral("Ni ga"), false, false, false, installed, {}, {}, false},
    };
    for (const Case& c : cases) {
        const PrinterChoice got = choose_printer(c.asked, c.preview_first, c.allow_choice, c.setup_allowed, c.installed, c.current);
        EXPECT_EQ(got.printer, c.printer) << c.name;
        EXPECT_EQ(got.setup_dialog, c.dialog) << c.name;
    }
}

TEST(PageRenderer, NoPrinterInstalledIsAClearError) {
    // The installed printers come from the system here, so the case can only be tried on a machine
    // without any.
    if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "this machine has printers";
    test::ReportFixture f;
    QTemporaryDir dir;
    SetupDialogCalls dialog;
    OTiskal o = output_of_kind(6);
    o.printer_name = QStringLiteral("Ni ga");
    // No printer is passed in, so the renderer has to look for one itself and finds none.
    const RenderOutcome r =
        render_report(o, PageEngineSettings{}, report_file(dir, pages(1)), RenderTarget{RenderTarget::Printer, nullptr});
    // The failure is told in one message box and by the result 0; asking for the setup of a
    // printer that does not exist would be pointless, so the dialog count stays 0.
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(dialog.calls, 0);
    EXPECT_EQ(f.boxes_with(QString::fromUtf8("Ni nameščenega tiskalnika")), 1);
}

TEST(PageRenderer, HtmlRowsAsTablesWithEveryTextEscaped) {
    QTemporaryDir dir;
    OTiskal o = output_of_kind(8);
    o.html = true;
    // Two cells form one table row: a is an ordinary cell and b closes the row.
    GridRecord a, b;
    a.kind = grid_record_kind::kCell;
    a.request.text = QStringLiteral("A & B");
    a.request.width = 30;
    a.request.frame = QStringLiteral("ALL");
    a.cpi = 10;
    // Copied only after a is filled, so b shares its width, frame and cpi; later changes to a
    // would not reach b.
    b = a;
    b.kind = grid_record_kind::kCellEndRow;
    b.request.text = QStringLiteral("<script>\"x\"</script>");
    // The D is what the check for text-align:right below looks for.
    b.request.alignment = u'D';
    const QString html_file = dir.filePath(QStringLiteral("izpis.htm"));
    PageEngineSettings s;
    s.output_file_name = html_file;
    // The title goes into the head of the page by another way than the cells, so it brings markup
    // of its own to be escaped.
    s.doc_info.Title = QStringLiteral("Naslov <b>");
    // The pair a, b is written twice, which makes two rows, and the plain line after them has to
    // end up outside the cells with its own characters escaped.
    const RenderOutcome r = render_report(o, s,
                                          report_file(dir, {format_grid_record(a), format_grid_record(b),
                                                            format_grid_record(a), format_grid_record(b),
                                                            QString::fromUtf8("Vrstica Čšž & <i>")}),
                                          RenderTarget{RenderTarget::HtmlFile, nullptr});
    EXPECT_EQ(r.result, print_result::kFile);
    QFile f(html_file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    // Counts the bare tag, so giving the rows attributes would break this check.
    EXPECT_EQ(html.count(QStringLiteral("<tr>")), 2) << html.toStdString();
    // How many tables there are is left open; only that each opened one is closed again.
    EXPECT_EQ(html.count(QStringLiteral("<table>")), html.count(QStringLiteral("</table>")));
    // Once for each of the two rows; an ampersand escaped twice would read &amp;amp; and not be
    // counted.
    EXPECT_EQ(html.count(QStringLiteral("A &amp; B")), 2);
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;script&gt;&quot;x&quot;&lt;/script&gt;")));
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<i>")));
    EXPECT_TRUE(html.contains(QString::fromUtf8("Vrstica Čšž &amp; &lt;i&gt;")));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Naslov &lt;b&gt;</title>")));
    EXPECT_TRUE(html.contains(QStringLiteral("text-align:right")));
    // The frame ALL has to reach the cell's style; one side is looked for as a sample.
    EXPECT_TRUE(html.contains(QStringLiteral("border-left")));
}

// A PDF or HTML file the disk does not take (its sync fails) is an error that names it;
// the earlier file stays under its name and nothing is left beside it.
TEST(PageRenderer, AFileTheDiskDoesNotTakeIsAnErrorAndTheOldFileStays) {
    // Both targets write to the same name, izhod.pdf: the name is given by the settings and does
    // not depend on the kind.
    for (const auto kind : {RenderTarget::PdfFile, RenderTarget::HtmlFile}) {
        SCOPED_TRACE(int(kind));
        QTemporaryDir dir;
        const QString report = report_file(dir, pages(2));
        PageEngineSettings s;
        s.output_file_name = dir.filePath(QStringLiteral("izhod.pdf"));
        {
            // The earlier file has known content, and the block closes it before the report is
            // rendered over its name.
            QFile old(s.output_file_name);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("prej");
        }
        OTiskal o = output_of_kind(9);
        QString error;
        {
            // Syncs fail only inside this block, for any path; the old file is read back after
            // normal calls are restored.
            test::FailingCalls calls;
            calls.fail_sync("*", EIO);
            // The error arrives as an exception. Were none thrown, error would stay empty and the
            // check of its opening words would fail.
            try {
                render_report(o, s, report, RenderTarget{kind, nullptr});
            } catch (const ReportFileError& e) {
                error = e.text;
            }
            // Proves that a sync was really tried and refused, so the error cannot come from some
            // other cause alone.
            EXPECT_GT(calls.failures(), 0);
        }
        EXPECT_TRUE(error.startsWith("Datoteke \"" + s.output_file_name + "\" ni mogoče zapisati: "))
            << error.toStdString();
        QFile f(s.output_file_name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "prej");
        // The pattern has a wildcard on both sides and hidden files are listed too, so a temporary
        // file with a prefix or a suffix around the name would be found.
        EXPECT_EQ(QDir(dir.path()).entryList({"*izhod*"}, QDir::Files | QDir::Hidden), QStringList{"izhod.pdf"});
    }
}

// Installs a function that gets the preview window once it is shown, and puts the earlier one back
// when it goes out of scope. Tests drive the window from inside it. Variables the function
// captures by reference must be declared before the hook, so that they outlive it.
struct PreviewHook {
    PreviewShownHook previous;
    explicit PreviewHook(PreviewShownHook hook) { previous = set_preview_shown_hook(std::move(hook)); }
    ~PreviewHook() { set_preview_shown_hook(std::move(previous)); }
};

// Saving from the preview onto a disk that does not take the file is an error shown in a
// box; the earlier file stays.
TEST(PageRenderer, APreviewSaveTheDiskDoesNotTakeIsShownAndTheOldFileStays) {
    // Records message boxes instead of showing them, so the test can read their text and nothing
    // waits for a click.
    test::RecordingUiGuard ui;
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("shranjeno.pdf"));
    {
        QFile old(saved);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("prej");
    }
    OTiskal o = output_of_kind(6);
    // The checks inside the hook say nothing if the hook never runs; this flag makes that a
    // failure.
    bool tried = false;
    PreviewHook hook([&](ReportPreview& p) {
        // Lives only within the hook, so the save alone meets the failing disk and the report
        // reaches the preview undisturbed.
        test::FailingCalls calls;
        calls.fail_sync("*", EIO);
        // Unlike rendering straight to a file, the preview returns false and shows the error
        // itself, since no caller is there to catch an exception.
        EXPECT_FALSE(p.save_pdf(saved));
        EXPECT_GT(calls.failures(), 0);
        tried = true;
    });
    render_report(o, PageEngineSettings{}, report_file(dir, pages(1)), RenderTarget{RenderTarget::Preview, nullptr});
    ASSERT_TRUE(tried);
    // Exactly one box: the error must be neither lost nor shown twice. The next check reads the
    // first entry.
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_TRUE(ui->messages()[0].text.startsWith("Datoteke \"" + saved + "\" ni mogoče zapisati: "))
        << ui->messages()[0].text.toStdString();
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "prej");
}

TEST(PageRenderer, PreviewShowsPagesPrintsAndSaves) {
    QTemporaryDir dir;
    const QString report = report_file(dir, pages(2));
    const QString printed = dir.filePath(QStringLiteral("natisnjeno.pdf"));
    const QString saved = dir.filePath(QStringLiteral("shranjeno.pdf"));
    SetupDialogCalls dialog;
    // One pass prints from the window and one saves. The report file serves both, but each pass
    // takes a new OTiskal because rendering writes its results into it.
    for (const bool save : {false, true}) {
        OTiskal o = output_of_kind(6);
        o.preview_first = 1;
        QImage shot;
        QString title, status;
        int after_print = 0, after_save = 0;
        RenderEvents events;
        events.after_preview_print = [&](OTiskal&) { ++after_print; };
        events.after_save_on_preview = [&](OTiskal&) { ++after_save; };
        PreviewHook hook([&](ReportPreview& p) {
            // Paints the pages at once instead of waiting for the event loop; the status text and
            // the picture taken next depend on it.
            p.view()->updatePreview();
            // Title, status and picture are copied out here, while the window is certain to exist,
            // and checked after render_report has returned.
            title = p.windowTitle();
            status = p.status_text();
            shot = p.grab().toImage();
            if (save) {
                EXPECT_TRUE(p.save_pdf(saved));
            } else {
                // Turns the preview's printer to a PDF file before printing, so that no paper is
                // used and the pages can be counted.
                p.printer().setOutputFormat(QPrinter::PdfFormat);
                p.printer().setOutputFileName(printed);
                EXPECT_TRUE(p.print_now());
            }
        });
        const RenderOutcome r =
            render_report(o, PageEngineSettings{}, report, RenderTarget{RenderTarget::Preview, nullptr}, events);
        EXPECT_EQ(title, QString::fromUtf8("Pregled izpisa na zaslon"));
        // The status keeps its last message, so page 2 of 2 shows that preparation ran to the end.
        EXPECT_EQ(status, QString::fromUtf8("Pripravljam stran 2"));
        ASSERT_FALSE(shot.isNull());
        int dark = 0;
        // Looks at every second pixel in both directions, a quarter of the picture, which is
        // plenty for finding text.
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2)
                if (qGray(shot.pixel(x, y)) < 100) ++dark;
        EXPECT_GT(dark, 10);  // the page with its text is on the screen
        EXPECT_EQ(r.page_count, 2);
        // What was done in the window decides the result code, and each action has its own event,
        // called once.
        if (save) {
            EXPECT_EQ(r.result, print_result::kSavedFromPreview);
            EXPECT_EQ(after_save, 1);
            EXPECT_EQ(testing::pdf_page_count(saved), 2);
        } else {
            EXPECT_EQ(r.result, print_result::kPrintedFromPreview);
            EXPECT_EQ(after_print, 1);
            EXPECT_EQ(testing::pdf_page_count(printed), 2);
            EXPECT_EQ(dialog.calls, 1);  // printing from the preview offers the setup
        }
    }
    // Closed without printing: the report went to the preview.
    OTiskal o = output_of_kind(6);
    // A hook that does nothing lets the window close without an action. The hooks of the two
    // passes are already undone, as each ended with its pass.
    PreviewHook hook([](ReportPreview&) {});
    EXPECT_EQ(render_report(o, PageEngineSettings{}, report, RenderTarget{RenderTarget::Preview, nullptr}).result,
              print_result::kPreview);
}

// The last three rows must leave no bars: letters for an EAN-13, an empty text, and the digit 7,
// which names no kind.
TEST(PageRenderer, BarCodeRecordsDecodeBack) {
    struct Case {
        int kind;
        QString text;
        const char* format;
        // A prefix and not the full text, because the EAN-13 gains a check digit: 383123456789 has
        // the weighted sum 125, so it is read back as 3831234567895.
        QString decoded_prefix;  // empty: nothing drawn
    } cases[] = {
        {2, QStringLiteral("ZETER-128"), "Code128", QStringLiteral("ZETER-128")},
        {1, QStringLiteral("ABC-39"), "Code39", QStringLiteral("ABC-39")},
        {0, QStringLiteral("383123456789"), "EAN-13", QStringLiteral("383123456789")},
        {0, QStringLiteral("ni stevilka"), "", {}},
        {2, QString(), "", {}},
        {7, QStringLiteral("123"), "", {}},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        OTiskal o = output_of_kind(9);
        GridRecord rec;
        rec.kind = grid_record_kind::kBarCode;
        rec.request.text = c.text;
        rec.request.x = 20;
        rec.request.y = 60;
        rec.request.width = 60;
        // The kind travels as a digit character in line_char, so kind 2 becomes the character 2.
        rec.request.line_char = QChar(u'0' + c.kind);  // as the report settles a bar-code request
        rec.request.bar_width = 0.4;
        rec.row_factor = 4;
        rec.shrink = false;
        rec.cpi = 10;
        const QString pdf = dir.filePath(QStringLiteral("b.pdf"));
        PageEngineSettings s;
        s.output_file_name = pdf;
        // The plain line x comes first, so the refused rows also have a page with something on it,
        // and the checks below must keep clear of that line.
        render_report(o, s, report_file(dir, {QStringLiteral("x"), format_grid_record(rec)}),
                      RenderTarget{RenderTarget::PdfFile, nullptr});
        const QImage img = testing::render_pdf_page(pdf, 0, 300);
        // A refused bar code must not cost the page: the file still has to exist and render.
        ASSERT_FALSE(img.isNull()) << c.text.toStdString();
        const std::vector<testing::DecodedBarcode> found = testing::decode_barcodes(img);
        if (c.decoded_prefix.isEmpty()) {
            EXPECT_TRUE(found.empty()) << c.text.toStdString();
            // Finding no code is not enough, since bars that are painted but unreadable would
            // pass. This looks for ink in the area from 25 to 85 mm across and 45 to 65 mm down.
            EXPECT_FALSE(testing::has_dark_pixels_in_mm(img, QRectF(25, 45, 60, 20), 300)) << c.text.toStdString();
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << c.text.toStdString();
        EXPECT_EQ(found[0].format, QString::fromLatin1(c.format));
        EXPECT_TRUE(found[0].text.startsWith(c.decoded_prefix)) << found[0].text.toStdString();
        // Inside its cell: from the margin + 20 mm, no wider than the cell.
        const QRectF box = testing::dark_box_in_mm(img, QRectF(0, 40, 210, 30), 300);
        EXPECT_GE(box.left(), 10 + 20 - 0.3);
        EXPECT_LE(box.right(), 10 + 20 + 60 + 0.3);
    }
}

TEST(PageRenderer, OrientationRecordsTurnTheFollowingPages) {
    QTemporaryDir dir;
    OTiskal o = output_of_kind(9);
    PageEngineSettings s;
    s.output_file_name = dir.filePath(QStringLiteral("o.pdf"));
    // An orientation record takes effect at the next page break. #$vg09 after a turns page 2 to
    // landscape, #$vg08 after b turns page 3 back to portrait. The last #$vg09, with a form feed
    // behind it, has no page to follow it: it must neither turn page 3 nor add a fourth.
    render_report(o, s,
                  report_file(dir, {QStringLiteral("a"), QStringLiteral("#$vg09"), QStringLiteral("#$vg03"),
                                    QStringLiteral("b"), QStringLiteral("#$vg08"), QStringLiteral("#$vg03"),
                                    QStringLiteral("c"), QStringLiteral("#$vg09") + QChar(12)}),
                  RenderTarget{RenderTarget::PdfFile, nullptr});
    ASSERT_EQ(testing::pdf_page_count(s.output_file_name), 3);
    // Upright, lying, upright. The strict comparisons also fail for a page that cannot be read,
    // whose width and height are equal.
    EXPECT_LT(page_mm(s.output_file_name, 0).width(), page_mm(s.output_file_name, 0).height());
    EXPECT_GT(page_mm(s.output_file_name, 1).width(), page_mm(s.output_file_name, 1).height());
    EXPECT_LT(page_mm(s.output_file_name, 2).width(), page_mm(s.output_file_name, 2).height());
}

// The head lines' rewrite onto a disk that does not take it (its sync fails) is an error;
// the rendered file stays as it was.
TEST(PageRenderer, AHeadLinesRewriteTheDiskDoesNotTakeLeavesTheRenderedFile) {
    QTemporaryDir dir;
    OTiskal o = output_of_kind(9);
    PageEngineSettings s;
    s.output_file_name = dir.filePath(QStringLiteral("info.pdf"));
    s.document_info.ProgramName = QStringLiteral("Zeter");
    // Rendered while the disk still works, so that only the later rewrite meets the failure.
    render_report(o, s, report_file(dir, pages(1)), RenderTarget{RenderTarget::PdfFile, nullptr});
    QFile rendered(s.output_file_name);
    ASSERT_TRUE(rendered.open(QIODevice::ReadOnly));
    const QByteArray before = rendered.readAll();
    // Closed before the rewrite and opened again by name afterwards, so the second reading shows
    // whatever file stands under the name by then.
    rendered.close();
    QString error;
    {
        test::FailingCalls calls;
        calls.fail_sync("*", EIO);
        // Reports through its return value and the error text, not by an exception as
        // render_report does.
        EXPECT_FALSE(finish_pdf_file(s.output_file_name, s.document_info, {}, &error));
        EXPECT_GT(calls.failures(), 0);
    }
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(rendered.open(QIODevice::ReadOnly));
    EXPECT_EQ(rendered.readAll(), before);
    // The refused rewrite must not leave a half-made copy beside the file either.
    EXPECT_EQ(QDir(dir.path()).entryList({"*info*"}, QDir::Files | QDir::Hidden), QStringList{"info.pdf"});
}

TEST(PageRenderer, DocumentInfoLinesAtTheHeadOfAValidPdf) {
    QTemporaryDir dir;
    OTiskal o = output_of_kind(9);
    PageEngineSettings s;
    s.output_file_name = dir.filePath(QStringLiteral("info.pdf"));
    s.document_info.ProgramName = QStringLiteral("Zeter");
    s.document_info.ID_Company = QStringLiteral("12");
    // The line break and the percent sign are there to test the head lines: a break taken over as
    // it stands would start a line without the leading %, and %1 must not be taken for a
    // placeholder.
    s.document_info.DocumentTitle = QString::fromUtf8("Račun\r\n%1");
    render_report(o, s, report_file(dir, pages(2)), RenderTarget{RenderTarget::PdfFile, nullptr});
    // The rendered file gets its head lines from the output's last rewrite.
    QString error;
    ASSERT_TRUE(finish_pdf_file(s.output_file_name, s.document_info, {}, &error)) << error.toStdString();
    QFile f(s.output_file_name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Worked out from the same document info as the rewrite, so the bytes in the file can be
    // compared with it as a whole.
    const QByteArray head = pdf_head_text(s.document_info);
    // The lines are in Windows-1250, where č is the single byte E8. The escape \xe8 ends before
    // the u only because u is no hex digit; in another title a following letter from a to f would
    // be drawn into it.
    ASSERT_TRUE(head.startsWith("%ProgramName=Zeter\n%ID_Company=12\n%DocumentTitle=Ra\xe8un")) << head.toStdString();
    const QList<QByteArray> lines = bytes.split('\n');
    // Makes sure the lines read by index below exist.
    ASSERT_GT(lines.size(), 6);
    // The version line has to stay first and the comment line after it second; the head lines come
    // only behind these two.
    EXPECT_TRUE(lines[0].startsWith("%PDF-"));
    EXPECT_TRUE(lines[1].startsWith('%'));
    // The 2 stands for the newlines that split removed from the first two lines, so the comparison
    // starts at the first byte of the third.
    EXPECT_EQ(bytes.mid(lines[0].size() + lines[1].size() + 2, head.size()), head);
    // Inserted lines shift all that follows, while a PDF's cross-reference table finds its objects
    // by byte offset. An outside checker notices offsets that were not moved along. The qpdf
    // program must be installed, otherwise the wait below fails.
    QProcess check;
    check.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), s.output_file_name});
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    // Checked besides the exit code, so that a file qpdf can read only after repairing it does not
    // pass.
    EXPECT_FALSE(check.readAllStandardError().contains("WARNING"));
    // Read once more with poppler: the rewrite must have kept both pages and their text.
    EXPECT_EQ(testing::pdf_page_count(s.output_file_name), 2);
    EXPECT_TRUE(testing::pdf_page_text(s.output_file_name, 1).contains(QStringLiteral("Stran2")));
}

}  // namespace
}  // namespace zeter
