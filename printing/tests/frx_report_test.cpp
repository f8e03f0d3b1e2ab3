// The FastReport drawing class and its run of the page interpreter: the class's cells,
// tabs, pens, lines and pages; the report text's differences on it; the same report text
// drawn by both variants and read back from the PDF with poppler; the output part's
// dispatch to it (export, preview, printer) and its bad input.

#include "core/state/company_state.h"
#include "core/system/open_with_program.h"
#include "printing/pages/frx_page.h"
#include "printing/pages/merko_frx_report.h"
#include "printing/pages/page_renderer.h"
#include "printing/pages/report_interpreter.h"
#include "printing/pages/report_preview.h"
#include "printing/pdf/print_fast_report.h"
#include "printing/pdf/print_graphic.h"
#include "printing/report/grid_record.h"
#include "printing/report/output_part.h"
#include "printing/tests/pdf_fixture.h"
#include "testsupport/recording_ui.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>

#include <poppler-qt6.h>

#include <gtest/gtest.h>

#include <cmath>

namespace zeter::frx_tests {
namespace {

// Boxes on a page are kept in these units while positions, widths and margins are given in
// millimetres, so expected values below are multiplied by it. Eight lines per inch, 3.175 mm, come
// to the 12 units named further down, that is 96 units to the inch.
constexpr double kU = kFrxUnitsPerMm;

// Measures on a one-pixel image set to 96 dots per inch, because font metrics taken from a paint
// device turn points into pixels with that device's resolution. Text widths expected here are then
// in the same units as the boxes, whatever screen the tests run on. The image is static and is set
// up once.
QFontMetrics screen_metrics(const QFont& font) {
    static QImage canvas = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        i.setDotsPerMeterX(qRound(96 / 0.0254));
        i.setDotsPerMeterY(qRound(96 / 0.0254));
        return i;
    }();
    return QFontMetrics(font, &canvas);
}

// The lines go out as UTF-8 with CR LF behind each; with last_line_end false the last one stays
// open. The file object closes on return, so a caller can read the path at once.
QString write_lines(const QTemporaryDir& dir, const QStringList& lines, const QString& name = QStringLiteral("r.txt"),
                    bool last_line_end = true) {
    const QString path = dir.filePath(name);
    QFile f(path);
    // A file that cannot be opened gives an empty path and no test failure at this point.
    if (!f.open(QIODevice::WriteOnly)) return {};
    for (int i = 0; i < lines.size(); ++i)
        f.write((lines[i] + (i + 1 < lines.size() || last_line_end ? QStringLiteral("\r\n") : QString())).toUtf8());
    return path;
}

// The tests' expected positions rest on these margins: a first line stands 10 mm from the left and
// 20 mm from the top. Changing them here means changing the 10, 15, 20 and 65 mm expected in the
// interpreter tests.
OTiskal page_output() {
    OTiskal o;
    o.kind = 9;
    o.pdf = true;
    o.quiet = true;
    o.margin_left = 10;
    o.margin_top = 20;
    o.margin_bottom = 10;
    return o;
}

// One record as the text line a report holds, ready to stand among plain lines. x counts from the
// left margin: x 5 with the margin of 10 is expected at 15 mm.
QString cell(int kind, const QString& text, double x, double width, QChar line = {}, double cpi = 10) {
    GridRecord r;
    r.kind = kind;
    r.request.text = text;
    r.request.x = x;
    r.request.width = width;
    r.request.line_char = line;
    r.cpi = cpi;
    return format_grid_record(r);
}

// The pointers lead into the page's own objects, so the page must outlive the result.
std::vector<const FrxObject*> objects_of(const FrxPage& page, FrxObject::Kind kind) {
    std::vector<const FrxObject*> found;
    for (const FrxObject& o : page.objects)
        if (o.kind == kind) found.push_back(&o);
    return found;
}

// Takes the first object, in page order, whose text contains the given text, so a test must search
// for something no earlier piece holds. Rich objects count as well as memos.
const FrxObject* memo_with(const TMerkoFrxReport& r, const QString& text, int* page_index = nullptr) {
    for (std::size_t p = 0; p < r.pages().size(); ++p)
        for (const FrxObject& o : r.pages()[p].objects)
            if ((o.kind == FrxObject::Memo || o.kind == FrxObject::Rich) && o.text.contains(text)) {
                // The index is written on a hit only; callers start it at -1 so that a miss shows.
                if (page_index) *page_index = static_cast<int>(p);
                return &o;
            }
    return nullptr;
}

// ---------------------------------------------------------------- the class

TEST(FrxReport, TabsCellsAndTheirPositions) {
    TMerkoFrxReport r;
    r.RobLevo = 10;
    r.NewPage();
    // The arguments are position, alignment, width, margin, border lines and shade. A negative
    // position puts the tab behind the one before it, whatever the negative number: 20 + 30 gives
    // 50 for -1, and 50 + 15 gives 65 for -5.
    r.SetTab(20, frx_align::kLeft, 30, 5, 0, 0);
    r.SetTab(-1, frx_align::kRight, 15, 1, box_line::kAll, 100);
    r.SetTab(-5, frx_align::kCenter, 10, 3, 0, 0);
    ASSERT_EQ(r.Tabs.size(), 3u);
    EXPECT_DOUBLE_EQ(r.Tabs[1].Pos, 50);  // right behind the tab at 20, 30 wide
    EXPECT_DOUBLE_EQ(r.Tabs[2].Pos, 65);
    // Four texts on three tabs: the fourth finds no further tab and goes to the last one again,
    // which is why 65 stands twice in the expected positions.
    for (const char* t : {"a", "b", "c", "d"}) r.PrintTab(QString::fromLatin1(t));
    r.NewLine();
    r.PrintTab(QStringLiteral("e"));
    const auto& objects = r.pages()[0].objects;
    ASSERT_EQ(objects.size(), 5u);
    const double lefts[] = {20, 50, 65, 65, 20};  // the last tab is kept; a new line starts again
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(objects[i].box.left(), lefts[i] * kU, 1e-9) << i;
    EXPECT_EQ(objects[1].halign, frx_align::kRight);
    EXPECT_TRUE(objects[1].left.visible && objects[1].bottom.visible);
    // A shade of 100 darkens white by that amount, 255 - 100 = 155 in each channel; shade 0 leaves
    // the cell without a fill, as the first tab shows.
    EXPECT_EQ(objects[1].fill, QColor(155, 155, 155));
    EXPECT_DOUBLE_EQ(objects[1].gap_x, 2);  // a margin below 2 is raised
    EXPECT_DOUBLE_EQ(objects[0].gap_x, 5);
    EXPECT_FALSE(objects[0].fill.isValid());
    // A tab cell is two line heights tall even with a single line of text in it.
    EXPECT_NEAR(objects[0].box.height(), 2 * r.LineHeight() * kU, 1e-9);

    r.ClearTabs();
    EXPECT_TRUE(r.Tabs.empty());
}

TEST(FrxReport, PensLinesAndTextCells) {
    TMerkoFrxReport r;
    r.NewPage();
    // The sign of a width is dropped and 0 is raised to 1, so a pen has some thickness whatever
    // the caller passes.
    for (const auto& [width, expected] : {std::pair{-3, 3}, {0, 1}, {1, 1}, {4, 4}}) {
        r.SetPen(Qt::red, Qt::DashLine, width);
        EXPECT_EQ(r.PenWidth, expected) << width;
    }
    r.SetPen(Qt::red, Qt::DashLine, -3);
    r.GotoXY(30, 40);
    // Zeros in the start stand for the current position and a zero end height for the same height,
    // so this runs from (30, 40) to (80, 40). The 80 is a position on the page and not a length.
    r.PrintLine(0, 0, 80, 0);  // from the position, horizontal
    const FrxObject& line = r.pages()[0].objects.back();
    EXPECT_EQ(line.kind, FrxObject::Line);
    EXPECT_FALSE(line.diagonal);
    EXPECT_NEAR(line.box.left(), 30 * kU, 1e-9);
    EXPECT_NEAR(line.box.right(), 80 * kU, 1e-9);
    EXPECT_NEAR(line.box.top(), 40 * kU, 1e-9);
    EXPECT_EQ(line.top.colour, QColor(Qt::red));
    EXPECT_EQ(line.top.width, 3);
    r.MoveTo(10, 10);
    // Both coordinates change between MoveTo and LineTo, which is what makes the object diagonal;
    // the line before kept its height.
    r.LineTo(20, 30);
    EXPECT_TRUE(r.pages()[0].objects.back().diagonal);

    r.Xpos = 0;
    // The cell is laid so that its right edge falls on 100 mm, and the position moves to that
    // edge.
    r.PrintRight(QStringLiteral("Desno"), 100);
    const FrxObject& right = r.pages()[0].objects.back();
    EXPECT_NEAR(right.box.right(), 100 * kU, 1e-9);
    EXPECT_NEAR(r.Xpos, 100, 1e-9);
    // A text cell is 9.6 units wider than its text. The interpreter shows the same amount as the
    // gap between two pieces of a line.
    EXPECT_NEAR(right.box.width(), screen_metrics(right.font).horizontalAdvance(QStringLiteral("Desno")) + 9.6, 1e-9);
    r.PrintCenter(QStringLiteral("Sredina"), 100);
    const FrxObject& centre = r.pages()[0].objects.back();
    EXPECT_NEAR(centre.box.center().x(), 100 * kU, 1e-9);

    // Empty text still measures 1 by 17, so code that works with these sizes does not meet a zero.
    EXPECT_EQ(r.TextWidthPix(QString()), 1);
    EXPECT_EQ(r.TextHeightPix(QString()), 17);
    EXPECT_EQ(r.TextWidthPix(QStringLiteral("Abc")), screen_metrics(right.font).horizontalAdvance(QStringLiteral("Abc")));
}

TEST(FrxReport, LineHeightFontSizesLinesLeftAndPages) {
    TMerkoFrxReport r;
    // Without a page the height falls back to that of a portrait A4 sheet, so it can be asked for
    // before NewPage.
    EXPECT_DOUBLE_EQ(r.PageHeight(), 297);  // no page yet
    r.NewPage();
    r.LineHeightMethod = TLineHeightMethodFrx::lhmLinesPerInchFrx;
    r.LinesPerInchValue = 4;
    // With the lines-per-inch method AdjustLine puts the 4 set above to 6, and the line height
    // follows as 25.4 / 6, about 4.23 mm.
    r.AdjustLine();
    EXPECT_EQ(r.LinesPerInchValue, 6);
    EXPECT_NEAR(r.LineHeight(), 25.4 / 6, 1e-4);

    // Sizes go to the font in whole points, halves to the even number; the exact value stays.
    for (const auto& [size, points] : {std::pair{11.7, 12}, {12.5, 12}, {13.5, 14}, {6.88, 7}, {9.75, 10}}) {
        r.SetFontSize(size);
        EXPECT_DOUBLE_EQ(r.FontSize(), size);
        r.PrintText(QStringLiteral("x"));
        EXPECT_EQ(r.pages()[0].objects.back().font.pointSizeF(), points) << size;
    }

    r.LineHeightMethod = TLineHeightMethodFrx::lhmFontFrx;
    r.SetFontSize(12);
    const QFont font = r.pages()[0].objects.back().font;
    EXPECT_GT(r.LineHeight(), 0);
    // With the font method the dependence is turned round: the font gives the line height, and the
    // lines per inch are worked out from it. A height of 5 mm would give 5.08, stored as 5.
    EXPECT_EQ(r.LinesPerInchValue, static_cast<int>(std::nearbyint(25.4 / r.LineHeight())));

    // Lines left: rounded, halves to the even number, never below 0.
    r.LineHeightMethod = TLineHeightMethodFrx::lhmUserFrx;
    r.LineHeightValue = 10;
    // The space left to the foot of the 297 mm page is divided by the 10 mm line: at 272 that is
    // 2.5, rounded to 2, and at 262 it is 3.5, rounded to 4. At 296 it is 0.1 and at 400 it is
    // below zero, both giving 0.
    for (const auto& [y, left] : {std::pair{272.0, 2}, {262.0, 4}, {267.0, 3}, {296.0, 0}, {400.0, 0}}) {
        r.Ypos = y;
        EXPECT_EQ(r.LinesLeft(), left) << y;
    }

    // Orientation turns the current page; a new page is portrait, at the margins.
    r.RobLevo = 12;
    r.RobZgoraj = 25;
    // Turning the page swaps its sides, so the height drops from 297 to 210 at once and without a
    // new page.
    r.SetOrientation(QPageLayout::Landscape);
    EXPECT_DOUBLE_EQ(r.PageHeight(), 210);
    EXPECT_DOUBLE_EQ(r.PageWidth(), 297);
    r.NewPage();
    EXPECT_EQ(r.pages().back().orientation, QPageLayout::Portrait);
    EXPECT_DOUBLE_EQ(r.PageHeight(), 297);
    // The report goes on giving the orientation last set although the new page is portrait. Code
    // that needs the shape of a page has to read it from the page.
    EXPECT_EQ(r.Orientation(), QPageLayout::Landscape);
    EXPECT_DOUBLE_EQ(r.Xpos, 12);
    EXPECT_DOUBLE_EQ(r.Ypos, 25);
}

// ---------------------------------------------------------------- the report text on it

struct FrxRun {
    QTemporaryDir dir;
    OTiskal output = page_output();
    TMerkoFrxReport report;
    // Writes the lines to a file and interprets that file into the report. Margins or a header
    // procedure in output must be set before this call; its page count is read after it.
    void run(const QStringList& lines) { build_report_frx(output, report, write_lines(dir, lines)); }
};

TEST(FrxInterpreter, TextPiecesAreCellsWithTheirGap) {
    FrxRun f;
    // The control sequence between the letters turns bold on. It also ends the first piece, so
    // each letter becomes an object with its own font.
    f.run({QStringLiteral("A#$vp_eB")});
    const FrxObject* a = memo_with(f.report, QStringLiteral("A"));
    const FrxObject* b = memo_with(f.report, QStringLiteral("B"));
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->font.bold());
    EXPECT_TRUE(b->font.bold());
    // The second piece starts at the first one's left edge plus the width of "A" and the 9.6 units
    // a cell adds, not directly behind the letter.
    EXPECT_NEAR(b->box.left() - a->box.left(), screen_metrics(a->font).horizontalAdvance(QStringLiteral("A")) + 9.6,
                1e-6);
    EXPECT_NEAR(a->box.left(), 10 * kU, 1e-6);  // the left margin
    EXPECT_NEAR(a->box.top(), 20 * kU, 1e-6);   // Y is the top of the line
}

