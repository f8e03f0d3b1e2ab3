#pragma once
// One page for the OCR worker: its text and words from tesseract, its first bar code
// from zxing-cpp.

#include "scanning/ocr_io/tesseract_tsv.h"

#include <QImage>

namespace zeter::ocr_worker {

struct PageResult {
    scanning::TesseractPage page;
    QString barcode;  // empty when none
    QString error;    // why the page could not be read
};

// tesseract <image> stdout -l slv --dpi <dpi> tsv, one thread of its own, stopped after
// timeout_s; then the bar codes of the image (linear and QR).
PageResult read_page(const QString& tesseract, const QString& image, int page, int dpi, int timeout_s);

// The image of a page file (TIFF through libtiff when Qt cannot read it); null when none.
QImage load_page_image(const QString& image);
// The first bar code of an image file; empty when none or unreadable.
QString first_barcode(const QString& image);

}  // namespace zeter::ocr_worker
