/*
 * Keeps drawing and decoding within a limit of pixels. For PDF pages, page_pixels() gives the cost
 * of a resolution and page_dpi_within() lowers the resolution until the cost fits. For images,
 * read_image_within() checks the raw PNG structure first, then the size Qt reports, and only then
 * decodes. PixelBudget makes threads wait while their pages together would exceed the total.
 */
#include "scanning/pages/page_budget.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zeter::scanning {

namespace {

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

quint32 big_endian(const QByteArray& data, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData() + at);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

QString too_large_text(qint64 width, qint64 height) {
    return QStringLiteral("Slika %1 x %2 točk je prevelika za prikaz.").arg(width).arg(height);
}

}  // namespace

// Each side is rounded up to whole pixels. The negated comparisons also turn NaN into 0, and a
// product too large for qint64 is capped instead of overflowing.
qint64 page_pixels(const QSizeF& points, double dpi) {
    const double w = std::ceil(points.width() * dpi / 72.0);
    const double h = std::ceil(points.height() * dpi / 72.0);
    if (!(w > 0) || !(h > 0)) return 0;
    const double n = w * h;
    return n >= 9.0e18 ? std::numeric_limits<qint64>::max() : qint64(n);
}

// For 720 x 720 points at 100 dpi and a limit of 250,000, the page would take 1,000,000 pixels;
// the root of 1/4 times 0.999 gives 49.95 dpi, whose sides of 499.5 round up to 500 and just fit.
double page_dpi_within(const QSizeF& points, double dpi, qint64 max_pixels) {
    if (!(points.width() > 0) || !(points.height() > 0) || !(dpi > 0)) return 0;
    if (page_pixels(points, dpi) <= max_pixels) return dpi;
    // Pixels grow with the square of the resolution; a little below the exact root leaves
    // room for the rounding up of each side.
    double fit = dpi * std::sqrt(double(max_pixels) / double(page_pixels(points, dpi))) * 0.999;
    while (fit > 0 && page_pixels(points, fit) > max_pixels) fit *= 0.99;
    return fit;
}

QString png_refusal(const QByteArray& data, qint64 max_pixels) {
    if (!data.startsWith(QByteArray(kPngSignature, 8))) return {};  // not a PNG: the decoder says so
    const QString broken = QStringLiteral("Slika PNG je poškodovana: del slike je daljši od datoteke.");
    for (qsizetype at = 8; at < data.size();) {
        if (data.size() - at < 12) return broken;
        const quint32 length = big_endian(data, at);
        const QByteArray type = data.mid(at + 4, 4);
        // A chunk is 12 bytes (length, type, checksum) plus its data; the check above keeps this
        // subtraction from going negative. An IHDR at 8 with length 13 leads to the next chunk at
        // 33.
        if (length > 0x7fffffffU || qint64(length) > data.size() - at - 12) return broken;
        if (type == "IHDR") {
            if (length < 8) return QStringLiteral("Slika PNG je poškodovana: glava slike je nepopolna.");
            const qint64 width = big_endian(data, at + 8);
            const qint64 height = big_endian(data, at + 12);
            // Dividing avoids the product, which could overflow qint64 with two 32-bit sides.
            if (width != 0 && height > max_pixels / width) return too_large_text(width, height);
        }
        if (type == "IEND") return {};
        at += 12 + qsizetype(length);
    }
    return broken;
}

QImage read_image_within(const QByteArray& data, const char* format, QString* reason, qint64 max_pixels) {
    auto refuse = [reason](const QString& why) {
        if (reason) *reason = why;
        return QImage();
    };
    if (const QString why = png_refusal(data, max_pixels); !why.isEmpty()) return refuse(why);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    // The limit is in megabytes at four bytes a pixel: 25,000,000 pixels give 95. It is at least 1
    // because Qt reads 0 as no limit, and it applies to every QImageReader in the process.
    reader.setAllocationLimit(int(std::max<qint64>(1, max_pixels * 4 >> 20)));
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > max_pixels)
        return refuse(too_large_text(size.width(), size.height()));
    QImage image = reader.read();
    return image;  // null when the decoder could not read it
}

void PixelBudget::take(qint64 pixels) {
    std::unique_lock lock(mutex_);
    // Without the test for 0, a page larger than the total would wait forever.
    freed_.wait(lock, [&] { return used_ == 0 || used_ + pixels <= total_; });
    used_ += pixels;
}

void PixelBudget::give(qint64 pixels) {
    {
        std::lock_guard lock(mutex_);
        used_ -= pixels;
    }
    // All waiters are woken, since they wait for different amounts and a single one might still
    // not fit.
    freed_.notify_all();
}

}  // namespace zeter::scanning
