#pragma once
// The page engine the report page interpreter draws on. Units are millimetres from the
// paper's top left corner; Y is the baseline of the current text line. Two
// implementations: PainterPageEngine (QPdfWriter, QPrinter and the preview alike) and
// HtmlPageEngine (an HTML file, rows as tables).

#include <QColor>
#include <QImage>
#include <QPageLayout>
#include <QString>
#include <QStringList>

namespace zeter {

class TMerkoFrxReport;

enum class TabJustify { Left, Center, Right };
enum class LineHeightMethod { Font, LinesPerInch };

// Box-line bits of a tab.
namespace box_line {
constexpr int kLeft = 1;
constexpr int kRight = 2;
constexpr int kTop = 4;
constexpr int kBottom = 8;
constexpr int kAll = 15;
}  // namespace box_line

// A side width for Tab: the thin line, or no line at all.
constexpr double kThinSide = -1;
constexpr double kNoSide = 0;

// Millimetres in an inch.
constexpr double kMmPerInch = 25.4;

enum class BarCodeKind { Ean13 = 0, Code39 = 1, Code128 = 2 };

// One bar code: its left edge and top in mm, the bars' height in mm, the narrow bar width
// in mm (fitted by the engine to the cell width less 1 mm, then held within 0.1 to
// 0.5 mm), the wide-to-narrow ratio and the readable text.
struct BarCodeRequest {
    BarCodeKind kind = BarCodeKind::Code128;
    QString text;
    double x = 0, top = 0;
    double cell_width = 0;
    double bar_height = 10;
    double bar_width = 0.25;
    double wide_factor = 3;
    bool readable_text = true;
};

class PageEngine {
public:
    virtual ~PageEngine() = default;

    // ---- page and position ----
    virtual double PageWidth() const = 0;   // mm, of the current page
    virtual double PageHeight() const = 0;
    virtual double X() const = 0;
    virtual double Y() const = 0;
    virtual void SetX(double x) = 0;
    virtual void SetY(double y) = 0;
    void GotoXY(double x, double y) { SetX(x), SetY(y); }
    // Where NewLine puts X and NewPage puts X and Y.
    virtual void SetMargins(double left, double top) = 0;
    virtual double LeftMargin() const = 0;
    virtual double TopMargin() const = 0;
    // Y one line height down, X to the left margin, the tab index to the first tab.
    virtual void NewLine() = 0;
    // A new page (in the current orientation); X at the left margin, Y at the top.
    virtual void NewPage() = 0;
    // A paragraph break (HTML only) and raw text of the HTML output.
    virtual void NewPara() {}
    virtual void PrintData(const QString& raw) { (void)raw; }
    virtual bool IsHtml() const { return false; }
    // The FastReport drawing class, whose report text differs in a few points.
    virtual TMerkoFrxReport* AsFrx() { return nullptr; }
    // Whole lines that still fit between Y and the foot of the page.
    virtual int LinesLeft() const = 0;
    // Pages begun so far (1 while the first page is drawn).
    virtual int PagesMade() const = 0;

    // ---- line height ----
    virtual double LineHeight() const = 0;  // mm
    virtual double LinesPerInch() const = 0;
    virtual void SetLinesPerInch(double lpi) = 0;
    virtual LineHeightMethod LineHeightMethodUsed() const = 0;
    virtual void SetLineHeightMethod(LineHeightMethod method) = 0;
    // Recomputes the line height from the current font or lines-per-inch value.
    virtual void AdjustLine() = 0;

    // ---- font ----
    virtual QString FontName() const = 0;
    virtual void SetFontName(const QString& name) = 0;
    virtual double FontSize() const = 0;  // points
    virtual void SetFontSize(double points) = 0;
    virtual int FontCharset() const = 0;
    virtual void SetFontCharset(int charset) = 0;
    virtual bool FontFixedPitch() const = 0;
    virtual void SetFontFixedPitch(bool fixed) = 0;
    virtual bool Bold() const = 0;
    virtual void SetBold(bool on) = 0;
    virtual bool Italic() const = 0;
    virtual void SetItalic(bool on) = 0;
    virtual bool Underline() const = 0;
    virtual void SetUnderline(bool on) = 0;
    virtual bool Strikeout() const = 0;
    virtual void SetStrikeout(bool on) = 0;
    virtual double TextWidth(const QString& text) const = 0;  // mm, current font
    // TextWidth(text) > width, which an engine may answer without measuring the text.
    virtual bool TextWiderThan(const QString& text, double width) const { return TextWidth(text) > width; }

    // ---- text ----
    // At the current position; X moves behind the text.
    virtual void Print(const QString& text) = 0;
    // Left-aligned from, right-aligned to, centred on a position of the current line.
    virtual void PrintLeft(const QString& text, double x) = 0;
    virtual void PrintRight(const QString& text, double x) = 0;
    virtual void PrintCenter(const QString& text, double x) = 0;

    // ---- tabs (cells of one line) ----
    virtual void ClearTabs() = 0;
    // A tab stop at pos (mm from the paper edge): justification, width (mm), inner margin
    // (1/100 inch), box-line bits and shade (0 none to 255 black).
    virtual void SetTab(double pos, TabJustify justify, double width, double margin, int lines, int shade) = 0;
    // The text in the current tab with its box lines and shade; on to the next tab.
    virtual void PrintTab(const QString& text) = 0;
    // As PrintTab, but the box drawn with explicit side widths (kThinSide, kNoSide or a
    // pen width) and the tab's own shade.
    virtual void Tab(const QString& text, double left, double right, double top, double bottom) = 0;

    // ---- lines and shapes (mm from the paper edge) ----
    // Width: -n is n steps of the thinnest line, a positive width tenths of a millimetre
    // (0.1 mm a step, at most 10 mm); 0 the thinnest line.
    virtual void SetPen(const QColor& colour, Qt::PenStyle style, double width) = 0;
    virtual void SetBrush(const QColor& colour, Qt::BrushStyle style) = 0;
    virtual void MoveTo(double x, double y) = 0;
    virtual void LineTo(double x, double y) = 0;
    virtual void Rectangle(double x1, double y1, double x2, double y2) = 0;
    virtual void Ellipse(double x1, double y1, double x2, double y2) = 0;

    // ---- pictures ----
    virtual void PrintBitmapRect(double x1, double y1, double x2, double y2, const QImage& picture) = 0;
    // The missing side of a rectangle from the picture's proportions (mm).
    static double CalcGraphicWidth(double height, const QImage& picture);
    static double CalcGraphicHeight(double width, const QImage& picture);

    // ---- orientation (from the next page on) ----
    virtual QPageLayout::Orientation Orientation() const = 0;
    virtual void SetOrientation(QPageLayout::Orientation orientation) = 0;

    // ---- memos and bar codes ----
    // The plain memo text wrapped between x1 and x2 in the current font: one entry per
    // printed line (the interpreter prints them and breaks the pages).
    virtual QStringList WrapMemo(const QString& text, double x1, double x2) const = 0;
    // Draws the bar code; nothing when the encoder refuses the text.
    virtual void PrintBarCode(const BarCodeRequest& request) = 0;
};

}  // namespace zeter
