/*
 * Turns print calls into HTML written straight to an output device. Freely printed text gathers in
 * line_ until flush_line writes it as one div, while text for tab stops goes through cell, which
 * opens a table and row on demand and writes the td at once. The flags line_started_, row_open_
 * and table_open_ record what is pending or unclosed, and a text line closes an open table before
 * it is written. Begin has to come before the printing and End after it, since they write the
 * document's head and its closing tags.
 */
#include "printing/pages/html_engine.h"

#include <QFontMetricsF>
#include <QIODevice>

#include <algorithm>
#include <cmath>

namespace zeter {

namespace {

QString mm(double v) { return QString::number(std::max(0.0, v), 'f', 1) + QStringLiteral("mm"); }

// The width counts tenths of a millimetre and its sign is dropped: 5 gives 0.5mm, and 250 is
// capped to 10.0mm. Thinner lines are raised to 0.1 mm, because mm keeps one decimal and could
// round them to 0.0mm.
QString side_css(const char* name, double width) {
    if (width == kNoSide) return {};
    const double w = std::max(0.1, std::min(std::abs(width), 100.0) * 0.1);
    return QStringLiteral("border-%1:%2 solid #000;").arg(QLatin1String(name), mm(w));
}

}  // namespace

QString html_escaped(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

HtmlPageEngine::HtmlPageEngine(QIODevice& out, const QString& title) : out_(out), title_(title) {
    font_.setFamily(QStringLiteral("Arial"));
    font_.setPointSizeF(12);
}

void HtmlPageEngine::write(const QString& text) { out_.write(text.toUtf8()); }

void HtmlPageEngine::Begin() {
    write(QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>") +
          html_escaped(title_) +
          QStringLiteral("</title>\n<style>table{border-collapse:collapse}td{padding:0 1mm;white-space:nowrap}"
                         "div.l{white-space:pre;font-family:monospace}</style>\n</head>\n<body>\n"));
    // The head is complete before the callback runs, so whatever it prints for page 1 lands inside
    // the body.
    pages_ = 1;
    if (on_new_page) on_new_page(pages_);
}

void HtmlPageEngine::End() {
    // flush_line closes the row and table itself, but only when a text line is pending; the two
    // checks below cover output that ends with a table.
    flush_line();
    if (row_open_) write(QStringLiteral("</tr>\n"));
    if (table_open_) write(QStringLiteral("</table>\n"));
    row_open_ = table_open_ = false;
    write(QStringLiteral("</body>\n</html>\n"));
}

void HtmlPageEngine::AdjustLine() {
    if (method_ == LineHeightMethod::LinesPerInch) line_height_ = kMmPerInch / lpi_;
    else line_height_ = FontSize() * 1.2 * kMmPerInch / 72;
}

void HtmlPageEngine::SetFontSize(double points) { font_.setPointSizeF(std::clamp(points, 1.0, 1000.0)); }

double HtmlPageEngine::TextWidth(const QString& text) const {
    if (text.isEmpty()) return 0;
    QFont f = font_;
    f.setPointSizeF(100);  // measured large, scaled to the size: independent of the screen
    // The advance is in pixels of the metrics' resolution, and the two 72s cancel. An advance of
    // 960 at 96 dpi for a 12 point font is 960 * 12 / 100 / 96 = 1.2 inches, which kMmPerInch
    // turns into millimetres.
    return QFontMetricsF(f).horizontalAdvance(text) * font_.pointSizeF() / 100 * kMmPerInch / 72 *
           72.0 / QFontMetricsF(f).fontDpi();
}

QString HtmlPageEngine::styled(const QString& text) const {
    // Escaping comes first; done after the tags are added, it would turn them into visible text.
    QString t = html_escaped(text);
    if (font_.bold()) t = QStringLiteral("<b>") + t + QStringLiteral("</b>");
    if (font_.italic()) t = QStringLiteral("<i>") + t + QStringLiteral("</i>");
    if (font_.underline()) t = QStringLiteral("<u>") + t + QStringLiteral("</u>");
    if (font_.strikeOut()) t = QStringLiteral("<s>") + t + QStringLiteral("</s>");
    return t;
}

void HtmlPageEngine::flush_line() {
    if (!line_started_) return;
    if (row_open_) {
        write(QStringLiteral("</tr>\n"));
        row_open_ = false;
    }
    if (table_open_) {
        write(QStringLiteral("</table>\n"));
        table_open_ = false;
    }
    write(QStringLiteral("<div class=\"l\">") + line_ + QStringLiteral("</div>\n"));
    line_.clear();
    line_started_ = false;
    last_line_written_ = true;
}

void HtmlPageEngine::NewLine() {
    // Cleared before flush_line, which sets it again when it writes, so NewPara can tell whether
    // this call put out a text line.
    last_line_written_ = false;
    if (row_open_) {
        // The table stays open here, so the next cell continues it with a new row.
        write(QStringLiteral("</tr>\n"));
        row_open_ = false;
    } else {
        flush_line();
    }
    y_ += line_height_;
    x_ = left_;
    tab_index_ = 0;
}

void HtmlPageEngine::NewPara() {
    // A text line that printed nothing is an empty line of its own.
    if (!last_line_written_ && !row_open_) {
        line_started_ = true;
        flush_line();
    }
    // With the flag cleared, a second NewPara directly after this one writes an empty line.
    last_line_written_ = false;
}

void HtmlPageEngine::NewPage() {
    flush_line();
    if (row_open_) write(QStringLiteral("</tr>\n"));
    if (table_open_) write(QStringLiteral("</table>\n"));
    row_open_ = table_open_ = false;
    write(QStringLiteral("<div style=\"page-break-before:always\"></div>\n"));
    ++pages_;
    x_ = left_;
    y_ = top_;
    // Called last, so the handler sees the new page count and a cursor already at the margins.
    if (on_new_page) on_new_page(pages_);
}

void HtmlPageEngine::PrintData(const QString& raw) {
    if (raw == u"</table>") {
        if (row_open_) write(QStringLiteral("</tr>\n"));
        row_open_ = false;
        // Without an open table the closing tag is dropped, which keeps the tags paired.
        if (!table_open_) return;
        table_open_ = false;
    } else if (raw == u"<table>") {
        flush_line();
        return;  // opened when its first cell comes, so that no empty table is left
    }
    // Raw data skips html_escaped, so it must already be valid markup.
    write(raw);
}

void HtmlPageEngine::Print(const QString& text) {
    line_ += styled(text);
    line_started_ = true;
    x_ += TextWidth(text);
}

void HtmlPageEngine::PrintLeft(const QString& text, double) { Print(text); }
void HtmlPageEngine::PrintRight(const QString& text, double) { Print(text); }
void HtmlPageEngine::PrintCenter(const QString& text, double) { Print(text); }

void HtmlPageEngine::ClearTabs() {
    tabs_.clear();
    tab_index_ = 0;
}

void HtmlPageEngine::SetTab(double, TabJustify justify, double width, double, int lines, int shade) {
    // Position and margin are ignored: a table column is placed by the order in which the stops
    // were set.
    tabs_.push_back({std::max(0.0, width), justify, lines & box_line::kAll, std::clamp(shade, 0, 255)});
}

void HtmlPageEngine::cell(const QString& text, const QString& borders) {
    // A cell past the last stop gets the default one: width 0, left aligned, unshaded. The index
    // still advances until NewLine or ClearTabs resets it.
    const TabStop t = tab_index_ < tabs_.size() ? tabs_[tab_index_] : TabStop{};
    ++tab_index_;
    // This also closes the table, so a cell that follows free text starts a new one.
    if (line_started_) flush_line();
    if (!table_open_) {
        write(QStringLiteral("<table>\n"));
        table_open_ = true;
    }
    if (!row_open_) {
        write(QStringLiteral("<tr>"));
        row_open_ = true;
    }
    QString style = QStringLiteral("width:") + mm(t.width) + u';';
    if (t.justify == TabJustify::Center) style += QStringLiteral("text-align:center;");
    else if (t.justify == TabJustify::Right) style += QStringLiteral("text-align:right;");
    style += borders;
    if (t.shade > 0) {
        // Shade counts darkness: 55 gives the light grey rgb(200,200,200), 255 gives black.
        const int g = 255 - t.shade;
        style += QStringLiteral("background:rgb(%1,%1,%1);").arg(g);
    }
    write(QStringLiteral("<td style=\"") + style + QStringLiteral("\">") + styled(text) + QStringLiteral("</td>"));
}

void HtmlPageEngine::PrintTab(const QString& text) {
    // Read before cell moves tab_index_ on to the next stop.
    const int lines = tab_index_ < tabs_.size() ? tabs_[tab_index_].lines : 0;
    cell(text, side_css("left", lines & box_line::kLeft ? kThinSide : kNoSide) +
                   side_css("right", lines & box_line::kRight ? kThinSide : kNoSide) +
                   side_css("top", lines & box_line::kTop ? kThinSide : kNoSide) +
                   side_css("bottom", lines & box_line::kBottom ? kThinSide : kNoSide));
}

// The four widths replace the stop's line mask; cell width, alignment and shade still come from
// the stop.
void HtmlPageEngine::Tab(const QString& text, double left, double right, double top, double bottom) {
    cell(text, side_css("left", left) + side_css("right", right) + side_css("top", top) + side_css("bottom", bottom));
}

QStringList HtmlPageEngine::WrapMemo(const QString& text, double, double) const {
    QString t = text;
    // The pair is replaced first; otherwise one "\r\n" would become two line breaks. Neither bound
    // is used, so lines are split only at breaks in the text.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return t.split(u'\n');
}

}  // namespace zeter
