#pragma once
// Reading and writing TIFF files through libtiff.

#include <QImage>
#include <QString>

namespace zeter::scanning {

// The first image of a TIFF file; a null image when the file is none (or truncated).
QImage read_tiff_image(const QString& file, int* dpi = nullptr);
// Writes the image as a JPEG-compressed TIFF; false when it could not be written.
bool write_jpeg_tiff(const QImage& image, const QString& file, int dpi, int quality);

}  // namespace zeter::scanning