TEST(FrxInterpreter, CharactersPerInchInWholePoints) {
    const std::pair<const char*, int> cases[] = {{"_0", 12}, {"_1", 10}, {"_4", 7}, {"_5", 6},
                                                 {"32", 23}, {"33", 20}, {"36", 14}};
    for (const auto& [code, points] : cases) {
        // A fresh run for each code keeps the size set by one case out of the next.
        FrxRun f;
        f.run({QStringLiteral("#$vp%1Xx").arg(QString::fromLatin1(code))});
        const FrxObject* x = memo_with(f.report, QStringLiteral("Xx"));
        ASSERT_TRUE(x) << code;
        EXPECT_EQ(x->font.pointSizeF(), points) << code;
    }
}

TEST(FrxInterpreter, LinesPerInchWaitForTheNextFontChange) {
    // The eight lines per inch are set before "druga", yet the step from "druga" to "tretja" is
    // still the font's. The change inside the third line, which also holds "cetrta", puts them
    // into force, so "peta" follows 12 units below "tretja".
    FrxRun f;
    // 8 lines per inch (12 screen units) is less than the height of any font of 11 points or more.
    f.run({QStringLiteral("prva"), QStringLiteral("#$vp8ldruga"), QStringLiteral("tretja#$vp_0cetrta"),
           QStringLiteral("peta")});
    const FrxObject* first = memo_with(f.report, QStringLiteral("prva"));
    const FrxObject* second = memo_with(f.report, QStringLiteral("druga"));
    const FrxObject* third = memo_with(f.report, QStringLiteral("tretja"));
    const FrxObject* fifth = memo_with(f.report, QStringLiteral("peta"));
    ASSERT_TRUE(first && second && third && fifth);
    const double font_step = second->box.top() - first->box.top();
    EXPECT_NEAR(third->box.top() - second->box.top(), font_step, 1e-6);  // no change yet
    EXPECT_NEAR(fifth->box.top() - third->box.top(), 25.4 / 8 * kU, 1e-3);  // after "#$vp_0"
    // The font's own step has to be clearly larger than 12 units. Were the two equal, the checks
    // above would pass even if the setting took effect at once.
    EXPECT_GT(font_step, 25.4 / 8 * kU + 0.01);
}

