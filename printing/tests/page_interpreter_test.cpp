// The report page interpreter on real PDF pages: reports and hand-made record files are
// drawn through the renderer and read back with poppler (text, positions, page images).

#include "report_fixture.h"

#include "core/files/private_temp.h"
#include "printing/pages/grid_records.h"
#include "printing/pages/painter_engine.h"
#include "printing/pages/page_renderer.h"
#include "printing/pages/report_interpreter.h"

#include <QImage>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <poppler-qt6.h>

#include <gtest/gtest.h>

#include <cmath>

namespace zeter {
namespace {

// PDF lengths are in points of 1/72 inch: 72 points are 25.4 mm.
constexpr double kPtToMm = 25.4 / 72;

// Writes one report line per entry, in UTF-8 with CR LF. An entry may itself hold a form feed or a
// lone carriage return, which is how the page break cases are built. An empty list leaves an
// existing file of zero bytes, and an empty path comes back when the file cannot be opened. The
// path is good only as long as dir lives, since the folder goes with it.
QString write_lines(const QTemporaryDir& dir, const QStringList& lines, const QString& name = QStringLiteral("r.txt")) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    for (const QString& l : lines) f.write((l + QStringLiteral("\r\n")).toUtf8());
    return path;
}

// The margins set here are the origin of the positions expected further down: x values of cells
// and pictures are checked with 10 added, and the first line of a page with its baseline near 20.
// Changing them shifts those numbers.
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

// The output record goes in by reference because the renderer writes to it: a test reads
// page_info.Leto back afterwards. A ReportFileError passes through to the caller.
RenderOutcome to_pdf(OTiskal& o, const QString& report, const QString& pdf) {
    PageEngineSettings s;
    s.output_file_name = pdf;
    return render_report(o, s, report, RenderTarget{RenderTarget::PdfFile, nullptr});
}

// A locked document is treated like one that does not load, so the ASSERT_TRUE after each call
// covers both.
std::unique_ptr<Poppler::Document> open_pdf(const QString& path) {
    std::unique_ptr<Poppler::Document> d = Poppler::Document::load(path);
    return d && !d->isLocked() ? std::move(d) : nullptr;
}

// The page must exist: the pointer from d.page() is used without a check, here and in word_box and
// page_image.
QString page_text(Poppler::Document& d, int page) { return d.page(page)->text(QRectF()); }

// The box of the first word that equals text, in mm; an empty rectangle when not found.
QRectF word_box(Poppler::Document& d, int page, const QString& text) {
    // Poppler hands out single words, so text with a space in it finds nothing; this is why a
    // title is looked up by its first word. With a repeated word the first box in poppler's order
    // wins.
    for (const std::unique_ptr<Poppler::TextBox>& b : d.page(page)->textList())
        if (b->text() == text) {
            const QRectF r = b->boundingBox();
            return {r.x() * kPtToMm, r.y() * kPtToMm, r.width() * kPtToMm, r.height() * kPtToMm};
        }
    return {};
}

constexpr double kDpi = 254;  // 10 pixels per mm
QImage page_image(Poppler::Document& d, int page) {
    return d.page(page)->renderToImage(kDpi, kDpi).convertToFormat(QImage::Format_RGB32);
}

bool dark(QRgb c) { return qGray(c) < 128; }

// Rows (horizontal lines) or columns (vertical) in the mm rectangle whose pixels are
// nearly all dark.
int full_lines(const QImage& img, const QRectF& mm_rect, bool horizontal) {
    // Times 10 because page_image renders 10 pixels per mm. Both ends are inclusive: 51 to 55 mm
    // is columns 510 to 550, 41 of them.
    const QRect r(QPoint(int(mm_rect.left() * 10), int(mm_rect.top() * 10)),
                  QPoint(int(mm_rect.right() * 10), int(mm_rect.bottom() * 10)));
    int found = 0;
    // The outer loop steps across the candidate lines and the inner one runs along each of them;
    // for vertical lines the two axes change places. A line three pixels thick therefore counts as
    // 3, and callers ask only whether the result is above 0.
    const int outer_from = horizontal ? r.top() : r.left(), outer_to = horizontal ? r.bottom() : r.right();
    const int inner_from = horizontal ? r.left() : r.top(), inner_to = horizontal ? r.right() : r.bottom();
    for (int o = outer_from; o <= outer_to; ++o) {
        int n = 0, total = 0;
        for (int i = inner_from; i <= inner_to; ++i) {
            const int x = horizontal ? i : o, y = horizontal ? o : i;
            // Positions off the page are left out of total as well, so a line cut by the page edge
            // is judged by its visible part.
            if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) continue;
            ++total;
            if (dark(img.pixel(x, y))) ++n;
        }
        // Whole-number arithmetic: of 41 pixels 41 * 9 / 10 = 36 must be dark. Without total > 0 a
        // line entirely off the page would pass as 0 >= 0.
        if (total > 0 && n >= total * 9 / 10) ++found;
    }
    return found;
}

// A cell record as the report writes it.
QString cell(int kind, const QString& text, double x, double width, const QString& frame = {}, QChar line = {},
             QChar alignment = u'L', int shade = 0, double y = 0, double font_size = 0) {
    // Fields not set here keep the defaults of GridRecord. The record goes through
    // format_grid_record, so the tests feed the interpreter the same text form that a report would
    // hold. With cpi 10 the cells come out at 11.7 points, or 12 with fixed_font.
    GridRecord r;
    r.kind = kind;
    r.request.text = text;
    r.request.x = x;
    r.request.y = y;
    r.request.width = width;
    r.request.frame = frame;
    r.request.line_char = line;
    r.request.alignment = alignment;
    r.request.shade = shade;
    r.request.font_size = font_size;
    r.cpi = 10;
    return format_grid_record(r);
}

