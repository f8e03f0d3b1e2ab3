#pragma once
// The page engine on QPainter: the same drawing on a QPdfWriter, a QPrinter and the
// preview's printer (or any PageSurface). Positions are converted to device units at each
// call; the device's page margins are set to 0 so that the origin is the paper's corner.

#include "printing/pages/page_engine.h"
#include "printing/pages/page_surface.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPagedPaintDevice;

namespace zeter {

// The resolution of every PDF the printouts write: the one of the preview's printer
// (QPrinter::HighResolution), so that text measures alike and a PDF lays out as its
// preview (fonts' advances are rounded at the device's pixels).
inline constexpr int kPageDeviceDpi = 1200;

class PainterPageEngine : public PageEngine {
public:
    explicit PainterPageEngine(QPagedPaintDevice& device);
    // Draws on the surface, which outlives the engine.
    explicit PainterPageEngine(PageSurface& surface);
    ~PainterPageEngine() override;
    PainterPageEngine(const PainterPageEngine&) = delete;
    PainterPageEngine& operator=(const PainterPageEngine&) = delete;

    // Starts painting the first page; false when the device cannot be painted on.
    bool Begin();
    // Ends painting (the file is written); false when the device reported a failure.
    bool End();
    // Called at the start of every page, the first included, with the page number.
    std::function<void(int)> on_new_page;
    // Pages outside the selection are laid out but not drawn (null = every page).
    std::function<bool(int)> page_selected;
    QPainter& painter() { return painter_; }
    double dots_per_mm() const { return dots_per_mm_; }
    // The current page is drawn (it is in the selection).
    bool page_drawn() const { return visible_; }

    double PageWidth() const override { return page_w_; }
    double PageHeight() const override { return page_h_; }
    double X() const override { return x_; }
    double Y() const override { return y_; }
    void SetX(double x) override { x_ = x; }
    void SetY(double y) override { y_ = y; }
    void SetMargins(double left, double top) override { left_ = left, top_ = top; }
    double LeftMargin() const override { return left_; }
    double TopMargin() const override { return top_; }
    void NewLine() override;
    void NewPage() override;
    int LinesLeft() const override;
    int PagesMade() const override { return pages_; }

    double LineHeight() const override { return line_height_; }
    double LinesPerInch() const override { return lpi_; }
    void SetLinesPerInch(double lpi) override;
    LineHeightMethod LineHeightMethodUsed() const override { return method_; }
    void SetLineHeightMethod(LineHeightMethod method) override { method_ = method; }
    void AdjustLine() override;

    QString FontName() const override { return font_.family(); }
    void SetFontName(const QString& name) override;
    double FontSize() const override { return font_.pointSizeF(); }
    void SetFontSize(double points) override;
    int FontCharset() const override { return charset_; }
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
    bool TextWiderThan(const QString& text, double width) const override;

    void Print(const QString& text) override;
    void PrintLeft(const QString& text, double x) override;
    void PrintRight(const QString& text, double x) override;
    void PrintCenter(const QString& text, double x) override;

    void ClearTabs() override;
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

    QPageLayout::Orientation Orientation() const override { return orientation_; }
    void SetOrientation(QPageLayout::Orientation orientation) override;

    QStringList WrapMemo(const QString& text, double x1, double x2) const override;
    void PrintBarCode(const BarCodeRequest& request) override;

private:
    struct TabStop {
        double pos = 0, width = 0, margin = 0;
        TabJustify justify = TabJustify::Left;
        int lines = 0, shade = 0;
    };
    // The surface given, or the one owned (null surface).
    PainterPageEngine(std::unique_ptr<PageSurface> own, PageSurface* surface);
    const QFontMetricsF& metrics() const;
    void font_changed();
    void read_page_size();
    void start_page();
    double px(double mm) const { return mm * dots_per_mm_; }
    QPointF point(double x, double y) const { return {px(x), px(y)}; }
    void draw_text(double x, const QString& text);
    double line_top() const;
    // One side of a tab box: width kNoSide draws nothing.
    void side(double width, double x1, double y1, double x2, double y2);
    void print_in_tab(const TabStop& t, const QString& text);

    std::unique_ptr<PageSurface> own_surface_;  // a paged device's, when given one
    PageSurface& surface_;
    QPainter painter_;
    double dots_per_mm_ = 1;
    double page_w_ = 210, page_h_ = 297;
    double x_ = 0, y_ = 0, left_ = 0, top_ = 0;
    int pages_ = 0;
    bool visible_ = true;  // the current page is drawn
    int device_pages_ = 0;
    double line_height_ = 5;
    double lpi_ = 6;
    LineHeightMethod method_ = LineHeightMethod::Font;
    QFont font_;
    int charset_ = 1;
    mutable std::optional<QFontMetricsF> metrics_;
    // Advances (device units) of the characters below kAdvanceTableSize in the current
    // font, measured when first needed; negative: not yet.
    static constexpr int kAdvanceTableSize = 0x250;
    mutable std::vector<double> advances_;
    bool font_dirty_ = true;
    std::vector<TabStop> tabs_;
    std::size_t tab_index_ = 0;
    QPen pen_;
    QBrush brush_;
    double pen_x_ = 0, pen_y_ = 0;
    QPageLayout::Orientation orientation_ = QPageLayout::Portrait;
};

}  // namespace zeter
