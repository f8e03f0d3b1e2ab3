/*
 * Builds report pages in memory: each drawing call becomes an FrxObject with its box converted
 * from millimetres to screen units, and put() appends it to the last page. The text calls share
 * PrintCell, which works from the current font, pen, line height and position and moves Xpos to
 * the cell's right edge. Font setters change font_, drop the cached metrics and recompute the line
 * height, since both measuring and line advance depend on it. The first object opens a page if
 * none exists, while NewLine and the memo calls start further pages when the current one runs out.
 */
#include "printing/pages/merko_frx_report.h"

#include "printing/pages/memo_text.h"
#include "printing/pages/shape_style.h"

#include <QFile>
#include <QFontMetrics>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace zeter {

namespace {

constexpr double kTextGap = 9.6;  // screen units added to a text's width for its cell
const QString kLineSample = QString::fromUtf8("ABCČgjqXYZŽ");

// Text is measured as on the screen: 96 dots per inch.
const QImage& screen_canvas() {
    // Built once and shared by every caller. Only its resolution matters: 96 / 0.0254 rounds to
    // 3780 dots per metre, so font metrics taken against it come out in 96 dpi pixels whatever the
    // real screen is.
    static const QImage canvas = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        i.setDotsPerMeterX(qRound(96 / 0.0254));
        i.setDotsPerMeterY(qRound(96 / 0.0254));
        return i;
    }();
    return canvas;
}

double mm_to_units(double mm) { return mm * kFrxUnitsPerMm; }

}  // namespace

double frx_font_points(double size) { return std::nearbyint(size); }

// Sets font_ directly rather than through the setters, so no metrics are built here and
// LineHeightValue keeps its initial 25.4 / 6 until the first AdjustLine.
TMerkoFrxReport::TMerkoFrxReport() {
    font_.setFamily(FFontName);
    font_.setPointSizeF(FFontSize);
}

// ---- fonts ----

void TMerkoFrxReport::font_changed() {
    // The reset must come before AdjustLine, which in font mode measures the sample text and would
    // otherwise use the old font's metrics.
    metrics_.reset();
    AdjustLine();
}

// Built on first use after a font change and then reused; metrics_ is mutable so that the const
// measuring methods can fill it.
const QFontMetrics& TMerkoFrxReport::metrics() const {
    if (!metrics_) metrics_.emplace(font_, &screen_canvas());
    return *metrics_;
}

void TMerkoFrxReport::SetFontName(const QString& name) {
    font_.setFamily(name);
    FFontName = name;
    font_changed();
}

void TMerkoFrxReport::SetFontSize(double points) {
    if (!std::isfinite(points)) return;
    points = std::clamp(points, 1.0, 1000.0);
    font_.setPointSizeF(std::max(1.0, frx_font_points(points)));
    FFontSize = points;
    font_changed();
}

void TMerkoFrxReport::SetFontCharset(int charset) {
    FFontCharset = charset;
    font_changed();
}

void TMerkoFrxReport::SetFontFixedPitch(bool fixed) {
    font_.setFixedPitch(fixed);
    font_.setStyleHint(fixed ? QFont::TypeWriter : QFont::AnyStyle);
    FFontPitch = fixed;
    font_changed();
}

void TMerkoFrxReport::SetBold(bool on) {
    font_.setBold(on);
    FBold = on;
    font_changed();
}

void TMerkoFrxReport::SetItalic(bool on) {
    font_.setItalic(on);
    FItalic = on;
    font_changed();
}

void TMerkoFrxReport::SetUnderline(bool on) {
    font_.setUnderline(on);
    FUnderLine = on;
    font_changed();
}

void TMerkoFrxReport::SetStrikeout(bool on) {
    font_.setStrikeOut(on);
    FStrikeOut = on;
    font_changed();
}

void TMerkoFrxReport::SetFontNameSize(const QString& name, double size) {
    SetFontName(name);
    SetFontSize(size);
}

