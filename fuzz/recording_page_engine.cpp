/*
 * Lays out a report page in millimetres and, in place of painting, appends each drawn item to a
 * list with its kind, page and position. The print calls note an item at the cursor or at a given
 * x and then move the cursor, while NewLine and NewPage reset it along with the current tab stop.
 * Widths come from real font metrics, so positions depend on the font set before a call.
 */
#include "fuzz/recording_page_engine.h"

#include "printing/pages/memo_text.h"
#include "printing/pages/painter_engine.h"

#include <algorithm>
#include <cmath>

namespace zeter::fuzz {

RecordingPageEngine::RecordingPageEngine() : device_(1, 1, QImage::Format_Mono) {
    // The image is never drawn on; it only gives the metrics their resolution. Qt takes whole dots
    // per metre, hence the rounding: 600 dpi would give 23622.
    const int dots_per_metre = static_cast<int>(std::lround(kPageDeviceDpi / 0.0254));
    device_.setDotsPerMeterX(dots_per_metre);
    device_.setDotsPerMeterY(dots_per_metre);
    dots_per_mm_ = kPageDeviceDpi / kMmPerInch;
    font_.setFamily(QStringLiteral("Arial"));
    font_.setPointSizeF(12);
}

// Follows the orientation fixed by NewPage, so a change made in the middle of a page counts from
// the next one.
double RecordingPageEngine::PageWidth() const { return page_orientation_ == QPageLayout::Portrait ? 210 : 297; }
double RecordingPageEngine::PageHeight() const { return page_orientation_ == QPageLayout::Portrait ? 297 : 210; }

void RecordingPageEngine::NewLine() {
    y_ += line_height_;
    x_ = left_;
    tab_index_ = 0;
}

void RecordingPageEngine::NewPage() {
    ++pages_;
    page_orientation_ = orientation_;
    x_ = left_;
    y_ = top_;
    tab_index_ = 0;
}

int RecordingPageEngine::LinesLeft() const {
    if (line_height_ <= 0) return 0;
    const double room = PageHeight() - y_;
    // The small addition keeps a quotient such as 2.9999999999 from losing the third line that
    // fits exactly.
    return room <= 0 ? 0 : static_cast<int>(std::floor(room / line_height_ + 1e-9));
}

void RecordingPageEngine::AdjustLine() {
    if (method_ == LineHeightMethod::LinesPerInch)
        line_height_ = kMmPerInch / lpi_;
    else
        line_height_ = metrics().lineSpacing() / dots_per_mm_;
}

const QFontMetricsF& RecordingPageEngine::metrics() const {
    // Built on first use. Setters call font_changed after touching the font, since metrics built
    // earlier would go on measuring the old one.
    if (!metrics_) metrics_.emplace(font_, &device_);
    return *metrics_;
}

void RecordingPageEngine::SetFontName(const QString& name) {
    if (font_.family() == name) return;
    font_.setFamily(name);
    font_changed();
}

void RecordingPageEngine::SetFontSize(double points) {
    // Clamped before the comparison, so asking for 5000 twice changes the font once, to 1000.
    points = std::clamp(points, 1.0, 1000.0);
    if (font_.pointSizeF() == points) return;
    font_.setPointSizeF(points);
    font_changed();
}

void RecordingPageEngine::SetFontFixedPitch(bool fixed) {
    if (font_.fixedPitch() == fixed) return;
    font_.setFixedPitch(fixed);
    font_.setStyleHint(fixed ? QFont::TypeWriter : QFont::AnyStyle);
    font_changed();
}

void RecordingPageEngine::SetBold(bool on) {
    font_.setBold(on);
    font_changed();
}

void RecordingPageEngine::SetItalic(bool on) {
    font_.setItalic(on);
    font_changed();
}

void RecordingPageEngine::SetUnderline(bool on) {
    font_.setUnderline(on);
    font_changed();
}

void RecordingPageEngine::SetStrikeout(bool on) {
    font_.setStrikeOut(on);
    font_changed();
}

double RecordingPageEngine::TextWidth(const QString& text) const {
    if (text.isEmpty()) return 0;
    return metrics().horizontalAdvance(text) / dots_per_mm_;
}

void RecordingPageEngine::note(Drawn::Kind kind, double x, double y, const QString& text) {
    drawn_.push_back({kind, pages_, x, y, text});
}

void RecordingPageEngine::Print(const QString& text) {
    note(Drawn::Text, x_, y_, text);
    x_ += TextWidth(text);
}

void RecordingPageEngine::PrintLeft(const QString& text, double x) {
    note(Drawn::Text, x, y_, text);
    x_ = x + TextWidth(text);
}

// Here x is the right edge: a text 30 wide at 100 is noted at 70 and leaves the cursor at 100.
void RecordingPageEngine::PrintRight(const QString& text, double x) {
    note(Drawn::Text, x - TextWidth(text), y_, text);
    x_ = x;
}

void RecordingPageEngine::PrintCenter(const QString& text, double x) {
    const double w = TextWidth(text);
    note(Drawn::Text, x - w / 2, y_, text);
    x_ = x + w / 2;
}

void RecordingPageEngine::ClearTabs() {
    tabs_.clear();
    tab_index_ = 0;
}

void RecordingPageEngine::SetTab(double pos, TabJustify justify, double width, double margin, int, int) {
    // The margin comes in hundredths of an inch: 10 becomes 2.54 mm. Negative widths and margins
    // become 0.
    tabs_.push_back({pos, std::max(0.0, width), std::max(0.0, margin) * kMmPerInch / 100, justify});
}

// Needs a tab stop left, which PrintTab checks. For a stop at 20, 50 wide with margin 2, a text 10
// wide lands at 22, right-justified at 58, centred at 40 (the margin plays no part), and the
// cursor ends at 70.
void RecordingPageEngine::print_in_tab(const QString& text) {
    const TabStop t = tabs_[tab_index_];
    note(Drawn::Box, t.pos, y_);
    double x = t.pos + t.margin;
    if (t.justify == TabJustify::Right)
        x = t.pos + t.width - t.margin - TextWidth(text);
    else if (t.justify == TabJustify::Center)
        x = t.pos + (t.width - TextWidth(text)) / 2;
    note(Drawn::Text, x, y_, text);
    x_ = t.pos + t.width;
    ++tab_index_;
}

void RecordingPageEngine::PrintTab(const QString& text) {
    // Past the last stop the text goes to the cursor, without a box.
    if (tab_index_ >= tabs_.size()) return Print(text);
    print_in_tab(text);
}

void RecordingPageEngine::Tab(const QString& text, double, double, double, double) { PrintTab(text); }

void RecordingPageEngine::LineTo(double x, double y) {
    // Only the start is noted; the end becomes the pen's place, from which the next line goes on.
    note(Drawn::Line, pen_x_, pen_y_);
    MoveTo(x, y);
}

void RecordingPageEngine::Rectangle(double x1, double y1, double, double) { note(Drawn::Shape, x1, y1); }
void RecordingPageEngine::Ellipse(double x1, double y1, double, double) { note(Drawn::Shape, x1, y1); }

void RecordingPageEngine::PrintBitmapRect(double x1, double y1, double, double, const QImage& picture) {
    if (!picture.isNull()) note(Drawn::Picture, x1, y1);
}

QStringList RecordingPageEngine::WrapMemo(const QString& text, double x1, double x2) const {
    // The metrics measure in dots, so the width is converted; reversed bounds count as width 0.
    return wrap_memo_lines(text, metrics(), std::max(0.0, x2 - x1) * dots_per_mm_);
}

void RecordingPageEngine::PrintBarCode(const BarCodeRequest& request) {
    // Placed by the request alone; the cursor stays where it was.
    note(Drawn::BarCode, request.x, request.top, request.text);
}

}  // namespace zeter::fuzz