// Records every text drawn with the font it was drawn in.
class RecordingEngine : public PainterPageEngine {
public:
    using PainterPageEngine::PainterPageEngine;
    struct Drawn {
        QString text, font;
        double size;
        bool bold;
        double x, y;
    };
    std::vector<Drawn> drawn;
    // Each override takes its note before the base class draws, so the position and font are those
    // in force when the call came in, even if drawing moves on from there.
    void Print(const QString& t) override {
        note(t, X());
        PainterPageEngine::Print(t);
    }
    void PrintLeft(const QString& t, double x) override {
        note(t, x);
        PainterPageEngine::PrintLeft(t, x);
    }
    void PrintTab(const QString& t) override {
        note(t, X());
        PainterPageEngine::PrintTab(t);
    }
    void Tab(const QString& t, double l, double r, double top, double b) override {
        note(t, X());
        PainterPageEngine::Tab(t, l, r, top, b);
    }
    // Compares the whole text of one call, so it finds a piece only if it was drawn by itself. The
    // pointer leads into the vector and is good only until the next text is drawn, which may move
    // the elements.
    const Drawn* find(const QString& t) const {
        for (const Drawn& d : drawn)
            if (d.text == t) return &d;
        return nullptr;
    }

private:
    // Texts drawn with an explicit x are noted with that x; for the others it is the current
    // position. y is the current position in either case, also for Tab, whose top and bottom are
    // not kept.
    void note(const QString& t, double x) { drawn.push_back({t, FontName(), FontSize(), Bold(), x, Y()}); }
};

// The order of the members matters: each is built from the one before it, folder, file name,
// writer, engine. They are destroyed the other way round, so the engine is finished before the
// writer and the folder goes last. Drawing needs Begin() first, which the constructor sees to.
struct Recorded {
    QTemporaryDir dir;
    QString pdf = dir.filePath(QStringLiteral("rec.pdf"));
    QPdfWriter writer{pdf};
    RecordingEngine engine{writer};
    Recorded() { engine.Begin(); }
};

TEST(PageInterpreter, ReportFromPFormReadsBackFromPdf) {
    test::ReportFixture f;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    RenderOutcome outcome;
    OTiskal used;
    // Takes the place of the real back end, so that the finished report is rendered to a PDF file.
    // The stream's file name is the report text the form has written. The output record is copied
    // after rendering, as the result and margins are checked below when the report has ended.
    const GraphicBackEnd previous = set_graphic_back_end([&](OTiskal& o, QChar) {
        PageEngineSettings s;
        s.output_file_name = pdf;
        outcome = render_report(o, s, o.stream->file_name(), RenderTarget{RenderTarget::PdfFile, nullptr});
        used = o;
        return true;
    });
    auto r = f.graphic_report(false, QStringLiteral("Seznam partnerjev"));
    ASSERT_TRUE(r);
    r->output().quiet = true;
    // Two page breaks make three pages, with one line of text on each to tell them apart. The
    // first line has letters outside Latin-1 and a formatted number, to show that they survive the
    // way through the record file and the PDF.
    r->output().target = 1;  // not the screen
    r->PrintLeftLine(QString::fromUtf8("Čšž 1.234,56"), 0);
    r->GridPageBreak();
    r->PrintLeftLine(QStringLiteral("Druga stran"), 0);
    r->GridPageBreak();
    r->PrintLeftLine(QStringLiteral("Tretja stran"), 0);
    r->EndListing();
    r->Finish();
    // The lambda refers to variables of this test, so the former back end is put back before they
    // go out of scope.
    set_graphic_back_end(previous);
    EXPECT_EQ(f.boxes(), QStringList());

    auto d = open_pdf(pdf);
    ASSERT_TRUE(d) << pdf.toStdString();
    EXPECT_EQ(d->numPages(), 3);
    EXPECT_EQ(outcome.page_count, 3);
    EXPECT_EQ(outcome.result, print_result::kFile);
    EXPECT_EQ(used.result, print_result::kFile);
    EXPECT_TRUE(page_text(*d, 0).contains(QString::fromUtf8("Čšž 1.234,56"))) << page_text(*d, 0).toStdString();
    EXPECT_TRUE(page_text(*d, 1).contains(QStringLiteral("Druga stran")));
    EXPECT_TRUE(page_text(*d, 2).contains(QStringLiteral("Tretja stran")));
    // The title near the top of page 1, from the left margin on.
    const QRectF title = word_box(*d, 0, QStringLiteral("Seznam"));
    ASSERT_FALSE(title.isEmpty()) << page_text(*d, 0).toStdString();
    EXPECT_GE(title.left(), used.margin_left - 0.5);
    EXPECT_LT(title.left(), 110);
    EXPECT_GT(title.top(), used.margin_top - 6);
    EXPECT_LT(title.top(), used.margin_top + 25);
}

