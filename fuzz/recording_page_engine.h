/*
 * Holds layout state (cursor, pen, margins, font, tab stops) in plain fields, so that the position
 * and font setters shown here change later output and record nothing themselves. What is drawn
 * ends up as Drawn entries in one vector, read afterwards through drawn(). Text width and wrapping
 * depend on the font, whose metrics are cached and must be dropped whenever the font changes.
 * Calls therefore matter in order: font, margins, tabs and position have to be set before the
 * print call that is meant to use them.
 */
#pragma once
// A page engine that lays out as the PDF engine does (font metrics at the PDF's
// resolution, memo lines wrapped alike) and keeps what would be drawn as a list of
// operations instead of painting it: the report interpreter runs whole, without the PDF
// writer's end of a document, which costs more than the interpretation itself.

#include "printing/pages/page_engine.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>

#include <optional>
#include <vector>

namespace zeter::fuzz {

class RecordingPageEngine : public PageEngine {
public:
    struct Drawn {
        enum Kind { Text, Box, Line, Shape, Picture, BarCode } kind;
        int page;
        double x, y;
        QString text;
    };

    RecordingPageEngine();

    // What was drawn, in order, each with its page and position (mm).
    const std::vector<Drawn>& drawn() const { return drawn_; }

    double PageWidth() const override;
    double PageHeight() const override;
    double X() const override { return x_; }
    double Y() const override { return y_; }
    void SetX(double x) override { x_ = x; }
    void SetY(double y) override { y_ = y; }
    // Stores the margins only; the cursor stays where it was until something moves it.
    void SetMargins(double left, double top) override { left_ = left, top_ = top; }
    double LeftMargin() const override { return left_; }
    double TopMargin() const override { return top_; }
    void NewLine() override;
    void NewPage() override;
    int LinesLeft() const override;
    // Counts from 1, since pages_ starts there: an engine that has just been made already has its
    // first page.
    int PagesMade() const override { return pages_; }

    double LineHeight() const override { return line_height_; }
    double LinesPerInch() const override { return lpi_; }
    // Zero, a negative number or NaN fails the test and gives 6, so lpi_ stays above zero and can
    // be divided by: 8 stays 8, while 0 becomes 6.
    void SetLinesPerInch(double lpi) override { lpi_ = lpi > 0 ? lpi : 6; }
    LineHeightMethod LineHeightMethodUsed() const override { return method_; }
    void SetLineHeightMethod(LineHeightMethod method) override { method_ = method; }
    void AdjustLine() override;

    QString FontName() const override { return font_.family(); }
    void SetFontName(const QString& name) override;
    double FontSize() const override { return font_.pointSizeF(); }
    void SetFontSize(double points) override;
    int FontCharset() const override { return charset_; }
    // Kept only to be handed back: font_ is untouched, so the cached metrics stay valid and need
    // no reset.
    void SetFontCharset(int charset) override { charset_ = charset; }
    bool FontFixedPitch() const override { return font_.fixedPitch(); }
    void SetFontFixedPitch(bool fixed) override;
    bool Bold() const override { return font_.bold(); }
    void SetBold(bool on) override;
    bool Italic() const override { return font_.italic(); }
    void SetItalic(bool on) override;
    bool Underline() const override { return font_.underline(); }
    void SetUnderline(bool on) override;
    bool Strikeout() const override { return font_.strikeOut(); }
    void SetStrikeout(bool on) override;
    double TextWidth(const QString& text) const override;

    void Print(const QString& text) override;
    void PrintLeft(const QString& text, double x) override;
    void PrintRight(const QString& text, double x) override;
    void PrintCenter(const QString& text, double x) override;

    void ClearTabs() override;
    void SetTab(double pos, TabJustify justify, double width, double margin, int lines, int shade) override;
    void PrintTab(const QString& text) override;
    void Tab(const QString& text, double left, double right, double top, double bottom) override;

    // Colours, styles and widths have no field in Drawn, so pen and brush changes are dropped.
    void SetPen(const QColor&, Qt::PenStyle, double) override {}
    void SetBrush(const QColor&, Qt::BrushStyle) override {}
    // The pen has its own position, apart from x_ and y_, so moving it leaves the text cursor
    // alone and records nothing.
    void MoveTo(double x, double y) override { pen_x_ = x, pen_y_ = y; }
    void LineTo(double x, double y) override;
    void Rectangle(double x1, double y1, double x2, double y2) override;
    void Ellipse(double x1, double y1, double x2, double y2) override;

    void PrintBitmapRect(double x1, double y1, double x2, double y2, const QImage& picture) override;

    QPageLayout::Orientation Orientation() const override { return orientation_; }
    void SetOrientation(QPageLayout::Orientation orientation) override { orientation_ = orientation; }

    QStringList WrapMemo(const QString& text, double x1, double x2) const override;
    void PrintBarCode(const BarCodeRequest& request) override;

private:
    // One stop as SetTab receives it; there is no field here for its line count or shade.
    struct TabStop {
        double pos = 0, width = 0, margin = 0;
        TabJustify justify = TabJustify::Left;
    };
    const QFontMetricsF& metrics() const;
    // Has to follow each change to font_, or the cached metrics would go on measuring the previous
    // font.
    void font_changed() { metrics_.reset(); }
    void note(Drawn::Kind kind, double x, double y, const QString& text = {});
    void print_in_tab(const QString& text);

    QImage device_;  // only its resolution: the metrics' device
    // Has no default value, so the constructor must set it; device_ is declared first and is
    // therefore already built at that point.
    double dots_per_mm_;
    double x_ = 0, y_ = 0, left_ = 0, top_ = 0, pen_x_ = 0, pen_y_ = 0;
    int pages_ = 1;
    double line_height_ = 5, lpi_ = 6;
    LineHeightMethod method_ = LineHeightMethod::Font;
    QPageLayout::Orientation orientation_ = QPageLayout::Portrait;
    QPageLayout::Orientation page_orientation_ = QPageLayout::Portrait;
    QFont font_;
    int charset_ = 1;
    // Mutable so that const measuring calls can fill it on demand; empty means the metrics must be
    // built again from font_.
    mutable std::optional<QFontMetricsF> metrics_;
    std::vector<TabStop> tabs_;
    std::size_t tab_index_ = 0;
    std::vector<Drawn> drawn_;
};

}  // namespace zeter::fuzz
