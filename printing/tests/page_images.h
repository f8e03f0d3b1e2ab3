#pragma once
// Test helpers for drawn pages: a PDF page rendered to an image (poppler), its text, dark
// pixels in a rectangle given in mm from the page's top left, and the bar codes an image
// holds (zxing-cpp).

#include <QImage>
#include <QRectF>
#include <QString>

#include <vector>

namespace zeter::testing {

// 0 when the file is no readable PDF.
int pdf_page_count(const QString& pdf_file);

// Page index from 0, rendered on white at dpi; a null image when the page does not exist.
QImage render_pdf_page(const QString& pdf_file, int page, double dpi = 150);

// The text poppler reads from the page (empty when the page does not exist).
QString pdf_page_text(const QString& pdf_file, int page);

// Pixels darker than threshold (grey 0-255) inside rect_mm of an image rendered at dpi.
int dark_pixels_in_mm(const QImage& image, const QRectF& rect_mm, double dpi, int threshold = 128);
inline bool has_dark_pixels_in_mm(const QImage& image, const QRectF& rect_mm, double dpi) {
    return dark_pixels_in_mm(image, rect_mm, dpi) > 0;
}

// The bounding box (mm) of the dark pixels inside rect_mm; empty when there are none.
QRectF dark_box_in_mm(const QImage& image, const QRectF& rect_mm, double dpi, int threshold = 128);

struct DecodedBarcode {
    QString format;  // zxing's name: "EAN-13", "Code39", "Code128", ...
    QString text;
    QRectF box_px;   // where it was found, in pixels
};
// Every linear bar code zxing-cpp finds in the image, upright (harder search).
std::vector<DecodedBarcode> decode_barcodes(const QImage& image);

}  // namespace zeter::testing