TEST(FrxInterpreter, RuleHalfALineBelowTheTop) {
    FrxRun f;
    // An end-of-row cell with no text and a line character becomes a drawn line. It runs from 10 +
    // 5 = 15 mm to 15 + 50 = 65 mm, and '=' gives it the width 2.
    f.run({cell(grid_record_kind::kCellEndRow, QString(), 5, 50, u'=')});
    const auto lines = objects_of(f.report.pages()[0], FrxObject::Line);
    ASSERT_EQ(lines.size(), 1u);
    // The cell's font is set before the rule; its line height is the one after the record.
    EXPECT_NEAR(lines[0]->box.top(), (20 + f.report.LineHeight() / 2) * kU, 0.5);
    EXPECT_NEAR(lines[0]->box.left(), 15 * kU, 1e-6);
    EXPECT_NEAR(lines[0]->box.right(), 65 * kU, 1e-6);
    EXPECT_EQ(lines[0]->top.width, 2);
}

TEST(FrxInterpreter, BarCodeFillsItsCellAndNarrowsAWideCode) {
    // One short text and one of 42 characters, meant to fall on either side of the 40 mm cell.
    for (const QString& text : {QStringLiteral("12345"), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEF")}) {
        GridRecord g;
        g.kind = grid_record_kind::kBarCode;
        g.request.text = text;
        g.request.x = 5;
        g.request.width = 40;
        g.request.line_char = u'2';  // the kind digit stands where a cell has its line character
        g.request.wide_ratio = 3;
        FrxRun f;
        f.run({format_grid_record(g)});
        const auto codes = objects_of(f.report.pages()[0], FrxObject::BarCode);
        ASSERT_EQ(codes.size(), 1u);
        const FrxObject& c = *codes[0];
        EXPECT_EQ(c.code, BarcodeKind::Code128);
        EXPECT_NEAR(c.box.width(), 40 * kU, 1e-6);
        EXPECT_NEAR(c.box.left(), 15 * kU, 1e-6);
        // The width the code would take at the requested ratio of 3, measured with the object's
        // own readable-text setting so that both sides compare the same drawing.
        const double natural = frx_barcode_width(BarcodeKind::Code128, text, c.readable_text, 3);
        // A width of 0 would slip into the branch for codes that fit and prove nothing there.
        ASSERT_GT(natural, 0);
        if (natural <= 40 * kU) {
            EXPECT_DOUBLE_EQ(c.wide_ratio, 3);
        } else {
            EXPECT_LT(c.wide_ratio, 3);
            // A code that is too wide has its ratio lowered until it fills the cell exactly; the
            // box keeps its 40 mm either way.
            EXPECT_NEAR(frx_barcode_width(BarcodeKind::Code128, text, c.readable_text, c.wide_ratio), 40 * kU, 1e-6);
        }
    }
    // Any other kind is EAN-13, and an empty text still gives its object.
    GridRecord g;
    g.kind = grid_record_kind::kBarCode;
    g.request.width = 30;
    g.request.line_char = u'7';
    FrxRun f;
    f.run({format_grid_record(g)});
    const auto codes = objects_of(f.report.pages()[0], FrxObject::BarCode);
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0]->code, BarcodeKind::Ean13);
}

