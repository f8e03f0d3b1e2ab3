#include "scanning/ocr_io/gray_image.h"

#include <QColorSpace>

#include <algorithm>
#include <array>

namespace zeter::scanning {

QImage gray_image(const QImage& image) {
    // Only opaque RGB without a colour space of its own: every other kind goes Qt's way.
    if (image.format() != QImage::Format_RGB32 || image.colorSpace().isValid() || image.isNull())
        return image.convertToFormat(QImage::Format_Grayscale8);
    // What Qt makes of each gray level, from Qt itself.
    QImage levels(256, 1, QImage::Format_RGB32);
    auto* level = reinterpret_cast<QRgb*>(levels.scanLine(0));
    for (int v = 0; v < 256; ++v) level[v] = qRgb(v, v, v);
    const QImage gray_levels = levels.convertToFormat(QImage::Format_Grayscale8);
    std::array<uchar, 256> lut{};
    for (int v = 0; v < 256; ++v) lut[std::size_t(v)] = gray_levels.constScanLine(0)[v];

    const int w = image.width(), h = image.height();
    QImage out(w, h, QImage::Format_Grayscale8);
    if (out.isNull()) return image.convertToFormat(QImage::Format_Grayscale8);
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    out.setDevicePixelRatio(image.devicePixelRatio());
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* dst = out.scanLine(y);
        int x = 0;
        for (; x < w; ++x) {
            const QRgb p = src[x];
            const uint b = p & 0xff;
            if (((p >> 16) & 0xff) != b || ((p >> 8) & 0xff) != b) break;
            dst[x] = lut[b];
        }
        if (x < w) {
            // A line with a colour in it: Qt converts the whole line.
            const QImage line = image.copy(0, y, w, 1).convertToFormat(QImage::Format_Grayscale8);
            std::copy_n(line.constScanLine(0), w, dst);
        }
    }
    return out;
}

}  // namespace zeter::scanning
