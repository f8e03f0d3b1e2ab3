#pragma once
// The single-page compressions of the import (JPEG in
// TIFF, CCITT group 4 of a thresholded page) and image pages as A4 PDFs.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace zeter::scanning {

enum class PageCompression { None, Jpeg70, G4, Jpeg50 };
// JPEG 70, CCITT G4 and JPEG 50 in that order, stopping at the first result of 300 to
// 399,999 bytes; results below 300 bytes count as failed. The smallest result, None when
// every try failed or the file as it is is smaller. bytes: the chosen result.
PageCompression best_page_compression(const QImage& page, int dpi, qint64 file_size, const QString& work_folder,
                                      QByteArray* bytes = nullptr);

// The image (a JPEG, any other file read as TIFF) as an A4 PDF beside it (extension
// ".pdf"); false with the reason in *error.
bool convert_image_to_pdf(const QString& image_file, QString& pdf_file, QString* error = nullptr);

}  // namespace zeter::scanning