TEST(FrxInterpreter, MemoLongerThanThePageStaysAndTheNextLineStartsANewPage) {
    QString long_text;
    // Numbered words make the end of the memo findable: "Beseda149" can only be there if the whole
    // text was kept.
    for (int i = 0; i < 150; ++i) long_text += QStringLiteral("Beseda%1 ").arg(i);
    GridRecord memo;
    memo.kind = grid_record_kind::kMemo;
    memo.request.text = long_text;
    memo.request.width = 40;
    memo.cpi = 10;
    FrxRun f;
    int headers = 0;
    // The counter is captured by reference and must be hooked in before the run, since pages are
    // made while the text is interpreted.
    f.output.page_header_proc = [&](PageEngine&) { ++headers; };
    f.run({QStringLiteral("pred"), format_grid_record(memo), QStringLiteral("po")});
    ASSERT_EQ(f.report.pages().size(), 2u);
    // Both indexes start at a value no page has, so a text that is not found cannot pass for one
    // on page 0.
    int memo_page = -1, after_page = -1;
    const FrxObject* m = memo_with(f.report, QStringLiteral("Beseda149"), &memo_page);
    const FrxObject* after = memo_with(f.report, QStringLiteral("po"), &after_page);
    ASSERT_TRUE(m && after);
    EXPECT_EQ(memo_page, 0);
    EXPECT_GT(m->box.bottom(), 297 * kU);  // drawn on its page beyond the foot
    EXPECT_EQ(after_page, 1);
    EXPECT_NEAR(after->box.top(), 20 * kU, 1e-6);
    // Two pages exist but the count stays at 1, unlike after a page break record, which does raise
    // it. The header procedure is not called for this break either.
    EXPECT_EQ(f.output.page_info.PageCount, 1);  // that break is not counted
    EXPECT_EQ(headers, 0);

    // A memo that fits: the next line begins below its lines, not over them.
    memo.request.text = QStringLiteral("Beseda1 Beseda2 Beseda3 Beseda4 Beseda5 Beseda6");
    FrxRun g;
    g.run({format_grid_record(memo), QStringLiteral("naslednja")});
    ASSERT_EQ(g.report.pages().size(), 1u);
    const FrxObject* short_memo = memo_with(g.report, QStringLiteral("Beseda1"));
    const FrxObject* next = memo_with(g.report, QStringLiteral("naslednja"));
    ASSERT_TRUE(short_memo && next);
    // Wrapping puts line breaks into the object's text, so one of them shows that the column width
    // was applied.
    EXPECT_GE(short_memo->text.count(u'\n'), 1);  // wrapped
    EXPECT_NEAR(next->box.top(), short_memo->box.bottom(), 1e-6);
}

