/*
 * Lays out and draws report pages with one QPainter, taking positions in millimetres and scaling
 * them to device dots at each call. Begin comes first: it opens the painter, fixes the scale and
 * starts page one; End closes it. Text calls move a cursor, and on a page outside the selection
 * they move it just the same while the drawing is skipped, so the layout does not depend on the
 * selection. Font setters drop the cached metrics and mark the painter's font as stale, and the
 * next drawn text hands the new one over.
 */
#include "printing/pages/painter_engine.h"

#include "printing/pages/barcode_paint.h"
#include "printing/pages/memo_text.h"
#include "printing/pages/shape_style.h"

#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zeter {

// Keeps the picture's proportions: 400 by 200 pixels at a height of 30 mm gives 60 mm. A null
// picture gives 0, which also avoids dividing by zero.
double PageEngine::CalcGraphicWidth(double height, const QImage& picture) {
    if (picture.isNull() || picture.height() <= 0) return 0;
    return height * picture.width() / picture.height();
}

double PageEngine::CalcGraphicHeight(double width, const QImage& picture) {
    if (picture.isNull() || picture.width() <= 0) return 0;
    return width * picture.height() / picture.width();
}

PainterPageEngine::PainterPageEngine(QPagedPaintDevice& device)
    : PainterPageEngine(std::make_unique<PagedDeviceSurface>(device), nullptr) {}

PainterPageEngine::PainterPageEngine(PageSurface& surface) : PainterPageEngine(nullptr, &surface) {}

// One of the two arguments is null. own_surface_ is declared before surface_ and so is already
// filled when the reference binds to it; swapping the members would break this.
PainterPageEngine::PainterPageEngine(std::unique_ptr<PageSurface> own, PageSurface* surface)
    : own_surface_(std::move(own)), surface_(surface ? *surface : *own_surface_) {
    font_.setFamily(QStringLiteral("Arial"));
    font_.setPointSizeF(12);
    // The width is in millimetres and becomes dots only when a shape is drawn.
    pen_ = QPen(Qt::black, 0.1, Qt::SolidLine);
    brush_ = QBrush(Qt::NoBrush);
}

PainterPageEngine::~PainterPageEngine() {
    // Covers a run that an exception ended before End.
    if (painter_.isActive()) painter_.end();
}

bool PainterPageEngine::Begin() {
    surface_.clear_margins();
    orientation_ = surface_.page_layout().orientation();
    if (!painter_.begin(&surface_.paint_device())) return false;
    // The horizontal resolution scales both axes; 1200 dpi gives about 47.24 dots per millimetre.
    dots_per_mm_ = surface_.paint_device().logicalDpiX() / kMmPerInch;
    read_page_size();
    pages_ = 0;
    device_pages_ = 0;
    // Calls page_selected and on_new_page for page 1, so both have to be set before Begin.
    start_page();
    return true;
}

bool PainterPageEngine::End() {
    if (!painter_.isActive()) return false;
    return painter_.end();
}

void PainterPageEngine::read_page_size() {
    const QRectF full = surface_.page_layout().fullRect(QPageLayout::Millimeter);
    page_w_ = full.width();
    page_h_ = full.height();
}

void PainterPageEngine::start_page() {
    ++pages_;
    visible_ = !page_selected || page_selected(pages_);
    if (visible_) {
        // The device has its first page as soon as painting begins, so a new one is asked for only
        // from the second drawn page on. With pages 2 and 3 selected, page 2 goes on the device's
        // first page and page 3 calls new_page.
        if (device_pages_ > 0) {
            surface_.new_page();
            // The new page may have another orientation, which swaps width and height.
            read_page_size();
        }
        ++device_pages_;
    }
    x_ = left_;
    y_ = top_;
    tab_index_ = 0;
    // Comes last, so the handler finds the cursor at the margins and page_drawn() already right
    // for this page.
    if (on_new_page) on_new_page(pages_);
}

void PainterPageEngine::NewLine() {
    y_ += line_height_;
    x_ = left_;
    tab_index_ = 0;
}

void PainterPageEngine::NewPage() {
    // The orientation has to reach the surface before the page is made, since it applies from the
    // next page on.
    if (surface_.page_layout().orientation() != orientation_) surface_.set_orientation(orientation_);
    start_page();
}