int TMerkoFrxReport::TextWidthPix(const QString& text) const {
    if (text.isEmpty()) return 1;
    const int w = metrics().horizontalAdvance(text);
    return w == 0 ? 1 : w;
}

// The height comes from the font alone, so every text that is not empty gives the same value.
int TMerkoFrxReport::TextHeightPix(const QString& text) const {
    if (text.isEmpty()) return 17;
    const int h = metrics().height();
    return h == 0 ? 17 : h;
}

double TMerkoFrxReport::TextWidth(const QString& text) const { return TextWidthPix(text) / kFrxUnitsPerMm; }
double TMerkoFrxReport::TextHeight(const QString& text) const { return TextHeightPix(text) / kFrxUnitsPerMm; }

// ---- line height and pages ----

void TMerkoFrxReport::SetLinesPerInch(double lpi) {
    // The range check comes before the cast to int, and a value that is not finite becomes 6.
    // LineHeightValue does not follow until the next AdjustLine, which also raises anything under
    // 6 to 6.
    LinesPerInchValue = std::isfinite(lpi) ? static_cast<int>(std::clamp(std::nearbyint(lpi), 0.0, 1000.0)) : 6;
}

// The interface knows two methods, so lhmUserFrx is reported as Font.
LineHeightMethod TMerkoFrxReport::LineHeightMethodUsed() const {
    return LineHeightMethod == TLineHeightMethodFrx::lhmLinesPerInchFrx ? zeter::LineHeightMethod::LinesPerInch
                                                                         : zeter::LineHeightMethod::Font;
}

// Switches the mode only; the line height stays as it is until AdjustLine runs.
void TMerkoFrxReport::SetLineHeightMethod(zeter::LineHeightMethod method) {
    LineHeightMethod = method == zeter::LineHeightMethod::LinesPerInch ? TLineHeightMethodFrx::lhmLinesPerInchFrx
                                                                       : TLineHeightMethodFrx::lhmFontFrx;
}

void TMerkoFrxReport::AdjustLine() {
    switch (LineHeightMethod) {
    case TLineHeightMethodFrx::lhmLinesPerInchFrx:
        // The floor of 6 also keeps the division below away from zero. At 6 lines the height is 96
        // / 3.77953 / 6, about 4.233 mm.
        LinesPerInchValue = std::max(LinesPerInchValue, 6);
        LineHeightValue = 96 / kFrxUnitsPerMm / LinesPerInchValue;
        break;
    case TLineHeightMethodFrx::lhmFontFrx:
        // In this mode the font decides and LinesPerInchValue is overwritten to match: a height of
        // 16 pixels is about 4.233 mm, which gives 6 lines per inch.
        LineHeightValue = TextHeight(kLineSample);
        LinesPerInchValue = static_cast<int>(std::nearbyint(kMmPerInch / LineHeightValue));
        break;
    // A line height set by the caller is left alone, and so is LinesPerInchValue.
    case TLineHeightMethodFrx::lhmUserFrx: break;
    }
}

// Before the first page exists the size is that of A4 portrait.
double TMerkoFrxReport::PageWidth() const { return pages_.empty() ? 210 : pages_.back().width_mm; }
double TMerkoFrxReport::PageHeight() const { return pages_.empty() ? 297 : pages_.back().height_mm; }

int TMerkoFrxReport::LinesLeft() const {
    // Written as a negated comparison so that NaN is caught as well as zero and negative heights.
    if (!(LineHeightValue > 0)) return 0;
    // Rounds to the nearest count: 20 mm left at 4.233 mm a line is 4.72 and counts as 5.
    // RobSpodaj takes no part here.
    const double lines = std::nearbyint((PageHeight() - Ypos) / LineHeightValue);
    return lines > 0 ? static_cast<int>(std::min(lines, 1e6)) : 0;
}

