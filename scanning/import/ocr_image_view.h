#pragma once
// The word positions of the image the viewer shows: the page's stored positions when the
// shared parameter SKEN_NOVE_KNJIZNICE says the store keeps them, else a silent OCR run
// over the image itself.

#include "scanning/ocr_io/ocr_work_file.h"

#include <QImage>
#include <QString>

#include <vector>

namespace zeter::db {
class Dataset;
}

namespace zeter::scanning {

// Whether the shared parameter SKEN_NOVE_KNJIZNICE is on (off without a shared store).
bool scan_new_libraries();

// record: the current page row (its field OCRPozicije, when it has one, holds the stored
// positions); document_number and word are not used. positions: the words of the image,
// empty when none were found. False with the reason in *error when the OCR run failed.
bool ocr_image_view(bool new_environment, const QImage& view, int document_number, const db::Dataset* record,
                    std::vector<OcrWord>& positions, const QString& word, QString* error = nullptr);

}  // namespace zeter::scanning
