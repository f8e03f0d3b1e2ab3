#pragma once
// TMerkoFrxReport: the line-printer drawing operations (position, lines, fonts, tabs,
// cells, frames, memos, lines, shapes, pictures, bar codes) turned into objects on pages
// of the layer in frx_page.h. Positions are millimetres from the paper's corner and
// Ypos is the top of the current line; objects are put in screen units (3.77953 to a
// millimetre) and text widths are measured in screen pixels. It is also a page engine,
// so that the report page interpreter draws the same report text on it.

#include "printing/pages/frx_page.h"
#include "printing/pages/page_engine.h"

#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>

#include <optional>
#include <vector>



namespace zeter {

enum class TLineHeightMethodFrx { lhmLinesPerInchFrx, lhmFontFrx, lhmUserFrx };

struct TFrxTab {
    double Pos = 0, Width = 0;  // mm
    double Margin = 2;          // inner horizontal gap, screen units
    int HAlain = frx_align::kLeft;
    int BoxLine = 0;  // bits: 1 left, 2 right, 4 top, 8 bottom
    int Shade = 0;    // 0-255
};
using TFrxTabs = std::vector<TFrxTab>;

class TMerkoFrxReport : public PageEngine {
public:
    TMerkoFrxReport();

    TMerkoFrxReport* AsFrx() override { return this; }
    const std::vector<FrxPage>& pages() const { return pages_; }
    const FrxPage* ReportPage() const { return pages_.empty() ? nullptr : &pages_.back(); }

    // ---- the class's own operations ----
    double RobLevo = 0, RobDesno = 0, RobZgoraj = 0, RobSpodaj = 0;
    double Xpos = 0, Ypos = 0;
    double PenXpos = 0, PenYpos = 0;
    TLineHeightMethodFrx LineHeightMethod = TLineHeightMethodFrx::lhmFontFrx;
    int LinesPerInchValue = 6;
    double LineHeightValue = 25.4 / 6;
    TFrxTabs Tabs;
    std::size_t CurrTabIdx = 0;
    QColor PenColor = Qt::black;
    Qt::PenStyle PenStyle = Qt::SolidLine;
    int PenWidth = 1;

    void SetFontNameSize(const QString& name, double size);
    // Extent in screen pixels of the report font; an empty text is 1 wide and 17 high,
    // and a measured 0 gives the same.
    int TextWidthPix(const QString& text) const;
    int TextHeightPix(const QString& text) const;
    double TextHeight(const QString& text) const;  // mm
    void SetPen(const QColor& colour, Qt::PenStyle style, int width);
    void PrintText(const QString& text);
    void SetTab(double pos, int halign, double width, double margin, int box_lines, int shade);
    void PrintFrame(const QString& text, double left_width, int shade, double bottom_width, double top_width,
                    double right_width);
    // Both answer the memo's line count.
    int PrintMemoTxt(const QString& text, double x, double y, double width, double height);
    // text: RTF when it begins "{\rtf", else the name of an RTF file.
    int PrintMemoRtf(const QString& text, double x, double y, double width, double height);
    void PrintLine(double x1, double y1, double x2, double y2);
    void PrintShape(bool ellipse, const QColor& brush_colour, Qt::BrushStyle brush_style, double x1, double y1,
                    double x2, double y2);
    void PrintBarCode(BarcodeKind kind, const QString& text, double x1, double y1, double x2, double y2,
                      bool readable_text, double wide_ratio, int rotation);
    // The same cell as PrintTab with explicit values (the worker behind the text calls).
    void PrintCell(const QString& text, int halign, double x, double y, double width, double margin, int box_lines,
                   int shade);