void TMerkoFrxReport::NewLine() {
    Xpos = RobLevo;
    Ypos += LineHeightValue;
    CurrTabIdx = 0;
    // A line that would begin below the paper goes to a new page.
    if (!pages_.empty() && Ypos > PageHeight()) NewPage();
}

void TMerkoFrxReport::NewPage() {
    FrxPage p;
    p.name = QStringLiteral("Page%1").arg(pages_.size() + 1);
    pages_.push_back(std::move(p));
    Xpos = RobLevo;
    Ypos = RobZgoraj;
    CurrTabIdx = 0;
    AdjustLine();
}

// With no page yet the orientation is only stored. An unchanged orientation returns early, because
// a second swap would turn the sides back. Objects already on the page keep their coordinates.
void TMerkoFrxReport::SetOrientation(QPageLayout::Orientation orientation) {
    FOrientation = orientation;
    FrxPage* p = page();
    if (!p || p->orientation == orientation) return;
    p->orientation = orientation;
    std::swap(p->width_mm, p->height_mm);
}

// ---- objects ----

void TMerkoFrxReport::put(FrxObject object) {
    // NewPage resets Xpos and Ypos to the margins, but the object's box was computed by the caller
    // before this and stays where it was.
    if (pages_.empty()) NewPage();
    pages_.back().objects.push_back(std::move(object));
}

FrxFrameLine TMerkoFrxReport::pen_line(double width) const {
    FrxFrameLine l;
    l.visible = true;
    l.colour = PenColor;
    l.style = PenStyle;
    // The sign is dropped and the result is at least 1 unit, so -3 gives 3 and 0 gives 1.
    l.width = std::max(1.0, std::abs(width));
    return l;
}

void TMerkoFrxReport::SetPen(const QColor& colour, Qt::PenStyle style, int width) {
    PenColor = colour;
    PenStyle = style;
    PenWidth = std::max(1, std::abs(width));
}

void TMerkoFrxReport::SetPen(const QColor& colour, Qt::PenStyle style, double width) {
    // Clamped before the cast to keep it within int; a width that is not finite counts as 1.
    SetPen(colour, style, std::isfinite(width) ? static_cast<int>(std::clamp(std::round(width), -1000.0, 1000.0)) : 1);
}

void TMerkoFrxReport::SetBrush(const QColor& colour, Qt::BrushStyle style) {
    brush_colour_ = colour;
    brush_style_ = style;
}

void TMerkoFrxReport::PrintCell(const QString& text, int halign, double x, double y, double width, double margin,
                                int box_lines, int shade) {
    if (margin < 2) margin = 2;
    if (!(width > 0.001)) width = (TextWidthPix(text) + kTextGap) / kFrxUnitsPerMm;
    double left = x;
    if (halign == frx_align::kRight) left -= width;
    else if (halign == frx_align::kCenter) left -= width / 2;
    FrxObject o;
    o.kind = FrxObject::Memo;
    o.box = QRectF(mm_to_units(left), mm_to_units(y), mm_to_units(width), mm_to_units(2 * LineHeightValue));
    o.text = text;
    o.halign = halign;
    o.gap_x = margin;
    o.font = font_;
    if (box_lines & box_line::kLeft) o.left = pen_line(PenWidth);
    if (box_lines & box_line::kRight) o.right = pen_line(PenWidth);
    if (box_lines & box_line::kTop) o.top = pen_line(PenWidth);
    if (box_lines & box_line::kBottom) o.bottom = pen_line(PenWidth);
    // Shade is turned into grey by subtraction: 40 gives 215 in each channel, 255 and above give
    // black. At 0 or below the fill is not set.
    if (shade > 0) o.fill = QColor(255 - std::min(shade, 255), 255 - std::min(shade, 255), 255 - std::min(shade, 255));
    put(std::move(o));
    // Set after put(), because a first page opened there would reset Xpos to the left margin.
    Xpos = left + width;
}