TEST(PageInterpreter, FormFeedsAndPageBreaksCountPages) {
    const QChar ff(12);
    // A form feed that ends the last line opens no page, so "a", "b" stays at 1. A #$vg03 as last
    // line does open one, making 2, unless a form feed follows it on that line. In the middle of a
    // line, the text after the form feed or after #$vpff goes to the new page. A lone carriage
    // return ends a line too: "a\r#$vg03\rb" is read as three lines.
    struct Case {
        const char* name;
        QStringList lines;
        int pages;
    } cases[] = {
        {"last line form feed", {QStringLiteral("a"), QStringLiteral("b") + ff}, 1},
        {"form feed in the middle", {QStringLiteral("a") + ff + QStringLiteral("b"), QStringLiteral("c")}, 2},
        {"last page break", {QStringLiteral("a"), QStringLiteral("#$vg03")}, 2},
        {"last page break with form feed", {QStringLiteral("a"), QStringLiteral("#$vg03") + ff}, 1},
        {"short page break record", {QStringLiteral("a"), QStringLiteral("#$vg03   1.00"), QStringLiteral("b")}, 2},
        {"in-line new page", {QStringLiteral("a#$vpffb")}, 2},
        {"lone carriage returns", {QStringLiteral("a\r#$vg03\rb")}, 2},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        OTiskal o = page_output();
        const QString pdf = dir.filePath(QStringLiteral("p.pdf"));
        const RenderOutcome out = to_pdf(o, write_lines(dir, c.lines), pdf);
        auto d = open_pdf(pdf);
        ASSERT_TRUE(d) << c.name;
        // Counted twice: the pages really in the PDF and the number the renderer reports must
        // agree.
        EXPECT_EQ(d->numPages(), c.pages) << c.name;
        EXPECT_EQ(out.page_count, c.pages) << c.name;
    }
}

TEST(PageInterpreter, TextAfterFormFeedStartsAtTopOfNextPage) {
    QTemporaryDir dir;
    OTiskal o = page_output();
    const QString pdf = dir.filePath(QStringLiteral("p.pdf"));
    int headers = 0;
    o.page_header_proc = [&](PageEngine&) { ++headers; };
    // Only the part after the form feed moves: "x", "y" and "Prvi" stay on page 1, "Drugi" opens
    // page 2.
    to_pdf(o, write_lines(dir, {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("Prvi") + QChar(12) + QStringLiteral("Drugi"), QStringLiteral("z")}), pdf);
    auto d = open_pdf(pdf);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->numPages(), 2);
    const QRectF second = word_box(*d, 1, QStringLiteral("Drugi"));
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NEAR(second.left(), 10, 0.6);
    EXPECT_NEAR(second.bottom(), 20, 2);  // the baseline at the top
    // This form feed turned the page without the page header hook; the #$vg03 in
    // ReportInfoAndHeaderFooterHooks does call it.
    EXPECT_EQ(headers, 0);
}

TEST(PageInterpreter, ReportInfoAndHeaderFooterHooks) {
    QTemporaryDir dir;
    OTiskal o = page_output();
    QStringList calls;
    o.header_height_first = 15;
    o.first_page_header_proc = [&](PageEngine& e) {
        // PagesMade() already includes the page being started, so the hook sees 1 on the first
        // page.
        calls << QStringLiteral("first %1 %2 %3").arg(o.page_info.Sifra).arg(o.page_info.StrSifra).arg(e.PagesMade());
        e.PrintLeft(QStringLiteral("GlavaPrva"), 10);
    };
    o.page_header_proc = [&](PageEngine& e) { calls << QStringLiteral("next %1").arg(e.PagesMade()); };
    o.page_footer_proc = [&](PageEngine& e) { calls << QStringLiteral("footer %1").arg(e.PagesMade()); };
    o.closing_footer_proc = [&](PageEngine& e) { calls << QStringLiteral("closing %1").arg(e.PagesMade()); };
    const QString pdf = dir.filePath(QStringLiteral("p.pdf"));
    // The #$vgsi record has two right-aligned fields of eight characters and then the text, with
    // nothing in between: "     123" becomes Sifra, "    2026" Leto and "Obracun" StrSifra.
    to_pdf(o,
           write_lines(dir, {QStringLiteral("#$vgsi     123    2026Obracun"), QStringLiteral("Ena"),
                             QStringLiteral("#$vg03"), QStringLiteral("Dva"), QStringLiteral("#$vgsp     0"),
                             QStringLiteral("#$vg03"), QStringLiteral("Tri")}),
           pdf);
    // Traced: page 1 opens with the first-page header; the plain break gives footer 1 and the
    // ordinary header on page 2. With the #$vgsp record before it, the second break ends page 2
    // with the closing footer instead, and page 3 starts over with the first-page header. The end
    // of the report closes page 3. Each page gets exactly one header and one footer.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("first 123 Obracun 1"), QStringLiteral("footer 1"),
                                  QStringLiteral("next 2"), QStringLiteral("closing 2"), QStringLiteral("first 123 Obracun 3"),
                                  QStringLiteral("closing 3")}));
    EXPECT_EQ(o.page_info.Leto, 2026);
    auto d = open_pdf(pdf);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->numPages(), 3);
    EXPECT_FALSE(page_text(*d, 0).contains(QStringLiteral("#$vgsi")));
    // The first line under the first-page header.
    const QRectF one = word_box(*d, 0, QStringLiteral("Ena"));
    ASSERT_FALSE(one.isEmpty());
    // The top margin of 20 plus header_height_first, 15, puts the first baseline at 35 mm.
    EXPECT_NEAR(one.bottom(), 20 + 15, 2);
}

TEST(PageInterpreter, ClosingFooterMovesToNewPageOnlyWhenItDoesNotFit) {
    // 10 mm fit below a single line, 500 mm do not fit on the page at all. In the second case the
    // footer is still printed on page 2, so the renderer turns the page once and does not go on
    // looking for room.
    for (const double footer : {10.0, 500.0}) {
        QTemporaryDir dir;
        OTiskal o = page_output();
        o.footer_height = footer;
        o.closing_footer_proc = [](PageEngine& e) { e.PrintLeft(QStringLiteral("Konec"), 10); };
        const QString pdf = dir.filePath(QStringLiteral("p.pdf"));
        to_pdf(o, write_lines(dir, {QStringLiteral("a")}), pdf);
        auto d = open_pdf(pdf);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->numPages(), footer > 100 ? 2 : 1) << footer;
        EXPECT_TRUE(page_text(*d, d->numPages() - 1).contains(QStringLiteral("Konec")));
    }
}