TEST(FrxInterpreter, OrientationTurnsTheCurrentPageAndBreaksGivePortrait) {
    FrxRun f;
    // The landscape record comes after "prva", so it turns a page that already has text on it. The
    // break then starts a portrait page and is counted, giving a page count of 2.
    f.run({QStringLiteral("prva"), cell(grid_record_kind::kLandscape, QString(), 0, 0),
           cell(grid_record_kind::kCellPageBreak, QString(), 0, 0), QStringLiteral("druga")});
    ASSERT_EQ(f.report.pages().size(), 2u);
    EXPECT_EQ(f.report.pages()[0].orientation, QPageLayout::Landscape);
    EXPECT_EQ(f.report.pages()[1].orientation, QPageLayout::Portrait);
    EXPECT_EQ(f.output.page_info.PageCount, 2);
}

// ---------------------------------------------------------------- both variants in PDF

QString rave_pdf(const QTemporaryDir& dir, OTiskal o, const QString& report, const QString& name) {
    // The output part is taken by value, so whatever the run writes into it stays out of the
    // caller's copy. The name of the PDF travels in the settings.
    PageEngineSettings s;
    s.output_file_name = dir.filePath(name);
    render_report(o, s, report, RenderTarget{RenderTarget::PdfFile, nullptr});
    return s.output_file_name;
}

