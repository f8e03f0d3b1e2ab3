/*
 * Works out in millimetres where a report picture goes and paints it there, scaled by dots_per_mm.
 * draw_picture checks the file, loads it and gets the rectangle from picture_rect before it
 * touches the painter, so a failure comes back as an error text with nothing painted.
 */
#include "printing/pages/picture_paint.h"

#include "printing/report/picture_file.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>

namespace zeter {

QRectF picture_rect(double left_mm, double top_mm, double width_mm, double height_mm, QSize picture) {
    // The negated comparisons also catch NaN, which a plain test for < 0 would let through.
    if (picture.isEmpty() || !(width_mm >= 0) || !(height_mm >= 0)) return {};
    if (width_mm == 0 && height_mm == 0) return {};
    // A 400 x 200 picture with width 0 and height 30 becomes 30 * 400 / 200 = 60 mm wide.
    if (width_mm == 0) width_mm = height_mm * picture.width() / picture.height();
    else if (height_mm == 0) height_mm = width_mm * picture.height() / picture.width();
    return QRectF(left_mm, top_mm, width_mm, height_mm);
}

PictureResult draw_picture(QPainter& painter, const QString& file_name, double left_mm, double top_mm,
                           double width_mm, double height_mm, double dots_per_mm) {
    PictureResult result;
    const QFileInfo info(file_name);
    if (file_name.isEmpty() || !info.isFile()) {
        result.error = QStringLiteral("Ne najdem slike %1").arg(file_name);
        return result;
    }
    QImage image;
    if (!load_picture_as_bitmap(image, file_name)) {
        result.error = QStringLiteral("Datoteka %1 ni slika").arg(file_name);
        return result;
    }
    const QRectF rect = picture_rect(left_mm, top_mm, width_mm, height_mm, image.size());
    if (rect.isEmpty() || !(dots_per_mm > 0)) {
        result.error = QStringLiteral("Slika %1 nima velikosti").arg(file_name);
        return result;
    }
    const QRectF device(rect.left() * dots_per_mm, rect.top() * dots_per_mm, rect.width() * dots_per_mm,
                        rect.height() * dots_per_mm);
    // Keeps the smoothing hint from staying set on the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(device, image);
    painter.restore();
    result.drawn = true;
    result.painted_mm = rect;
    return result;
}

}  // namespace zeter