void TMerkoFrxReport::PrintText(const QString& text) {
    PrintCell(text, frx_align::kLeft, Xpos, Ypos, 0, 2, 0, 0);
}

void TMerkoFrxReport::PrintLeft(const QString& text, double x) {
    PrintCell(text, frx_align::kLeft, x, Ypos, 0, 2, 0, 0);
}

void TMerkoFrxReport::PrintRight(const QString& text, double x) {
    PrintCell(text, frx_align::kRight, x, Ypos, 0, 2, 0, 0);
}

void TMerkoFrxReport::PrintCenter(const QString& text, double x) {
    PrintCell(text, frx_align::kCenter, x, Ypos, 0, 2, 0, 0);
}

void TMerkoFrxReport::SetTab(double pos, int halign, double width, double margin, int box_lines, int shade) {
    TFrxTab t;
    // A negative position continues from the end of the previous tab: after one at 20 with width
    // 30 the new tab starts at 50. The first tab then starts at 0.
    t.Pos = pos < 0 ? (Tabs.empty() ? 0 : Tabs.back().Pos + Tabs.back().Width) : pos;
    t.Width = width;
    t.Margin = margin;
    t.HAlain = halign;
    t.BoxLine = box_lines;
    t.Shade = shade;
    Tabs.push_back(t);
}

void TMerkoFrxReport::SetTab(double pos, TabJustify justify, double width, double margin, int lines, int shade) {
    SetTab(pos,
           justify == TabJustify::Right    ? frx_align::kRight
           : justify == TabJustify::Center ? frx_align::kCenter
                                           : frx_align::kLeft,
           width, margin, lines, shade);
}

void TMerkoFrxReport::PrintTab(const QString& text) {
    if (Tabs.empty()) {  // the interpreter always sets one; a text without is printed as it is
        PrintText(text);
        return;
    }
    // ClearTabs does not reset the index, so it may point past a shorter new list.
    if (CurrTabIdx >= Tabs.size()) CurrTabIdx = Tabs.size() - 1;
    const TFrxTab t = Tabs[CurrTabIdx];
    // The cell's edge is the tab's: its alignment places the text inside.
    PrintCell(text, frx_align::kLeft, t.Pos, Ypos, t.Width, t.Margin, t.BoxLine, t.Shade);
    // Relies on PrintCell having just appended the cell as the last object of the last page.
    pages_.back().objects.back().halign = t.HAlain;
    // The index stops at the last tab, so further texts land in that same cell until NewLine or
    // NewPage sets it back to 0.
    if (CurrTabIdx + 1 < Tabs.size()) ++CurrTabIdx;
}

// Takes position, width and alignment from the last tab in the list, not the one at CurrTabIdx,
// and does not advance the index. Without tabs the frame starts at Xpos and fits the text. Note
// the order of the widths: left, shade, bottom, top, right.
void TMerkoFrxReport::PrintFrame(const QString& text, double left_width, int shade, double bottom_width,
                                 double top_width, double right_width) {
    double x = Xpos, width = (TextWidthPix(text) + kTextGap) / kFrxUnitsPerMm;
    int halign = frx_align::kLeft;
    if (!Tabs.empty()) {
        x = Tabs.back().Pos;
        width = Tabs.back().Width;
        halign = Tabs.back().HAlain;
    }
    FrxObject o;
    o.kind = FrxObject::Memo;
    o.box = QRectF(mm_to_units(x), mm_to_units(Ypos), mm_to_units(width), mm_to_units(2 * LineHeightValue));
    o.text = text;
    o.halign = halign;
    o.font = font_;
    const auto side = [this](double w) {
        FrxFrameLine l;
        if (w == 0 || !std::isfinite(w)) return l;
        l = pen_line(w);
        // Overrides the minimum of 1 from pen_line, so a side of 0.5 stays 0.5; kThinSide (-1)
        // becomes 1.
        l.width = std::abs(w);
        return l;
    };
    o.left = side(left_width);
    o.right = side(right_width);
    o.top = side(top_width);
    o.bottom = side(bottom_width);
    if (shade > 0) o.fill = QColor(255 - std::min(shade, 255), 255 - std::min(shade, 255), 255 - std::min(shade, 255));
    put(std::move(o));
    Xpos = x + width;
}