// Works in two steps: the report text is first laid out into pages held in memory, then those
// pages are drawn to a PDF. The writer is gone by the time the caller loads the file.
QString frx_pdf(const QTemporaryDir& dir, OTiskal o, const QString& report, const QString& name) {
    TMerkoFrxReport r;
    build_report_frx(o, r, report);
    const QString path = dir.filePath(name);
    QPdfWriter writer(path);
    writer.setResolution(600);
    // A fatal assertion needs a function returning void, so a failed drawing is noted here and the
    // path is returned all the same.
    EXPECT_TRUE(draw_frx_pages(r.pages(), writer));
    return path;
}

// One entry for each text box poppler finds, in poppler's order. That order may depend on how the
// page was drawn, so callers sort the list or only ask whether it contains a word.
QStringList words(Poppler::Document& d, int page) {
    QStringList w;
    for (const std::unique_ptr<Poppler::TextBox>& b : d.page(page)->textList()) w << b->text();
    return w;
}

TEST(FrxPdf, SameReportTextSamePagesWhereTheVariantsAgree) {
    QTemporaryDir dir;
    QStringList lines;
    for (int p = 0; p < 3; ++p) {
        // Each page gets ten lines of two words and a row of two cells, 22 words; the last page
        // has four more from the closing line.
        for (int l = 0; l < 10; ++l) lines << QStringLiteral("Vrstica%1 stran%2").arg(l).arg(p + 1);
        lines << cell(grid_record_kind::kCell, QStringLiteral("Celica%1").arg(p), 0, 40)
              << cell(grid_record_kind::kCellEndRow, QStringLiteral("Druga%1").arg(p), 0, 40);
        // Breaks stand between pages only. One after the third would ask for a fourth page and
        // spoil the count below.
        if (p < 2) lines << cell(grid_record_kind::kCellPageBreak, QString(), 0, 0);
    }
    // The letters outside ASCII check that both drawings keep text that can be read back, and the
    // form feed ends the report.
    lines << QString::fromUtf8("Šumniki čšž in konec\x0c");
    const QString report = write_lines(dir, lines);
    auto rave = Poppler::Document::load(rave_pdf(dir, page_output(), report, QStringLiteral("rave.pdf")));
    auto frx = Poppler::Document::load(frx_pdf(dir, page_output(), report, QStringLiteral("frx.pdf")));
    ASSERT_TRUE(rave && frx);
    ASSERT_EQ(rave->numPages(), 3);  // the last form feed makes no page
    ASSERT_EQ(frx->numPages(), 3);
    for (int p = 0; p < 3; ++p) {
        QStringList a = words(*rave, p), b = words(*frx, p);
        // Only the set of words has to agree between the variants, not the order in which they
        // were drawn.
        a.sort();
        b.sort();
        EXPECT_EQ(a, b) << p;
        EXPECT_TRUE(a.contains(QStringLiteral("Celica%1").arg(p)));
        EXPECT_EQ(rave->page(p)->pageSizeF(), frx->page(p)->pageSizeF());
    }
    EXPECT_TRUE(words(*frx, 2).contains(QString::fromUtf8("Šumniki")));
}

TEST(FrxPdf, TheVariantsDifferWhereFastReportDoes) {
    QTemporaryDir dir;
    // The landscape record stands before the break, while the first page is in use. That is the
    // place where the two variants turn different pages.
    const QString report = write_lines(dir, {QStringLiteral("A#$vp_eB"), cell(grid_record_kind::kLandscape, QString(), 0, 0),
                                             cell(grid_record_kind::kCellPageBreak, QString(), 0, 0),
                                             QStringLiteral("druga")});
    auto rave = Poppler::Document::load(rave_pdf(dir, page_output(), report, QStringLiteral("rave.pdf")));
    auto frx = Poppler::Document::load(frx_pdf(dir, page_output(), report, QStringLiteral("frx.pdf")));
    ASSERT_TRUE(rave && frx);
    ASSERT_EQ(rave->numPages(), 2);
    ASSERT_EQ(frx->numPages(), 2);
    // The pieces: one word on Rave, two cells with a gap on FastReport.
    EXPECT_TRUE(words(*rave, 0).contains(QStringLiteral("AB")));
    EXPECT_TRUE(words(*frx, 0).contains(QStringLiteral("A")));
    EXPECT_TRUE(words(*frx, 0).contains(QStringLiteral("B")));
    // Landscape: from the next page on Rave; the current page on FastReport, whose new pages are portrait.
    const auto landscape = [](Poppler::Document& d, int p) {
        // The shape is read from the finished PDF, so it covers the page size handed to the writer
        // and not just the orientation kept in memory.
        const QSizeF s = d.page(p)->pageSizeF();
        return s.width() > s.height();
    };
    EXPECT_FALSE(landscape(*rave, 0));
    EXPECT_TRUE(landscape(*rave, 1));
    EXPECT_TRUE(landscape(*frx, 0));
    EXPECT_FALSE(landscape(*frx, 1));
}