    // ---- the page engine ----
    double PageWidth() const override;
    double PageHeight() const override;
    double X() const override { return Xpos; }
    double Y() const override { return Ypos; }
    void SetX(double x) override { Xpos = x; }
    void SetY(double y) override { Ypos = y; }
    void SetMargins(double left, double top) override { RobLevo = left, RobZgoraj = top; }
    double LeftMargin() const override { return RobLevo; }
    double TopMargin() const override { return RobZgoraj; }
    void NewLine() override;
    void NewPage() override;
    int LinesLeft() const override;
    int PagesMade() const override { return static_cast<int>(pages_.size()); }

    double LineHeight() const override { return LineHeightValue; }
    double LinesPerInch() const override { return LinesPerInchValue; }
    void SetLinesPerInch(double lpi) override;
    zeter::LineHeightMethod LineHeightMethodUsed() const override;
    void SetLineHeightMethod(zeter::LineHeightMethod method) override;
    void AdjustLine() override;

    QString FontName() const override { return FFontName; }
    void SetFontName(const QString& name) override;
    double FontSize() const override { return FFontSize; }
    void SetFontSize(double points) override;
    int FontCharset() const override { return FFontCharset; }
    void SetFontCharset(int charset) override;
    bool FontFixedPitch() const override { return FFontPitch; }
    void SetFontFixedPitch(bool fixed) override;
    bool Bold() const override { return FBold; }
    void SetBold(bool on) override;
    bool Italic() const override { return FItalic; }
    void SetItalic(bool on) override;
    bool Underline() const override { return FUnderLine; }
    void SetUnderline(bool on) override;
    bool Strikeout() const override { return FStrikeOut; }
    void SetStrikeout(bool on) override;
    double TextWidth(const QString& text) const override;  // mm

    void Print(const QString& text) override { PrintText(text); }
    void PrintLeft(const QString& text, double x) override;
    void PrintRight(const QString& text, double x) override;
    void PrintCenter(const QString& text, double x) override;

    void ClearTabs() override { Tabs.clear(); }
    void SetTab(double pos, TabJustify justify, double width, double margin, int lines, int shade) override;
    void PrintTab(const QString& text) override;
    void Tab(const QString& text, double left, double right, double top, double bottom) override;

    void SetPen(const QColor& colour, Qt::PenStyle style, double width) override;
    void SetBrush(const QColor& colour, Qt::BrushStyle style) override;
    void MoveTo(double x, double y) override;
    void LineTo(double x, double y) override;
    void Rectangle(double x1, double y1, double x2, double y2) override;
    void Ellipse(double x1, double y1, double x2, double y2) override;

    void PrintBitmapRect(double x1, double y1, double x2, double y2, const QImage& picture) override;

    QPageLayout::Orientation Orientation() const override { return FOrientation; }
    // Stores the orientation and turns the current page.
    void SetOrientation(QPageLayout::Orientation orientation) override;

    QStringList WrapMemo(const QString& text, double x1, double x2) const override;
    // The cell's rectangle from x to x + cell_width and from top to top + bar_height.
    void PrintBarCode(const BarCodeRequest& request) override;

private:
    void font_changed();
    const QFontMetrics& metrics() const;
    FrxPage* page() { return pages_.empty() ? nullptr : &pages_.back(); }
    FrxFrameLine pen_line(double width) const;
    void put(FrxObject object);
    void memo_page_test(int memo_lines);

    QString FFontName = QStringLiteral("Arial");
    double FFontSize = 10;
    bool FFontPitch = false;
    int FFontCharset = 1;
    bool FBold = false, FItalic = false, FUnderLine = false, FStrikeOut = false;
    QPageLayout::Orientation FOrientation = QPageLayout::Portrait;
    QFont font_;  // the report font: the size rounded to whole points
    mutable std::optional<QFontMetrics> metrics_;
    QColor brush_colour_ = Qt::white;
    Qt::BrushStyle brush_style_ = Qt::SolidPattern;
    std::vector<FrxPage> pages_;
};

// Whole points of a font size, halves to the even number.
double frx_font_points(double size);

}  // namespace zeter