TEST(PageInterpreter, InlineCodesAndFonts) {
    // Here the interpreter runs without the renderer, straight on the recording engine. What the
    // renderer would prepare is set by hand: the left margin in the state and the base font.
    Recorded r;
    OTiskal o = page_output();
    InterpreterState st;
    st.left_margin = 10;
    set_base_font(o, r.engine, false);
    // One line, drawn in pieces: after #$vp24 the text is bold, #$vp_0 returns to the plain font
    // of 11.7 points, and #$vp_a prints an "@". The recording has that sign as a text of its own,
    // not joined with the X.
    interpret_report_line(o, r.engine, st, QStringLiteral("#$vp24Krepko#$vp_0Navadno#$vp_aX"));
    const auto* bold = r.engine.find(QStringLiteral("Krepko"));
    const auto* plain = r.engine.find(QStringLiteral("Navadno"));
    ASSERT_TRUE(bold && plain);
    EXPECT_TRUE(bold->bold);
    EXPECT_FALSE(plain->bold);
    EXPECT_NEAR(plain->size, 11.7, 0.001);
    EXPECT_EQ(plain->font, QStringLiteral("Courier New"));  // text lines use the fixed font
    EXPECT_TRUE(r.engine.find(QStringLiteral("@")));

    // The size is 117 / cpi points for the proportional setting and 120 / cpi with fixed_font: at
    // 12 cpi 9.75 and 10.
    struct Size {
        bool fixed_font;
        double cpi, points;
    } sizes[] = {{false, 10, 11.7}, {false, 12, 9.75}, {false, 20, 5.85}, {true, 10, 12}, {true, 12, 10}, {true, 20, 6}};
    for (const Size& s : sizes) {
        o.fixed_font = s.fixed_font;
        set_cpi_font(o, r.engine, false, s.cpi);
        EXPECT_NEAR(r.engine.FontSize(), s.points, 0.001) << s.cpi << s.fixed_font;
    }
    // With fixed_font the cells are in the fixed font too, and "#$vp_0" is 12 points.
    o.fixed_font = true;
    // A fresh state, so that nothing the codes of the line above have switched on reaches these
    // checks.
    st = InterpreterState{};
    interpret_report_line(o, r.engine, st, cell(grid_record_kind::kCell, QStringLiteral("Celica"), 5, 30));
    interpret_report_line(o, r.engine, st, QStringLiteral("#$vp_0Vrstica"));
    EXPECT_EQ(r.engine.find(QStringLiteral("Celica"))->font, QStringLiteral("Courier New"));
    EXPECT_NEAR(r.engine.find(QStringLiteral("Vrstica"))->size, 12, 0.001);
    o.fixed_font = false;
    // The font of a cell follows o.fixed_font at the moment it is drawn: the same state and engine
    // now give Arial, while text lines were in Courier New with the setting off as well.
    interpret_report_line(o, r.engine, st, cell(grid_record_kind::kCell, QStringLiteral("Sorazmerna"), 5, 30));
    EXPECT_EQ(r.engine.find(QStringLiteral("Sorazmerna"))->font, QStringLiteral("Arial"));
}

TEST(PageInterpreter, CellsContinueAlongTheRow) {
    QTemporaryDir dir;
    OTiskal o = page_output();
    const QString pdf = dir.filePath(QStringLiteral("p.pdf"));
    // An x of 0 places a cell right after those before it: BBB at 10 + 20, CCC at 10 + 20 + 30. An
    // explicit x, as for EEE, moves that cell alone, while its width still counts towards the row.
    // FFF therefore starts at 10 + 20 + 10 = 40 and not behind EEE.
    to_pdf(o,
           write_lines(dir, {cell(grid_record_kind::kCell, QStringLiteral("AAA"), 0, 20),
                             cell(grid_record_kind::kCell, QStringLiteral("BBB"), 0, 30),
                             cell(grid_record_kind::kCellEndRow, QStringLiteral("CCC"), 0, 10),
                             cell(grid_record_kind::kCell, QStringLiteral("DDD"), 0, 20),
                             cell(grid_record_kind::kCell, QStringLiteral("EEE"), 70, 10),
                             cell(grid_record_kind::kCellEndRow, QStringLiteral("FFF"), 0, 10)}),
           pdf);
    auto d = open_pdf(pdf);
    ASSERT_TRUE(d);
    const double inner = 0.254;  // margin 1/100 inch of a left-aligned cell
    const QRectF a = word_box(*d, 0, QStringLiteral("AAA")), b = word_box(*d, 0, QStringLiteral("BBB")),
                 c = word_box(*d, 0, QStringLiteral("CCC")), dd = word_box(*d, 0, QStringLiteral("DDD")),
                 e = word_box(*d, 0, QStringLiteral("EEE")), ff = word_box(*d, 0, QStringLiteral("FFF"));
    EXPECT_NEAR(a.left(), 10 + inner, 0.4);
    EXPECT_NEAR(b.left(), 10 + 20 + inner, 0.4);
    EXPECT_NEAR(c.left(), 10 + 50 + inner, 0.4);
    EXPECT_NEAR(dd.left(), 10 + inner, 0.4);  // the row end reset the cell x
    EXPECT_GT(dd.top(), a.top() + 2);
    EXPECT_NEAR(e.left(), 10 + 70 + inner, 0.4);
    EXPECT_NEAR(ff.left(), 10 + 30 + inner, 0.4);  // after 20 + 10, not after 70 + 10
}