TEST(FrxPdf, AReportTextCutShortDrawsWhatItHolds) {
    QTemporaryDir dir;
    QByteArray bytes = QString::fromUtf8("Prva vrstica\r\nDruga vrstica\r\n").toUtf8();
    // Thirty bytes leave the beginning of a record without the rest, so it can no longer be read
    // as a whole cell.
    bytes += cell(grid_record_kind::kCell, QStringLiteral("Celica"), 0, 40).toUtf8().left(30);  // a record cut off
    // 0xC4 opens a two-byte character in UTF-8 and its second byte is absent. The space before it
    // keeps "Zadnja" a word of its own.
    bytes += "\r\nZadnja \xc4";  // and a last line cut in a character, without its line end
    const QString report = dir.filePath(QStringLiteral("kratka.txt"));
    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Closing writes out the buffered bytes before either variant opens the file by its name.
    f.close();
    for (const bool fast : {false, true}) {
        const QString pdf = fast ? frx_pdf(dir, page_output(), report, QStringLiteral("f.pdf"))
                                 : rave_pdf(dir, page_output(), report, QStringLiteral("r.pdf"));
        auto d = Poppler::Document::load(pdf);
        ASSERT_TRUE(d) << fast;
        ASSERT_EQ(d->numPages(), 1);
        const QStringList w = words(*d, 0);
        EXPECT_TRUE(w.contains(QStringLiteral("Druga")) && w.contains(QStringLiteral("Zadnja"))) << fast;
        // The cut record must not bring out its text as a cell, while the lines before and after
        // it are still drawn.
        EXPECT_FALSE(w.contains(QStringLiteral("Celica"))) << fast;
    }
}

// ---------------------------------------------------------------- the output part's dispatch

class FrxOutput : public ::testing::Test {
protected:
    // Company state and the desktop opener are shared by the whole process. The state is reset
    // before the program folder is pointed at the temporary directory, and the opener is replaced
    // by one that only records the path it is given.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        reset_company_state();
        current_company().exe_dir = dir.path();
        previous_opener_ = set_desktop_opener([this](const QUrl& url) {
            opened << url.toLocalFile();
            return true;
        });
    }
    void TearDown() override {
        // The recording opener holds a pointer to this fixture, so the previous one must be back
        // before the fixture is destroyed.
        set_desktop_opener(std::move(previous_opener_));
        reset_company_state();
    }
    // An output part with use_fastreport and a report text of these lines.
    OTiskal part(const QStringList& lines) {
        // Starts from the same margins as the interpreter tests, but holds the report text in a
        // stream and not in a file named by the test. The stream is closed before the part is
        // handed to print_graphic.
        OTiskal o = page_output();
        o.use_fastreport = true;
        QString error;
        o.stream = ReportStream::create(&error);
        EXPECT_TRUE(o.stream) << error.toStdString();
        for (const QString& l : lines) o.stream->write_line(l);
        EXPECT_TRUE(o.stream->close());
        return o;
    }
    // The first page carries the letters outside ASCII, because the checks read back the text of
    // the first page.
    QStringList two_pages() {
        return {QString::fromUtf8("Prva stran čšž"), cell(grid_record_kind::kCellPageBreak, QString(), 0, 0),
                QStringLiteral("Druga stran")};
    }
    QTemporaryDir dir;
    test::RecordingUiGuard ui;
    QStringList opened;

private:
    DesktopOpener previous_opener_;
};

