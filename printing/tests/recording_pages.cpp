/*
 * Stands in for a printed page by keeping positions instead of pixels: a draw call notes where it
 * fell, together with the page current at that moment. The engine holds a reference to its
 * RecordingPages and reports each mapped point back through note(), while new_page() advances the
 * number that note() stores. The device presents itself as a borderless A4 portrait sheet, so
 * drawing code can ask it for sizes as it would a real page.
 */
#include "printing/tests/recording_pages.h"

#include "printing/pages/page_engine.h"
#include "printing/pages/painter_engine.h"

#include <QPageSize>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zeter::test {

// Claiming all features makes QPainter pass coordinates on untransformed, which is why the draw
// methods map them.
RecordingPaintEngine::RecordingPaintEngine(RecordingPages& pages)
    : QPaintEngine(QPaintEngine::AllFeatures), pages_(pages) {}

// The painter's transformation is the engine's to apply: every position is kept mapped.
void RecordingPaintEngine::drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) {
    pages_.note(painter()->transform().map(r.topLeft()));
}

void RecordingPaintEngine::drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) {
    pages_.note(painter()->transform().map(r.topLeft()));
}

void RecordingPaintEngine::drawTextItem(const QPointF& p, const QTextItem&) {
    pages_.note(painter()->transform().map(p));
}

void RecordingPaintEngine::drawPath(const QPainterPath& path) {
    // One position stands for the whole path. The corner is taken before mapping, so under a
    // rotation it need not be the top left on the page.
    pages_.note(painter()->transform().map(path.boundingRect().topLeft()));
}

void RecordingPaintEngine::drawPolygon(const QPointF* points, int count, PolygonDrawMode) {
    for (int i = 0; i < count; ++i) pages_.note(painter()->transform().map(points[i]));
}

void RecordingPaintEngine::drawLines(const QLineF* lines, int count) {
    for (int i = 0; i < count; ++i) {
        pages_.note(painter()->transform().map(lines[i].p1()));
        pages_.note(painter()->transform().map(lines[i].p2()));
    }
}

void RecordingPaintEngine::drawRects(const QRectF* rects, int count) {
    for (int i = 0; i < count; ++i) pages_.note(painter()->transform().map(rects[i].topLeft()));
}

void RecordingPaintEngine::drawEllipse(const QRectF& r) { pages_.note(painter()->transform().map(r.topLeft())); }

RecordingPages::RecordingPages()
    : layout_(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()), engine_(*this) {}

RecordingPages::~RecordingPages() = default;

void RecordingPages::note(const QPointF& at) { drawn_.push_back({page_, at}); }

bool RecordingPages::new_page() {
    ++page_;
    return true;
}

int RecordingPages::metric(PaintDeviceMetric metric) const {
    const QRectF mm = layout_.fullRect(QPageLayout::Millimeter);
    // Millimetres to whole dots, rounded to the nearest: the 210 mm width is about 8.27 inches,
    // times the device's dpi.
    const auto dots = [](double length_mm) {
        return static_cast<int>(std::lround(length_mm / kMmPerInch * kPageDeviceDpi));
    };
    switch (metric) {
    case PdmWidth: return dots(mm.width());
    case PdmHeight: return dots(mm.height());
    case PdmWidthMM: return static_cast<int>(std::lround(mm.width()));
    case PdmHeightMM: return static_cast<int>(std::lround(mm.height()));
    case PdmNumColors: return 1 << 24;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return kPageDeviceDpi;
    default: return QPaintDevice::metric(metric);
    }
}

}  // namespace zeter::test