int PainterPageEngine::LinesLeft() const {
    if (line_height_ <= 0) return 0;
    const double room = page_h_ - y_;
    // Counts down to the paper's edge. The small addition keeps an exact fit that rounding left at
    // 9.9999999999 lines at 10 instead of 9.
    return room <= 0 ? 0 : static_cast<int>(std::floor(room / line_height_ + 1e-9));
}

void PainterPageEngine::SetLinesPerInch(double lpi) {
    // Zero or a negative value falls back to 6. The line height itself changes only at the next
    // AdjustLine.
    lpi_ = lpi > 0 ? lpi : 6;
}

void PainterPageEngine::AdjustLine() {
    // 6 lines per inch gives about 4.23 mm. Otherwise the height comes from the current font, so a
    // font change needs another call here to take effect.
    if (method_ == LineHeightMethod::LinesPerInch) line_height_ = kMmPerInch / lpi_;
    else line_height_ = metrics().lineSpacing() / dots_per_mm_;
}

const QFontMetricsF& PainterPageEngine::metrics() const {
    // Measured against the paint device, so the values are in its dots and have to be divided by
    // dots_per_mm_.
    if (!metrics_) metrics_.emplace(font_, &surface_.paint_device());
    return *metrics_;
}

// Every setter that changes the font has to end here, or widths would still be measured in the old
// one. The setters return early on an unchanged value to keep these caches.
void PainterPageEngine::font_changed() {
    metrics_.reset();
    advances_.clear();
    font_dirty_ = true;
}

void PainterPageEngine::SetFontName(const QString& name) {
    if (font_.family() == name) return;
    font_.setFamily(name);
    font_changed();
}

void PainterPageEngine::SetFontSize(double points) {
    points = std::clamp(points, 1.0, 1000.0);
    if (font_.pointSizeF() == points) return;
    font_.setPointSizeF(points);
    font_changed();
}

void PainterPageEngine::SetFontFixedPitch(bool fixed) {
    if (font_.fixedPitch() == fixed) return;
    font_.setFixedPitch(fixed);
    font_.setStyleHint(fixed ? QFont::TypeWriter : QFont::AnyStyle);
    font_changed();
}

void PainterPageEngine::SetBold(bool on) {
    if (font_.bold() == on) return;
    font_.setBold(on);
    font_changed();
}

void PainterPageEngine::SetItalic(bool on) {
    if (font_.italic() == on) return;
    font_.setItalic(on);
    font_changed();
}

void PainterPageEngine::SetUnderline(bool on) {
    if (font_.underline() == on) return;
    font_.setUnderline(on);
    font_changed();
}

void PainterPageEngine::SetStrikeout(bool on) {
    if (font_.strikeOut() == on) return;
    font_.setStrikeOut(on);
    font_changed();
}

double PainterPageEngine::TextWidth(const QString& text) const {
    if (text.isEmpty()) return 0;
    return metrics().horizontalAdvance(text) / dots_per_mm_;
}

bool PainterPageEngine::TextWiderThan(const QString& text, double width) const {
    // The characters' own advances summed, with room for kerning, settle most texts
    // without shaping them; anything else, and a sum too near the width, is measured.
    if (text.isEmpty()) return 0 > width;
    if (advances_.empty()) advances_.assign(kAdvanceTableSize, -1);
    double sum = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Control characters and those beyond the table cannot be summed, so the whole text is
        // measured.
        if (u < 0x20 || u >= kAdvanceTableSize) return TextWidth(text) > width;
        double& a = advances_[u];
        if (a < 0) a = metrics().horizontalAdvance(c);
        sum += a;
    }
    // Adds 5 percent and half a millimetre: a sum of 40 mm gives 42.5, so a width of 45 is settled
    // at once, while 41 needs the exact measure.
    const double bound = sum * 1.05 / dots_per_mm_ + 0.5;
    if (bound <= width) return false;
    return TextWidth(text) > width;
}

