/*
 * Reads a PDF page through poppler, as an image or as text, and measures images: dark pixels are
 * counted or boxed inside a rectangle in mm, and linear bar codes are decoded with ZXing. Each PDF
 * function opens the document afresh, so calls share no state. The mm functions learn the scale of
 * an image only from their dpi argument, which must therefore be the one the page was rendered
 * with.
 */
#include "printing/tests/page_images.h"

#include <poppler-qt6.h>

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cmath>

namespace zeter::testing {

namespace {

// A document that needs a password counts as unreadable too, so callers have a single null check
// before they touch any page.
std::unique_ptr<Poppler::Document> open_pdf(const QString& pdf_file) {
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(pdf_file);
    if (!doc || doc->isLocked()) return nullptr;
    return doc;
}

// Rounds outwards, so a pixel the rectangle only partly covers belongs to it. QRect corners are
// inclusive, hence the - 1: at 254 dpi (10 pixels per mm) 1.05 to 2.0 mm gives columns 10 to 19. A
// rectangle wholly off the image ends up empty and the callers' loops do not run.
QRect pixel_rect(const QImage& image, const QRectF& rect_mm, double dpi) {
    const double px = dpi / 25.4;
    const QRect r(QPoint(int(std::floor(rect_mm.left() * px)), int(std::floor(rect_mm.top() * px))),
                  QPoint(int(std::ceil(rect_mm.right() * px)) - 1, int(std::ceil(rect_mm.bottom() * px)) - 1));
    return r.intersected(image.rect());
}

}  // namespace

int pdf_page_count(const QString& pdf_file) {
    const auto doc = open_pdf(pdf_file);
    return doc ? doc->numPages() : 0;
}

QImage render_pdf_page(const QString& pdf_file, int page, double dpi) {
    const auto doc = open_pdf(pdf_file);
    if (!doc || page < 0 || page >= doc->numPages()) return {};
    // Without smoothing, edges are not blended into greys that would make the threshold decide
    // where a line ends.
    doc->setRenderHint(Poppler::Document::Antialiasing, false);
    doc->setRenderHint(Poppler::Document::TextAntialiasing, false);
    doc->setPaperColor(Qt::white);
    const auto p = doc->page(page);
    if (!p) return {};
    return p->renderToImage(dpi, dpi).convertToFormat(QImage::Format_RGB32);
}

QString pdf_page_text(const QString& pdf_file, int page) {
    const auto doc = open_pdf(pdf_file);
    if (!doc || page < 0 || page >= doc->numPages()) return {};
    const auto p = doc->page(page);
    return p ? p->text(QRectF()) : QString();
}

int dark_pixels_in_mm(const QImage& image, const QRectF& rect_mm, double dpi, int threshold) {
    const QRect r = pixel_rect(image, rect_mm, dpi);
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < threshold) ++count;
    return count;
}

QRectF dark_box_in_mm(const QImage& image, const QRectF& rect_mm, double dpi, int threshold) {
    const QRect r = pixel_rect(image, rect_mm, dpi);
    // right stays -1 until a dark pixel is met, which is how the empty case is told apart below.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < threshold) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0) return {};
    const double mm = 25.4 / dpi;
    // Both end pixels count, hence the + 1: one dark pixel at 254 dpi is a box of 0.1 x 0.1 mm.
    // The position is from the image's corner, not from that of rect_mm.
    return QRectF(left * mm, top * mm, (right - left + 1) * mm, (bottom - top + 1) * mm);
}

std::vector<DecodedBarcode> decode_barcodes(const QImage& image) {
    // The view only points into grey, which has to live until the reading is done. QImage pads its
    // rows to four bytes, so the row length is passed along: 101 pixels take 104 bytes.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    // zxing 1.4 asserts when it merges the finds of a downscaled pass with the others.
    hints.setTryDownscale(false);
    hints.setTryRotate(true);
    hints.setFormats(ZXing::BarcodeFormat::LinearCodes);
    std::vector<DecodedBarcode> found;
    for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints)) {
        if (!r.isValid()) continue;
        DecodedBarcode d;
        d.format = QString::fromLatin1(ZXing::ToString(r.format()));
        d.text = QString::fromStdString(r.text());
        const auto pos = r.position();
        // The four corners may form a tilted quadrilateral; the box is the upright rectangle
        // around them.
        int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
        for (int i = 0; i < 4; ++i) {
            x0 = std::min(x0, pos[i].x), x1 = std::max(x1, pos[i].x);
            y0 = std::min(y0, pos[i].y), y1 = std::max(y1, pos[i].y);
        }
        d.box_px = QRectF(x0, y0, x1 - x0, y1 - y0);
        found.push_back(d);
    }
    return found;
}

}  // namespace zeter::testing