void TMerkoFrxReport::Tab(const QString& text, double left, double right, double top, double bottom) {
    PrintFrame(text, left, 0, bottom, top, right);
}

// Runs after the memo has been put, so the memo stays on its page and the new page is for what
// follows.
void TMerkoFrxReport::memo_page_test(int memo_lines) {
    const int left = LinesLeft();
    // The second test keeps the bottom margin free: 3 lines of 4.233 mm leave 12.7 mm, which is
    // too little for a RobSpodaj of 15.
    if (memo_lines > left || RobSpodaj > left * LineHeightValue) {
        NewPage();
        AdjustLine();
    }
}

QStringList TMerkoFrxReport::WrapMemo(const QString& text, double x1, double x2) const {
    // Takes off 2 units of gap on each side: 50 mm is about 189 units, leaving 185 for the text. A
    // width too small for the gaps becomes 0, which gives one line per paragraph.
    const double inner = std::max(0.0, mm_to_units(x2 - x1) - 2 * 2);
    return wrap_memo_lines(text, QFontMetricsF(font_, &screen_canvas()), inner);
}

int TMerkoFrxReport::PrintMemoTxt(const QString& text, double x, double y, double width, double height) {
    FrxObject o;
    o.kind = FrxObject::Memo;
    o.text = text;
    o.font = font_;
    const QStringList lines = WrapMemo(text, x, x + std::max(0.0, width));
    // Without a height the object is as high as its wrapped lines.
    const double h = height > 0 ? mm_to_units(height) : lines.size() * metrics().lineSpacing() + 2 * o.gap_y;
    o.box = QRectF(mm_to_units(x), mm_to_units(y), mm_to_units(std::max(0.0, width)), h);
    // The object carries the text already broken, so its line breaks match the count returned and
    // the height computed from it.
    o.text = lines.join(u'\n');
    put(std::move(o));
    memo_page_test(static_cast<int>(lines.size()));
    return static_cast<int>(lines.size());
}

int TMerkoFrxReport::PrintMemoRtf(const QString& text, double x, double y, double width, double height) {
    QString plain;
    if (is_rtf_text(text)) {
        plain = rtf_to_plain_text(text);
    } else {
        // Text that is not RTF is taken as a file name. If the file cannot be opened, plain stays
        // empty and an empty memo is still put.
        QFile f(text.trimmed());
        if (f.open(QIODevice::ReadOnly)) plain = rtf_to_plain_text(f.readAll());
    }
    const int lines = PrintMemoTxt(plain, x, y, width, height);
    // PrintMemoTxt may have started a new page after placing the memo; an empty last page shows
    // this, and the memo is then the last object of the page before it.
    FrxPage& memo_page = pages_.size() > 1 && pages_.back().objects.empty() ? pages_[pages_.size() - 2] : pages_.back();
    memo_page.objects.back().kind = FrxObject::Rich;
    return lines;
}

// A coordinate of 0 means "not given": the start falls back to the current position and the end to
// the start. With Xpos 10 and Ypos 50, (0, 0, 100, 0) draws from 10,50 to 100,50. LineTo passes
// through here too, so the same holds for its points.
void TMerkoFrxReport::PrintLine(double x1, double y1, double x2, double y2) {
    if (x1 == 0) x1 = Xpos;
    if (y1 == 0) y1 = Ypos;
    if (x2 == 0) x2 = x1;
    if (y2 == 0) y2 = y1;
    FrxObject o;
    o.kind = FrxObject::Line;
    // Not normalized, unlike the shapes: a line going left or up keeps a negative width or height,
    // which preserves its direction.
    o.box = QRectF(QPointF(mm_to_units(x1), mm_to_units(y1)), QPointF(mm_to_units(x2), mm_to_units(y2)));
    o.diagonal = x1 != x2 && y1 != y2;
    o.top = o.left = pen_line(PenWidth);
    put(std::move(o));
}