void PainterPageEngine::draw_text(double x, const QString& text) {
    if (!visible_ || text.isEmpty()) return;
    if (font_dirty_) {
        painter_.setFont(font_);
        font_dirty_ = false;
    }
    // Set each time, because lines and shapes leave their own pen in the painter.
    painter_.setPen(Qt::black);
    // y_ is the text's baseline, not its top.
    painter_.drawText(point(x, y_), text);
}

void PainterPageEngine::Print(const QString& text) {
    draw_text(x_, text);
    x_ += TextWidth(text);
}

void PainterPageEngine::PrintLeft(const QString& text, double x) {
    draw_text(x, text);
    x_ = x + TextWidth(text);
}

void PainterPageEngine::PrintRight(const QString& text, double x) {
    draw_text(x - TextWidth(text), text);
    x_ = x;
}

void PainterPageEngine::PrintCenter(const QString& text, double x) {
    // Around x = 100 a text 20 mm wide starts at 90 and leaves the cursor at 110.
    const double w = TextWidth(text);
    draw_text(x - w / 2, text);
    x_ = x + w / 2;
}

void PainterPageEngine::ClearTabs() {
    tabs_.clear();
    tab_index_ = 0;
}

void PainterPageEngine::SetTab(double pos, TabJustify justify, double width, double margin, int lines, int shade) {
    TabStop t;
    t.pos = pos;
    t.justify = justify;
    t.width = std::max(0.0, width);
    // The margin comes in hundredths of an inch, unlike the position and width in millimetres: 10
    // becomes 2.54 mm.
    t.margin = std::max(0.0, margin) * kMmPerInch / 100;
    t.lines = lines & box_line::kAll;
    t.shade = clamp_shade(shade);
    tabs_.push_back(t);
}

double PainterPageEngine::line_top() const {
    const QFontMetricsF& m = metrics();
    const double font_h = (m.ascent() + m.descent()) / dots_per_mm_;
    // Spare line height is split evenly above and below the text. With the baseline at 50, ascent
    // 4, descent 1 and line height 6, the top is 50 - 4 - 0.5 = 45.5.
    return y_ - m.ascent() / dots_per_mm_ - std::max(0.0, line_height_ - font_h) / 2;
}

void PainterPageEngine::print_in_tab(const TabStop& t, const QString& text) {
    double x = t.pos + t.margin;  // a left-justified text needs no measuring
    // For a stop at 20, width 30, margin 1 and a text 10 mm wide, the start is 39.
    if (t.justify == TabJustify::Right) x = t.pos + t.width - t.margin - TextWidth(text);
    else if (t.justify == TabJustify::Center) x = t.pos + (t.width - TextWidth(text)) / 2;
    draw_text(x, text);
    // The cursor goes to the box's right edge however wide the text is.
    x_ = t.pos + t.width;
    ++tab_index_;
}

void PainterPageEngine::PrintTab(const QString& text) {
    // Past the last stop the text simply follows at the cursor, without a box.
    if (tab_index_ >= tabs_.size()) {
        Print(text);
        return;
    }
    const TabStop t = tabs_[tab_index_];
    const double top = line_top(), bottom = top + line_height_;
    if (visible_) {
        // The shade is filled first so that the sides and the text lie over it.
        if (t.shade > 0) painter_.fillRect(QRectF(point(t.pos, top), point(t.pos + t.width, bottom)), shade_colour(t.shade));
        if (t.lines & box_line::kLeft) side(kThinSide, t.pos, top, t.pos, bottom);
        if (t.lines & box_line::kRight) side(kThinSide, t.pos + t.width, top, t.pos + t.width, bottom);
        if (t.lines & box_line::kTop) side(kThinSide, t.pos, top, t.pos + t.width, top);
        if (t.lines & box_line::kBottom) side(kThinSide, t.pos, bottom, t.pos + t.width, bottom);
    }
    print_in_tab(t, text);
}

void PainterPageEngine::Tab(const QString& text, double left, double right, double top_w, double bottom_w) {
    if (tab_index_ >= tabs_.size()) {
        Print(text);
        return;
    }
    const TabStop t = tabs_[tab_index_];
    const double top = line_top(), bottom = top + line_height_;
    if (visible_) {
        if (t.shade > 0) painter_.fillRect(QRectF(point(t.pos, top), point(t.pos + t.width, bottom)), shade_colour(t.shade));
        // The widths come from the arguments; the stop's own line flags are not used here.
        side(left, t.pos, top, t.pos, bottom);
        side(right, t.pos + t.width, top, t.pos + t.width, bottom);
        side(top_w, t.pos, top, t.pos + t.width, top);
        side(bottom_w, t.pos, bottom, t.pos + t.width, bottom);
    }
    print_in_tab(t, text);
}