TEST(PageInterpreter, RowHeightFactorRaisesItsRowOnce) {
    Recorded r;
    OTiskal o = page_output();
    InterpreterState st;
    st.left_margin = 10;
    st.top = 20;
    // The engine's margins and position have to match left_margin and top of the state, since
    // there is no renderer to set both.
    r.engine.SetMargins(10, 20);
    r.engine.GotoXY(10, 20);
    set_base_font(o, r.engine, false);
    auto raised = [](const QString& text, int kind) {
        GridRecord g;
        g.kind = kind;
        g.request.text = text;
        g.request.width = 20;
        g.cpi = 10;
        g.row_factor = 2;
        return format_grid_record(g);
    };
    // Both cells of the row ask for factor 2, but the additional line may be added only once. From
    // 20 the first cell goes down one line height, the second stays level with it, and the row end
    // adds the usual line, so the next row is at 20 + 2 line heights.
    interpret_report_line(o, r.engine, st, raised(QStringLiteral("Prva"), grid_record_kind::kCell));
    interpret_report_line(o, r.engine, st, raised(QStringLiteral("Druga"), grid_record_kind::kCellEndRow));
    interpret_report_line(o, r.engine, st, cell(grid_record_kind::kCellEndRow, QStringLiteral("Naslednja"), 0, 20));
    const double lh = r.engine.LineHeight();
    ASSERT_GT(lh, 1);
    EXPECT_NEAR(r.engine.find(QStringLiteral("Prva"))->y, 20 + lh, 0.01);   // down by the extra height less a line
    EXPECT_NEAR(r.engine.find(QStringLiteral("Druga"))->y, 20 + lh, 0.01);  // once per row
    EXPECT_NEAR(r.engine.find(QStringLiteral("Naslednja"))->y, 20 + 2 * lh, 0.01);
    // Must be back at 0 after the row, or the following rows would inherit the additional height.
    EXPECT_EQ(st.row_extra, 0);
}

TEST(PageInterpreter, BoxLinesOfFrameLetters) {
    // The bits are 1 left, 2 right, 4 top, 8 bottom, and L, D, Z, S name the sides in that order.
    // A leading N means all sides but the one named: NL is 15 - 1 = 14. Without it the letters add
    // up: LS is 1 + 8 = 9, DZ is 2 + 4 = 6.
    struct Case {
        const char* frame;
        int bits;
    } cases[] = {{"NL", 14}, {"ND", 13}, {"NZ", 11}, {"NS", 7}, {"ALL", 15}, {"LS", 9}, {"DZ", 6}, {"", 0}};
    for (const Case& c : cases) EXPECT_EQ(frame_letters_to_box_lines(QString::fromLatin1(c.frame)), c.bits) << c.frame;

    // Each side drawn or left out on the page: left, right, top, bottom.
    for (const Case& c : cases) {
        if (!*c.frame) continue;
        QTemporaryDir dir;
        OTiskal o = page_output();
        const QString pdf = dir.filePath(QStringLiteral("p.pdf"));
        // The x of 40 is counted from the left margin, the y of 60 from the edge of the page. That
        // y is the text line, so the box lies mostly above it: the top side is looked for between
        // 52 and 58 mm, the bottom between 60 and 64.
        to_pdf(o, write_lines(dir, {cell(grid_record_kind::kCellEndRow, QStringLiteral("x"), 40, 40, QString::fromLatin1(c.frame), {}, u'C', 0, 60)}), pdf);
        auto d = open_pdf(pdf);
        ASSERT_TRUE(d);
        const QImage img = page_image(*d, 0);
        const double x1 = 50, x2 = 90;  // margin 10 + 40, width 40
        // A narrow strip across each side, shorter than the cell is high, so that a side line
        // fills its whole length. The strips for top and bottom begin 2 mm inside the corners to
        // keep clear of the side lines, and are 36 mm long, which the single letter in the middle
        // cannot darken to nine tenths.
        const bool left = full_lines(img, QRectF(x1 - 0.6, 56, 1.2, 4.5), false) > 0;
        const bool right = full_lines(img, QRectF(x2 - 0.6, 56, 1.2, 4.5), false) > 0;
        const bool top = full_lines(img, QRectF(x1 + 2, 52, 36, 6), true) > 0;
        const bool bottom = full_lines(img, QRectF(x1 + 2, 60, 36, 4), true) > 0;
        EXPECT_EQ(left, bool(c.bits & 1)) << c.frame;
        EXPECT_EQ(right, bool(c.bits & 2)) << c.frame;
        EXPECT_EQ(top, bool(c.bits & 4)) << c.frame;
        EXPECT_EQ(bottom, bool(c.bits & 8)) << c.frame;
    }
}

TEST(PageInterpreter, RuleCellsAroundTheirText) {
    for (const QChar alignment : {QChar(u'C'), QChar(u'L')}) {
        QTemporaryDir dir;
        OTiskal o = page_output();
        const QString pdf = dir.filePath(QStringLiteral("p.pdf"));
        to_pdf(o, write_lines(dir, {cell(grid_record_kind::kCellEndRow, QStringLiteral("Sredina"), 40, 80, {}, u'=', alignment, 0, 60)}), pdf);
        auto d = open_pdf(pdf);
        ASSERT_TRUE(d);
        const QImage img = page_image(*d, 0);
        const QRectF text = word_box(*d, 0, QStringLiteral("Sredina"));
        ASSERT_FALSE(text.isEmpty());
        // The cell spans 50 to 130 mm and the strips lie just inside its two ends. Centred text
        // has a piece of the rule on both sides, left-aligned text only on its right. In the
        // latter case the left strip lies over the word itself, whose letters leave too many gaps
        // to pass as a line.
        const bool left_piece = full_lines(img, QRectF(51, 58.8, 4, 1.2), true) > 0;
        const bool right_piece = full_lines(img, QRectF(125, 58.8, 4, 1.2), true) > 0;
        EXPECT_EQ(left_piece, alignment == u'C') << alignment.toLatin1();
        EXPECT_TRUE(right_piece) << alignment.toLatin1();
        // The middle of the cell is 50 + 80 / 2 = 90 mm. Left-aligned text begins at the cell's
        // edge plus its small inner margin.
        if (alignment == u'C') EXPECT_NEAR(text.center().x(), 50 + 40, 1.5);
        else EXPECT_NEAR(text.left(), 50.5, 0.6);
    }
}

