/*
 * Paints prepared report pages, whose objects are measured in 1/96 inch, on a paged device through
 * the page engine. draw_frx_pages sets up the sheet, starts the pages in order and hands each
 * object to draw_frx_object, which picks the painter for its kind. Objects are painted in list
 * order, so a later one covers an earlier one where they overlap. The device's dots per millimetre
 * are passed down to every painter, and bar codes go on to draw_barcode in millimetres.
 */
#include "printing/pages/frx_page.h"

#include "printing/pages/painter_engine.h"

#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zeter {

namespace {

double units_to_mm(double units) { return units / kFrxUnitsPerMm; }

QPen frame_pen(const FrxFrameLine& line, double dots_per_mm) {
    // A width of 1 at 300 dpi gives 300 / 96 = 3.125 device units; thinner results are raised to
    // one unit so the line stays visible. The flat cap keeps sides from sticking out past the
    // corners.
    return QPen(line.colour, std::max(1.0, units_to_mm(std::abs(line.width)) * dots_per_mm), line.style, Qt::FlatCap);
}

void draw_side(QPainter& painter, const FrxFrameLine& line, QPointF a, QPointF b, double dots_per_mm) {
    if (!line.visible) return;
    painter.setPen(frame_pen(line, dots_per_mm));
    painter.drawLine(a, b);
}

// Keeps negative widths and heights; callers that need a proper box normalise the result, while a
// line relies on its direction.
QRectF device_rect(const QRectF& units, double dots_per_mm) {
    const double k = dots_per_mm / kFrxUnitsPerMm;
    return {units.x() * k, units.y() * k, units.width() * k, units.height() * k};
}

// The fill goes first and the frame last, so that neither the fill nor the text covers the frame
// lines.
void draw_text_object(QPainter& painter, const FrxObject& o, double dots_per_mm) {
    const QRectF r = device_rect(o.box, dots_per_mm).normalized();
    if (o.fill.isValid()) painter.fillRect(r, o.fill);
    if (!o.text.isEmpty()) {
        const double k = dots_per_mm / kFrxUnitsPerMm;
        const QRectF inner = r.adjusted(o.gap_x * k, o.gap_y * k, -o.gap_x * k, -o.gap_y * k);
        const Qt::Alignment h = o.halign == frx_align::kRight    ? Qt::AlignRight
                                : o.halign == frx_align::kCenter ? Qt::AlignHCenter
                                                                 : Qt::AlignLeft;
        painter.save();
        // Clips to the whole box, not to the inner area: long text may run into the gaps but not
        // outside. The clip must be gone before the sides are drawn, as their pens straddle the
        // box edge and would lose half their width.
        painter.setClipRect(r);
        painter.setFont(o.font);
        painter.setPen(Qt::black);
        painter.drawText(inner, int(h | Qt::AlignTop | Qt::TextWordWrap), o.text);
        painter.restore();
    }
    draw_side(painter, o.left, r.topLeft(), r.bottomLeft(), dots_per_mm);
    draw_side(painter, o.right, r.topRight(), r.bottomRight(), dots_per_mm);
    draw_side(painter, o.top, r.topLeft(), r.topRight(), dots_per_mm);
    draw_side(painter, o.bottom, r.bottomLeft(), r.bottomRight(), dots_per_mm);
}

void draw_line_object(QPainter& painter, const FrxObject& o, double dots_per_mm) {
    const QRectF r = device_rect(o.box, dots_per_mm);
    // Only a line of zero width that is not marked diagonal takes its pen from the left side. The
    // frame line just lends its pen here; its visible flag is not read.
    const FrxFrameLine& line = o.box.width() == 0 && !o.diagonal ? o.left : o.top;
    painter.setPen(frame_pen(line, dots_per_mm));
    painter.drawLine(r.topLeft(), r.bottomRight());
}

void draw_shape_object(QPainter& painter, const FrxObject& o, double dots_per_mm) {
    const QRectF r = device_rect(o.box, dots_per_mm).normalized();
    painter.save();
    // The outline is the layer's default: black, solid, one screen unit.
    painter.setPen(QPen(Qt::black, std::max(1.0, units_to_mm(1) * dots_per_mm)));
    painter.setBrush(QBrush(o.brush_colour, o.brush_style));
    if (o.ellipse) painter.drawEllipse(r);
    else painter.drawRect(r);
    painter.restore();
}

void draw_bar_code_object(QPainter& painter, const FrxObject& o, double dots_per_mm) {
    const QRectF r = o.box.normalized();
    BarcodeRequest q;
    q.kind = o.code;
    q.text = o.text;
    q.x_mm = units_to_mm(r.x());
    q.top_mm = units_to_mm(r.y());
    q.bar_height_mm = units_to_mm(r.height());
    // A ratio of 2 gives a module of one screen unit, about 0.265 mm. A negative ratio becomes 0,
    // which draw_barcode refuses.
    q.bar_width_mm = units_to_mm(std::max(0.0, o.wide_ratio) / 2);
    // Without fitting, the painted width agrees with frx_barcode_width, and the cell width can
    // stay unset.
    q.fit_to_cell = false;
    q.readable_text = o.readable_text;
    draw_barcode(painter, q, dots_per_mm);  // a text the encoder refuses draws nothing
}

}  // namespace