void PainterPageEngine::side(double width, double x1, double y1, double x2, double y2) {
    if (width == kNoSide || !visible_) return;
    // Flat caps end the line exactly at the box's corner.
    painter_.setPen(QPen(Qt::black, px(pen_width_mm(width)), Qt::SolidLine, Qt::FlatCap));
    painter_.drawLine(point(x1, y1), point(x2, y2));
}

void PainterPageEngine::SetPen(const QColor& colour, Qt::PenStyle style, double width) {
    pen_ = QPen(colour, pen_width_mm(width), style, Qt::FlatCap);
}

void PainterPageEngine::SetBrush(const QColor& colour, Qt::BrushStyle style) { brush_ = QBrush(colour, style); }

void PainterPageEngine::MoveTo(double x, double y) {
    pen_x_ = x;
    pen_y_ = y;
}

void PainterPageEngine::LineTo(double x, double y) {
    if (visible_) {
        QPen p = pen_;
        p.setWidthF(px(pen_.widthF()));
        painter_.setPen(p);
        painter_.drawLine(point(pen_x_, pen_y_), point(x, y));
    }
    // Moves on a page that is not drawn too, so a chain of lines stays right.
    MoveTo(x, y);
}

void PainterPageEngine::Rectangle(double x1, double y1, double x2, double y2) {
    if (!visible_) return;
    QPen p = pen_;
    p.setWidthF(px(pen_.widthF()));
    painter_.setPen(p);
    painter_.setBrush(brush_);
    // Normalised, so the corners may be given in any order.
    painter_.drawRect(QRectF(point(x1, y1), point(x2, y2)).normalized());
    // Put back so that the fill does not carry over to later drawing.
    painter_.setBrush(Qt::NoBrush);
}

void PainterPageEngine::Ellipse(double x1, double y1, double x2, double y2) {
    if (!visible_) return;
    QPen p = pen_;
    p.setWidthF(px(pen_.widthF()));
    painter_.setPen(p);
    painter_.setBrush(brush_);
    painter_.drawEllipse(QRectF(point(x1, y1), point(x2, y2)).normalized());
    painter_.setBrush(Qt::NoBrush);
}

void PainterPageEngine::PrintBitmapRect(double x1, double y1, double x2, double y2, const QImage& picture) {
    if (!visible_ || picture.isNull()) return;
    const QRectF r = QRectF(point(x1, y1), point(x2, y2)).normalized();
    if (r.width() <= 0 || r.height() <= 0) return;
    painter_.drawImage(r, picture);
}

// Only noted here; the current page keeps its orientation until NewPage.
void PainterPageEngine::SetOrientation(QPageLayout::Orientation orientation) { orientation_ = orientation; }

QStringList PainterPageEngine::WrapMemo(const QString& text, double x1, double x2) const {
    // Wrapped in device dots, the unit of the metrics; a right edge left of x1 counts as width 0.
    return wrap_memo_lines(text, metrics(), px(std::max(0.0, x2 - x1)));
}

void PainterPageEngine::PrintBarCode(const BarCodeRequest& request) {
    if (!visible_) return;
    BarcodeKind kind;
    // A kind without a matching barcode draws nothing.
    if (!barcode_kind_from_digit(static_cast<int>(request.kind), &kind)) return;
    BarcodeRequest q;
    q.kind = kind;
    q.text = request.text;
    q.x_mm = request.x;
    q.top_mm = request.top;
    q.cell_width_mm = request.cell_width;
    q.bar_width_mm = request.bar_width;
    q.bar_height_mm = request.bar_height;
    q.readable_text = request.readable_text;
    draw_barcode(painter_, q, dots_per_mm_);
    // The barcode was drawn with this same painter, so its font is no longer relied on and the
    // next text sets it again.
    font_dirty_ = true;
}

}  // namespace zeter