TEST(PageInterpreter, OverlongTextShrinksOnlyWithAllowance) {
    const QString longer = QStringLiteral("Zelo dolgo besedilo celice");
    for (const int allowance : {0, 1}) {
        for (const double width : {20.0, 2.0}) {
            Recorded r;
            OTiskal o = page_output();
            o.shrink_allowance = allowance;
            InterpreterState st;
            st.left_margin = 10;
            interpret_report_line(o, r.engine, st, cell(grid_record_kind::kCell, longer, 5, width, QStringLiteral("ALL")));
            // The size is taken from the recording, because the engine is back at its former size
            // once the line has been interpreted.
            const auto* drawn = r.engine.find(longer);
            ASSERT_TRUE(drawn);
            if (allowance == 0) EXPECT_NEAR(drawn->size, 11.7, 0.001) << width;
            else EXPECT_LT(drawn->size, 11.7) << width;
            EXPECT_GE(drawn->size, 2) << width;
            // 11.7 - 5 x 0.5 = 9.2. Both widths end at the same size, so it is the number of steps
            // that stops the shrinking here and not the text fitting.
            EXPECT_NEAR(drawn->size, allowance ? 9.2 : 11.7, 0.001) << width;  // five half points at most
            EXPECT_NEAR(r.engine.FontSize(), 11.7, 0.001);                      // restored
        }
    }
    // Small fonts: the limit is 0.7 x size rounded, at least 2 points.
    Recorded r;
    // 0.7 x 3 = 2.1 rounds to 2. A width of 1 mm is far too small for the text, so the shrinking
    // runs down to that limit; five half points alone would have gone to 0.5.
    r.engine.SetFontSize(3);
    shrink_font_to_fit(r.engine, longer, 1);
    EXPECT_NEAR(r.engine.FontSize(), 2, 0.001);
}

// The numbers have no separators; the reader finds them by position, six characters each, with the
// file name after them. "-60.00" just fills its field, and a longer number would push everything
// behind it out of place.
QString picture_record(const char* code, double x, double y, double w, double h, const QString& file) {
    auto num = [](double v) { return QString::number(v, 'f', 2).rightJustified(6); };
    return QString::fromLatin1(code) + num(x) + num(y) + num(w) + num(h) + file;
}

// Expects an image from page_image, 10 pixels per mm. The limits leave room for slight changes of
// colour on the way through the PDF. Columns 200 to 699 give left 20 and width 50, as both end
// pixels count.
QRectF red_box(const QImage& img) {
    int x1 = img.width(), y1 = img.height(), x2 = -1, y2 = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80) {
                x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
            }
        }
    if (x2 < 0) return {};
    return QRectF(x1 / 10.0, y1 / 10.0, (x2 - x1 + 1) / 10.0, (y2 - y1 + 1) / 10.0);
}

TEST(PageInterpreter, PicturesScaledIntoTheirRectangle) {
    QTemporaryDir dir;
    // Twice as wide as high, so the case with only a width of 60 must come out 30 high, and the
    // one with only a height of 30 must come out 60 wide.
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString png = dir.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(red.save(png));
    // Has the name of a picture but holds plain text, so only its contents can give it away.
    const QString text_file = write_lines(dir, {QStringLiteral("to ni slika")}, QStringLiteral("slika.png"));
    // With both sizes given, the last two numbers are the right and bottom edges: 60 - 10 = 50
    // wide, 90 - 50 = 40 high. With one of them 0, the other is a real length and the missing one
    // follows from the picture's proportions. The left margin is added to x, making 20, while y
    // stays as it is.
    struct Case {
        const char* name;
        QString record;
        QRectF expected;  // empty: nothing drawn
    } cases[] = {
        {"both sizes are edges", picture_record("#$vg04", 10, 50, 60, 90, png), QRectF(20, 50, 50, 40)},
        {"height from the width", picture_record("#$vg04", 10, 50, 60, 0, png), QRectF(20, 50, 60, 30)},
        {"width from the height", picture_record("#$vg04", 10, 50, 0, 30, png), QRectF(20, 50, 60, 30)},
        {"in-line picture of a text line", picture_record("Slika #$vpp1", 10, 50, 60, 90, png), QRectF(20, 50, 50, 40)},
        {"missing file", picture_record("#$vg04", 10, 50, 60, 90, dir.filePath(QStringLiteral("ni.png"))), {}},
        {"text file", picture_record("#$vg04", 10, 50, 60, 90, text_file), {}},
        {"negative size", picture_record("#$vg04", 10, 50, -60, -90, png), {}},
    };
    for (const Case& c : cases) {
        OTiskal o = page_output();
        const QString pdf = dir.filePath(QStringLiteral("p.pdf"));
        to_pdf(o, write_lines(dir, {QStringLiteral("x"), c.record}), pdf);
        auto d = open_pdf(pdf);
        // A picture that cannot be drawn must not spoil the report: the PDF has to open in these
        // cases too.
        ASSERT_TRUE(d) << c.name;
        const QRectF got = red_box(page_image(*d, 0));
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(got.isEmpty()) << c.name;
            continue;
        }
        EXPECT_NEAR(got.left(), c.expected.left(), 0.3) << c.name;
        EXPECT_NEAR(got.top(), c.expected.top(), 0.3) << c.name;
        EXPECT_NEAR(got.width(), c.expected.width(), 0.3) << c.name;
        EXPECT_NEAR(got.height(), c.expected.height(), 0.3) << c.name;
    }
}