void TMerkoFrxReport::MoveTo(double x, double y) {
    PenXpos = x;
    PenYpos = y;
}

// Moves the pen to the end point, so successive calls draw a connected path.
void TMerkoFrxReport::LineTo(double x, double y) {
    PrintLine(PenXpos, PenYpos, x, y);
    MoveTo(x, y);
}

void TMerkoFrxReport::PrintShape(bool ellipse, const QColor& brush_colour, Qt::BrushStyle brush_style, double x1,
                                 double y1, double x2, double y2) {
    FrxObject o;
    o.kind = FrxObject::Shape;
    o.ellipse = ellipse;
    o.brush_colour = brush_colour;
    o.brush_style = brush_style;
    // The corners may come in any order; normalizing makes width and height positive.
    o.box = QRectF(QPointF(mm_to_units(x1), mm_to_units(y1)), QPointF(mm_to_units(x2), mm_to_units(y2))).normalized();
    put(std::move(o));
}

void TMerkoFrxReport::Rectangle(double x1, double y1, double x2, double y2) {
    PrintShape(false, brush_colour_, brush_style_, x1, y1, x2, y2);
}

void TMerkoFrxReport::Ellipse(double x1, double y1, double x2, double y2) {
    PrintShape(true, brush_colour_, brush_style_, x1, y1, x2, y2);
}

void TMerkoFrxReport::PrintBitmapRect(double x1, double y1, double x2, double y2, const QImage& picture) {
    FrxObject o;
    o.kind = FrxObject::Picture;
    o.picture = picture;
    o.box = QRectF(QPointF(mm_to_units(x1), mm_to_units(y1)), QPointF(mm_to_units(x2), mm_to_units(y2))).normalized();
    put(std::move(o));
}

void TMerkoFrxReport::PrintBarCode(BarcodeKind kind, const QString& text, double x1, double y1, double x2, double y2,
                                   bool readable_text, double wide_ratio, int rotation) {
    FrxObject o;
    o.kind = FrxObject::BarCode;
    o.code = kind;
    o.text = text;
    o.readable_text = readable_text;
    // A ratio that is zero, negative or not finite falls back to 2.
    o.wide_ratio = wide_ratio > 0 && std::isfinite(wide_ratio) ? wide_ratio : 2;
    o.rotation = rotation;
    o.box = QRectF(QPointF(mm_to_units(x1), mm_to_units(y1)), QPointF(mm_to_units(x2), mm_to_units(y2))).normalized();
    // A code wider than its rectangle gets its wide-bar ratio scaled down to fit.
    const double natural = frx_barcode_width(kind, text, readable_text, o.wide_ratio);
    // Scaled in proportion to the excess: a natural width of 200 in a box of 150 turns a ratio of
    // 3 into 2.25.
    if (natural > o.box.width() && natural > 0) o.wide_ratio *= o.box.width() / natural;
    put(std::move(o));
}

// The rectangle comes from cell_width and bar_height; bar_width is not used here. Any kind other
// than Code39 and Code128 is drawn as Ean13.
void TMerkoFrxReport::PrintBarCode(const BarCodeRequest& r) {
    const BarcodeKind kind = r.kind == BarCodeKind::Code39    ? BarcodeKind::Code39
                             : r.kind == BarCodeKind::Code128 ? BarcodeKind::Code128
                                                              : BarcodeKind::Ean13;
    PrintBarCode(kind, r.text, r.x, r.top, r.x + r.cell_width, r.top + r.bar_height, r.readable_text, r.wide_factor, 0);
}

}  // namespace zeter
