#pragma once
// A page surface that paints nothing: the program's own PainterPageEngine lays out on it
// at the PDF's resolution (the same metrics, wrapping and drawing calls as on a
// QPdfWriter) and every drawing its paint engine receives is kept as a position on a
// page. No PDF is written: a writer's end of a document costs more than the layout.

#include "printing/pages/page_surface.h"

#include <QPaintDevice>
#include <QPaintEngine>

#include <vector>

namespace zeter::test {

class RecordingPages;

// Keeps where each drawing lands; draws nothing.
class RecordingPaintEngine final : public QPaintEngine {
public:
    explicit RecordingPaintEngine(RecordingPages& pages);
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return QPaintEngine::User; }
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override;
    void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override;
    void drawTextItem(const QPointF& p, const QTextItem&) override;
    void drawPath(const QPainterPath& path) override;
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override;
    void drawLines(const QLineF* lines, int count) override;
    void drawRects(const QRectF* rects, int count) override;
    void drawEllipse(const QRectF& r) override;

private:
    RecordingPages& pages_;
};

class RecordingPages final : public PageSurface, public QPaintDevice {
public:
    struct Drawn {
        int page;
        QPointF at;  // device units, after the painter's transformation
    };
    RecordingPages();
    ~RecordingPages() override;

    // What was drawn, in order.
    const std::vector<Drawn>& drawn() const { return drawn_; }
    int pages() const { return page_; }
    void note(const QPointF& at);

    QPaintDevice& paint_device() override { return *this; }
    QPageLayout page_layout() const override { return layout_; }
    void clear_margins() override { layout_.setMargins(QMarginsF()); }
    bool new_page() override;
    void set_orientation(QPageLayout::Orientation orientation) override { layout_.setOrientation(orientation); }

    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QPageLayout layout_;
    mutable RecordingPaintEngine engine_;
    int page_ = 1;
    std::vector<Drawn> drawn_;
};

}  // namespace zeter::test
