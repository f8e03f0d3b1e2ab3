#pragma once
// Reading and writing TIFF files through libtiff.

#include <QImage>
#include <QByteArray>
#include <QString>

#include <vector>

namespace zeter::scanning {

// The first image of a TIFF file; a null image when the file is none (or truncated).
QImage read_tiff_image(const QString& file, int* dpi = nullptr);
// Every image (page) of TIFF data in memory, at most max_pages; empty when the data is
// no TIFF. A page that cannot be decoded ends the list.
std::vector<QImage> read_tiff_pages(const QByteArray& data, int max_pages = 2000);
// Only the page of that index (0-based); a null image when there is none.
QImage read_tiff_page(const QByteArray& data, int page);
int tiff_page_count(const QByteArray& data);
// Writes the image as a JPEG-compressed TIFF; false when it could not be written.
bool write_jpeg_tiff(const QImage& image, const QString& file, int dpi, int quality);

}  // namespace zeter::scanning
