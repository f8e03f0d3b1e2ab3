#pragma once
// Pages drawn or decoded within a budget of pixels (four bytes each, as Qt and poppler
// hold them): a PDF page past it is drawn at the resolution that fits, an image past it
// is refused with its reason, and a PNG whose parts claim more bytes than the file holds
// never reaches the decoder.

#include "scanning/ocr_io/page_pixels.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <condition_variable>
#include <mutex>

namespace zeter::scanning {

// The resolution at which a page of `points` (1/72 inch) is drawn: dpi, or the highest
// below it at which the page keeps within max_pixels; 0 for a page without a size.
double page_dpi_within(const QSizeF& points, double dpi, qint64 max_pixels = kMaxPagePixels);
// The pixels of a page of `points` drawn at dpi.
qint64 page_pixels(const QSizeF& points, double dpi);

// Why the PNG may not be decoded (a part longer than the file, a size past the budget);
// empty when it may.
QString png_refusal(const QByteArray& data, qint64 max_pixels = kMaxPagePixels);
// The image decoded by Qt (format as QImageReader takes it, nullptr to guess) within the
// budget; a null image with the reason otherwise.
QImage read_image_within(const QByteArray& data, const char* format, QString* reason,
                         qint64 max_pixels = kMaxPagePixels);

// Pixels that threads drawing at the same time share: take() waits until the pixels are
// free (a page larger than the whole budget waits until it is the only one).
class PixelBudget {
public:
    explicit PixelBudget(qint64 pixels) : total_(pixels) {}
    void take(qint64 pixels);
    void give(qint64 pixels);

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    qint64 total_;
    qint64 used_ = 0;
};

// Pixels of a budget held for one scope.
class PixelLease {
public:
    PixelLease(PixelBudget& budget, qint64 pixels) : budget_(budget), pixels_(pixels) { budget_.take(pixels_); }
    ~PixelLease() { budget_.give(pixels_); }
    PixelLease(const PixelLease&) = delete;
    PixelLease& operator=(const PixelLease&) = delete;

private:
    PixelBudget& budget_;
    qint64 pixels_;
};

}  // namespace zeter::scanning