double frx_barcode_width(BarcodeKind code, const QString& text, bool readable_text, double wide_ratio) {
    // Example: 113 modules at a ratio of 2 make 113 units, at 3 they make 169.5.
    return barcode_modules(code, text, readable_text) * std::max(0.0, wide_ratio) / 2;
}

void draw_frx_object(QPainter& painter, const FrxObject& o, double dots_per_mm) {
    switch (o.kind) {
    case FrxObject::Memo:
    case FrxObject::Rich: draw_text_object(painter, o, dots_per_mm); break;
    case FrxObject::Line: draw_line_object(painter, o, dots_per_mm); break;
    case FrxObject::Shape: draw_shape_object(painter, o, dots_per_mm); break;
    case FrxObject::Picture: {
        const QRectF r = device_rect(o.box, dots_per_mm).normalized();
        // The picture is stretched to the box; its own proportions are not kept.
        if (!o.picture.isNull() && r.width() > 0 && r.height() > 0) painter.drawImage(r, o.picture);
        break;
    }
    case FrxObject::BarCode: draw_bar_code_object(painter, o, dots_per_mm); break;
    }
}

bool draw_frx_pages(const std::vector<FrxPage>& pages, QPagedPaintDevice& device,
                    const std::function<void(int)>& on_new_page, const std::function<bool(int)>& page_selected) {
    if (pages.empty()) return false;
    // The size is given with the short side first because the orientation is set separately: a
    // page lying 297 x 210 becomes 210 x 297 plus Landscape.
    const auto portrait_size = [](const FrxPage& p) {
        const double w = std::min(p.width_mm, p.height_mm), h = std::max(p.width_mm, p.height_mm);
        return QPageSize(QSizeF(w, h), QPageSize::Millimeter);
    };
    device.setPageSize(portrait_size(pages.front()));
    device.setPageOrientation(pages.front().orientation);
    PainterPageEngine engine(device);
    engine.on_new_page = on_new_page;
    engine.page_selected = page_selected;
    // Both callbacks are assigned before this call so that they are in place when the first page
    // starts.
    if (!engine.Begin()) return false;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const FrxPage& page = pages[i];
        // Begin has already started the first page. For later ones the orientation comes before
        // NewPage, since it is meant for the page about to start.
        if (i > 0) {
            engine.SetOrientation(page.orientation);
            engine.NewPage();
        }
        // A page that is left out still went through NewPage, so the page numbers keep counting.
        if (!engine.page_drawn()) continue;
        for (const FrxObject& o : page.objects) draw_frx_object(engine.painter(), o, engine.dots_per_mm());
    }
    return engine.End();
}

}  // namespace zeter