TEST(PageInterpreter, DeletingPictureOnlyInsidePrivateTempFolder) {
    QTemporaryDir dir;
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString outside = dir.filePath(QStringLiteral("uporabnik.png"));
    ASSERT_TRUE(red.save(outside));
    // The two records differ only in path and height on the page, and both files are real
    // pictures. The folder alone decides which file the record may delete, so a picture of the
    // user's survives being named in a report.
    const QString inside = QDir(private_temp_folder()).filePath(QStringLiteral("MQ_slika_test.png"));
    ASSERT_TRUE(red.save(inside));
    OTiskal o = page_output();
    to_pdf(o,
           write_lines(dir, {picture_record("#$vg06", 10, 50, 20, 20, outside),
                             picture_record("#$vg06", 10, 80, 20, 20, inside)}),
           dir.filePath(QStringLiteral("p.pdf")));
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_FALSE(QFile::exists(inside));
}

// After the code come 66 characters: four numbers of 6, the pen of 6, a colour of 12, a fixed 0 of
// 6, the brush colour of 12 and its style of 6. Colours are written as decimal numbers, so red is
// 255.
QString graphic_record(const char* code, double x, double y, double x2, double y2, int pen, int colour, int brush,
                       int brush_style) {
    auto num = [](double v) { return QString::number(v, 'f', 2).rightJustified(6); };
    return QString::fromLatin1(code) + num(x) + num(y) + num(x2) + num(y2) + QString::number(pen).rightJustified(6) +
           QString::number(colour).rightJustified(12) + QString::number(0).rightJustified(6) +
           QString::number(brush).rightJustified(12) + QString::number(brush_style).rightJustified(6);
}

TEST(PageInterpreter, ShapesInWindowsColours) {
    QTemporaryDir dir;
    const int red = 0x0000FF;  // Windows colours are blue-green-red
    const QString rect = graphic_record("#$vg12", 30, 40, 80, 70, 1, red, red, 0);
    // Makes sure that cutting at 65 takes away exactly one character. That one is enough for the
    // whole record to be ignored, so nothing is drawn from a partly read shape.
    ASSERT_EQ(rect.size() - 6, 66);
    struct Case {
        const char* name;
        QString record;
        bool drawn;
    } cases[] = {{"rectangle", rect, true},
                 {"65 characters", rect.left(6 + 65), false},
                 {"ellipse", graphic_record("#$vg16", 30, 40, 80, 70, 1, red, red, 0), true}};
    for (const Case& c : cases) {
        OTiskal o = page_output();
        const QString pdf = dir.filePath(QStringLiteral("p.pdf"));
        to_pdf(o, write_lines(dir, {QStringLiteral("x"), c.record}), pdf);
        auto d = open_pdf(pdf);
        ASSERT_TRUE(d);
        const QRectF got = red_box(page_image(*d, 0));
        EXPECT_EQ(!got.isEmpty(), c.drawn) << c.name;
        if (c.drawn) {
            // Half of the pen lies outside the corners, so the edges are near 29.5 and 70.5 mm,
            // which the tolerance of 0.6 allows for.
            EXPECT_NEAR(got.left(), 30, 0.6) << c.name;  // corners are not moved by the margin; pen 1 mm
            EXPECT_NEAR(got.bottom(), 70, 0.6) << c.name;
        }
    }
}

TEST(PageInterpreter, MemoMovesWholeToTheNextPage) {
    QTemporaryDir dir;
    OTiskal o = page_output();
    QStringList lines;
    // 52 lines leave less room than the three lines of the memo need. The number depends on the
    // margins of page_output() and on the line height, and has to be worked out again if either
    // changes.
    for (int i = 0; i < 52; ++i) lines << QStringLiteral("vrstica %1").arg(i);
    QString memo_text;
    for (int i = 0; i < 6; ++i) memo_text += QStringLiteral("Beseda%1 ").arg(i);
    GridRecord memo;
    memo.kind = grid_record_kind::kMemo;
    memo.request.text = memo_text;
    memo.request.width = 25;  // two words a line: three lines
    memo.cpi = 10;
    lines << format_grid_record(memo);
    int headers = 0;
    o.page_header_proc = [&](PageEngine&) { ++headers; };
    const QString pdf = dir.filePath(QStringLiteral("p.pdf"));
    to_pdf(o, write_lines(dir, lines), pdf);
    auto d = open_pdf(pdf);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->numPages(), 2) << page_text(*d, 0).toStdString();
    for (int i = 0; i < 6; ++i) {
        // No word may be left on page 1: the memo is not split at the page end but moved as a
        // whole.
        EXPECT_FALSE(page_text(*d, 0).contains(QStringLiteral("Beseda%1").arg(i)));
        EXPECT_TRUE(page_text(*d, 1).contains(QStringLiteral("Beseda%1").arg(i)));
    }
    // With two words a line, Beseda4 opens the third line and Beseda0 the first, so they are two
    // line heights apart. This shows that the text was wrapped on the new page too.
    EXPECT_GT(word_box(*d, 1, QStringLiteral("Beseda4")).top(), word_box(*d, 1, QStringLiteral("Beseda0")).top() + 5);
    EXPECT_EQ(headers, 0);
}

