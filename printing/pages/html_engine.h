/*
 * Declares a page engine that keeps the layout state of a printed page, such as position, font,
 * margins and tab stops, while its output is a flowing HTML document. The setters change just this
 * state, which later printing and measuring calls read. Positions are millimetres kept for callers
 * that ask for them; they are not written to the output. A caller assigns on_new_page if it needs
 * it, then calls Begin, prints, and finishes with End.
 */
#pragma once
// The page engine of the HTML target: cells of a row become the cells of a table row,
// the raw "</table>" and "<table>" of the row ends part the rows, text lines become
// lines of preformatted text. Every text is escaped. Shapes, pictures and bar codes are
// not part of the HTML output.

#include "printing/pages/page_engine.h"

#include <QFont>

#include <functional>
#include <vector>

class QIODevice;

namespace zeter {

// & < > " as HTML entities.
QString html_escaped(const QString& text);

class HtmlPageEngine : public PageEngine {
public:
    HtmlPageEngine(QIODevice& out, const QString& title);
    void Begin();
    void End();
    // Called with the page number by Begin and NewPage when set; assign it before Begin to be told
    // of page 1.
    std::function<void(int)> on_new_page;

    // Width and height are A4 portrait in millimetres; SetOrientation does not swap them.
    double PageWidth() const override { return 210; }
    double PageHeight() const override { return 297; }
    double X() const override { return x_; }
    double Y() const override { return y_; }
    void SetX(double x) override { x_ = x; }
    void SetY(double y) override { y_ = y; }
    // The cursor does not move: the left margin takes effect at the next NewLine or NewPage, the
    // top one at the next NewPage.
    void SetMargins(double left, double top) override { left_ = left, top_ = top; }
    double LeftMargin() const override { return left_; }
    double TopMargin() const override { return top_; }
    void NewLine() override;
    void NewPage() override;
    void NewPara() override;
    void PrintData(const QString& raw) override;
    bool IsHtml() const override { return true; }
    // A constant, whatever y_ has reached: the engine itself starts a page only when NewPage is
    // called.
    int LinesLeft() const override { return 1000; }
    int PagesMade() const override { return pages_; }

    double LineHeight() const override { return line_height_; }
    double LinesPerInch() const override { return lpi_; }
    // Zero or less falls back to 6, which keeps AdjustLine from dividing by zero. The line height
    // stays as it was until AdjustLine is called.
    void SetLinesPerInch(double lpi) override { lpi_ = lpi > 0 ? lpi : 6; }
    LineHeightMethod LineHeightMethodUsed() const override { return method_; }
    void SetLineHeightMethod(LineHeightMethod method) override { method_ = method; }
    void AdjustLine() override;

    QString FontName() const override { return font_.family(); }
    // Font name and size serve measuring and line height but are not written to the HTML; styled
    // puts out just bold, italic, underline and strikeout.
    void SetFontName(const QString& name) override { font_.setFamily(name); }
    double FontSize() const override { return font_.pointSizeF(); }
    void SetFontSize(double points) override;
    int FontCharset() const override { return charset_; }
    void SetFontCharset(int charset) override { charset_ = charset; }
    bool FontFixedPitch() const override { return font_.fixedPitch(); }
    void SetFontFixedPitch(bool fixed) override { font_.setFixedPitch(fixed); }
    bool Bold() const override { return font_.bold(); }
    void SetBold(bool on) override { font_.setBold(on); }
    bool Italic() const override { return font_.italic(); }
    void SetItalic(bool on) override { font_.setItalic(on); }
    bool Underline() const override { return font_.underline(); }
    void SetUnderline(bool on) override { font_.setUnderline(on); }
    bool Strikeout() const override { return font_.strikeOut(); }
    void SetStrikeout(bool on) override { font_.setStrikeOut(on); }
    double TextWidth(const QString& text) const override;

    void Print(const QString& text) override;
    void PrintLeft(const QString& text, double x) override;
    void PrintRight(const QString& text, double x) override;
    void PrintCenter(const QString& text, double x) override;

    void ClearTabs() override;
    void SetTab(double pos, TabJustify justify, double width, double margin, int lines, int shade) override;
    void PrintTab(const QString& text) override;
    void Tab(const QString& text, double left, double right, double top, double bottom) override;

    void SetPen(const QColor&, Qt::PenStyle, double) override {}
    void SetBrush(const QColor&, Qt::BrushStyle) override {}
    // The drawing calls leave x_ and y_ alone, so text printed after them is not displaced.
    void MoveTo(double, double) override {}
    void LineTo(double, double) override {}
    void Rectangle(double, double, double, double) override {}
    void Ellipse(double, double, double, double) override {}
    void PrintBitmapRect(double, double, double, double, const QImage&) override {}

    QPageLayout::Orientation Orientation() const override { return orientation_; }
    void SetOrientation(QPageLayout::Orientation orientation) override { orientation_ = orientation; }

    QStringList WrapMemo(const QString& text, double x1, double x2) const override;
    double BarCodeWidth(const BarCodeRequest&) const override { return 0; }
    void PrintBarCode(const BarCodeRequest&) override {}

private:
    struct TabStop {
        // These defaults also describe a cell printed beyond the last stop.
        double width = 0;
        TabJustify justify = TabJustify::Left;
        int lines = 0, shade = 0;
    };
    void write(const QString& text);
    QString styled(const QString& text) const;
    void cell(const QString& text, const QString& borders);
    void flush_line();

    QIODevice& out_;
    QString title_;
    double x_ = 0, y_ = 0, left_ = 0, top_ = 0;
    int pages_ = 0;
    // The height is 5 mm until the first AdjustLine.
    double line_height_ = 5, lpi_ = 6;
    LineHeightMethod method_ = LineHeightMethod::Font;
    QFont font_;
    int charset_ = 1;
    std::vector<TabStop> tabs_;
    // Index of the stop the next cell takes; it may run past the end of tabs_.
    std::size_t tab_index_ = 0;
    // Already escaped and tagged by styled, so flush_line writes it unchanged.
    QString line_;
    // Kept apart from line_ because a started line may be empty: NewPara relies on that to write
    // an empty div.
    bool line_started_ = false;
    bool last_line_written_ = false;
    // An open row implies an open table, so closing code ends the row first.
    bool row_open_ = false;
    bool table_open_ = false;
    QPageLayout::Orientation orientation_ = QPageLayout::Portrait;
};

}  // namespace zeter