TEST_F(FrxOutput, PdfModesExportTestPdfIntoTheProgramFolderAndOpenIt) {
    // Both modes must end in the same file with the same properties.
    for (const QChar mode : {u'P', u'a'}) {
        OTiskal o = part(two_pages());
        // A file name and the mail flag are set on purpose: the export is to go to Test.pdf in the
        // program folder regardless, and this name must not appear on disk.
        o.file_name = dir.filePath(QStringLiteral("ne_tja.pdf"));
        o.mail_pdf = true;
        ASSERT_TRUE(print_graphic(o, mode)) << ui->take_message_texts().join("|").toStdString();
        const QString pdf = dir.filePath(QStringLiteral("Test.pdf"));
        EXPECT_EQ(test::poppler_pages(pdf), 2);
        EXPECT_TRUE(test::poppler_first_page_text(pdf).contains(QString::fromUtf8("čšž")));
        EXPECT_EQ(test::poppler_info(pdf, QStringLiteral("Title")), FrxExportTexts::title());
        EXPECT_EQ(test::poppler_info(pdf, QStringLiteral("Author")), FrxExportTexts::author());
        EXPECT_EQ(test::poppler_info(pdf, QStringLiteral("Creator")), FrxExportTexts::creator());
        EXPECT_EQ(test::poppler_info(pdf, QStringLiteral("Subject")), FrxExportTexts::subject());
        EXPECT_EQ(test::poppler_info(pdf, QStringLiteral("Keywords")), FrxExportTexts::keywords());
        EXPECT_EQ(test::poppler_info(pdf, QStringLiteral("Producer")), FrxExportTexts::producer());
        {
            // Uncompressed: no stream is filtered, and the page text stands in the file.
            QFile f(pdf);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            EXPECT_FALSE(bytes.contains("/Filter")) << mode.toLatin1();
            EXPECT_FALSE(bytes.contains("/ObjStm"));
            EXPECT_TRUE(bytes.contains(" Tj") || bytes.contains(" TJ"));
        }
        EXPECT_FALSE(QFile::exists(o.file_name));
        EXPECT_EQ(o.result, print_result::kFile);
        EXPECT_EQ(o.page_count, 2);
        // Checked before takeLast, which must not be called on an empty list.
        ASSERT_FALSE(opened.isEmpty());
        EXPECT_EQ(opened.takeLast(), pdf);
        EXPECT_TRUE(ui->messages().empty());
        // Removed so that the second mode cannot pass on the file the first one left.
        QFile::remove(pdf);
    }
}

TEST_F(FrxOutput, PrinterAndPreviewGetThePreparedPages) {
    OTiskal o = part(two_pages());
    o.copies = 2;
    // A printer object writing to a PDF file takes the place of a device, so its pages can be
    // counted without one.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString printed = dir.filePath(QStringLiteral("tiskalnik.pdf"));
    printer.setOutputFileName(printed);
    ASSERT_TRUE(print_graphic(o, u'0', &printer));
    EXPECT_EQ(o.result, print_result::kPrinter);
    // The copies are passed on as a printer setting and are not drawn twice: two pages in the file
    // and a copy count of 2, not four pages.
    EXPECT_EQ(test::poppler_pages(printed), 2);
    EXPECT_EQ(printer.copyCount(), 2);
    EXPECT_TRUE(opened.isEmpty());

    OTiskal p = part(two_pages());
    p.preview_first = 1;
    const QString saved = dir.filePath(QStringLiteral("shranjeno.pdf"));
    int pages = 0;
    // The hook runs inside print_graphic while the preview is open, and reports back through local
    // variables captured by reference.
    const PreviewShownHook previous = set_preview_shown_hook([&](ReportPreview& preview) {
        // Makes the widget ask for its pages now, so that the count read next is that of a painted
        // preview.
        preview.view()->updatePreview();
        pages = preview.page_count();
        EXPECT_TRUE(preview.save_pdf(saved));
    });
    EXPECT_TRUE(print_graphic(p, u'0'));
    // The hook is global and refers to this test's local variables, so it has to be put back
    // before they go out of scope.
    set_preview_shown_hook(previous);
    EXPECT_EQ(pages, 2);
    // The result tells saving from the preview apart from printing, so a caller can see that no
    // paper was used.
    EXPECT_EQ(p.result, print_result::kSavedFromPreview);
    EXPECT_EQ(test::poppler_pages(saved), 2);
    EXPECT_TRUE(test::poppler_first_page_text(saved).contains(QString::fromUtf8("Prva stran čšž")));
}

TEST_F(FrxOutput, AnEmptyReportIsAnErrorAndMakesNothing) {
    // A stream that was created and closed with no line in it: the part is complete, only the
    // report text is empty.
    OTiskal o = part({});
    EXPECT_FALSE(print_graphic(o, u'P'));
    const QStringList boxes = ui->take_message_texts();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("prazna"))) << boxes[0].toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Test.pdf"))));
    EXPECT_TRUE(opened.isEmpty());
    // The result keeps the value 0 beside the false return, so neither of them reports any output.
    EXPECT_EQ(o.result, 0);
}

}  // namespace
}  // namespace zeter::frx_tests