TEST(PageInterpreter, WiderThanAnswersAsTheMeasuredWidth) {
    Recorded r;
    // Set before measuring, as both answers depend on the current font size.
    r.engine.SetFontSize(11.7);
    // Texts whose width need not be the sum of their letters, through kerning (AV, To), ligatures
    // (fi, ffi) or a tab, next to very narrow and very wide ones. A quick estimate would go wrong
    // on these first.
    for (const QString& text : {QStringLiteral("AVAVAVAV To Ty"), QStringLiteral("iiiiiiiiiiiiiiiiiiii"),
                                QStringLiteral("WWWWWWWWWW"), QString::fromUtf8("Šumniki čšž ĆĐ"),
                                QString::fromUtf8("fi fl ffi ﬁ office"), QStringLiteral("a\tb"), QStringLiteral("x")}) {
        const double w = r.engine.TextWidth(text);
        // The widths crowd around the measured one, where a wrong answer is likeliest. Equal is
        // not wider: at exactly w the answer must be false.
        for (const double width : {0.0, w * 0.5, w - 0.01, w, w + 0.01, w * 1.04, w * 1.06 + 0.5, w * 2})
            EXPECT_EQ(r.engine.TextWiderThan(text, width), w > width) << text.toStdString() << " " << width;
    }
}

TEST(PageInterpreter, BadRecordsDrawNothingAndDoNotCrash) {
    // The start position counts from 1. A field that is not a number through and through gives 0
    // and not its leading part, so "1.5x" is not 1.5. "inf" gives 0 as well, although Qt's own
    // conversion accepts it, since an infinite position could not be drawn.
    EXPECT_EQ(record_number(QStringLiteral("  1.5x"), 1, 6), 0);
    EXPECT_EQ(record_number(QStringLiteral("   inf"), 1, 6), 0);
    EXPECT_EQ(record_number(QStringLiteral("  -2.50"), 1, 7), -2.5);
    EXPECT_EQ(record_number(QStringLiteral("12"), 1, 6), 12);  // a field cut short still reads
    // Every form reads as the full conversion reads it, to the last bit.
    for (const char* text : {"  12.34", " -0.50", "0.1", "  7.", "   .5", "    +2", "1e3", "99999.99", "-123.456",
                             "1234567890123.45", "12345678901234567", "0.30000000000000004", "- 1"}) {
        bool ok = false;
        // Qt's conversion is the yardstick, and the comparison is exact. 12345678901234567 is
        // above 2^53, where a double no longer holds every whole number, so adding up digits could
        // round differently. "- 1" is no number to Qt and has to give 0.
        const double full = QString::fromLatin1(text).trimmed().toDouble(&ok);
        const QString field = QString::fromLatin1(text);
        EXPECT_EQ(record_number(field, 1, int(field.size())), ok ? full : 0.0) << text;
    }
    // The shade stands in the five characters after the first 41. 300 is more than a grey level
    // can be and is cut to 255.
    const RecBuf shade = parse_cell_record(QStringLiteral("%1").arg(QString(41, u' ')) + QStringLiteral("  300") +
                                               QString(5, u' ') + QStringLiteral("x"),
                                           false, false);
    EXPECT_EQ(shade.TabShade, 255);

    QTemporaryDir dir;
    OTiskal o = page_output();
    const QString pdf = dir.filePath(QStringLiteral("p.pdf"));
    // The bad records share one file with a good last line: "Konec" on the page shows that the
    // interpreter got past each of them, and the single page that none of them was taken for a
    // page break.
    const RenderOutcome out = to_pdf(
        o,
        write_lines(dir, {QStringLiteral("#$vg01  abc  1.00"), cell(grid_record_kind::kCell, QStringLiteral("Negativna"), -5, -30),
                          cell(grid_record_kind::kCell, QStringLiteral("Senca"), 5, 30, QStringLiteral("ALL"), {}, u'L', 300),
                          QStringLiteral("#$vg10") + QString(60, u'x'), QStringLiteral("#$vg05 1"),
                          QStringLiteral("#$vg07") + QString(51, u' ') + dir.filePath(QStringLiteral("ni.rtf")),
                          QStringLiteral("#$vgli  0.00"), QStringLiteral("#$vg14xxxxxxyyyyyy"), QStringLiteral("Konec")}),
        pdf);
    auto d = open_pdf(pdf);
    ASSERT_TRUE(d);
    EXPECT_EQ(out.page_count, 1);
    // A negative x and width do not suppress the cell; its text is still drawn.
    EXPECT_TRUE(page_text(*d, 0).contains(QStringLiteral("Negativna")));
    EXPECT_TRUE(page_text(*d, 0).contains(QStringLiteral("Konec")));
}

TEST(PageInterpreter, UnreadableOrEmptyReportFileIsAnErrorNamingIt) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("p.pdf"));
    // Stands for the result of an earlier run. Its contents are compared afterwards, which shows
    // whether the failed run has touched the file.
    QFile keep(pdf);
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("prejsnji");
    keep.close();
    // The first file does not exist, the second exists but has no bytes; both have to end in the
    // same kind of error.
    for (const QString& report : {dir.filePath(QStringLiteral("ni.txt")), write_lines(dir, {}, QStringLiteral("prazna.txt"))}) {
        OTiskal o = page_output();
        try {
            to_pdf(o, report, pdf);
            // Reached only when nothing was thrown; without it a missing error would go unnoticed.
            ADD_FAILURE() << "no error for " << report.toStdString();
        } catch (const ReportFileError& e) {
            EXPECT_TRUE(e.text.contains(report)) << e.text.toStdString();
        }
        // For the old contents to survive, the report has to be found unusable before the output
        // file is opened for writing, as that would empty it.
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("prejsnji"));  // the earlier file is not lost
    }
}

}  // namespace
}  // namespace zeter
