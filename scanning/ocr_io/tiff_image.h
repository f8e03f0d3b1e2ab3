#pragma once
// Reading and writing TIFF files through libtiff.

#include "scanning/ocr_io/page_stream.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

namespace zeter::scanning {

// The one reader of TIFF files and TIFF data in memory. A file that libtiff reports an
// error on (cut short, a directory chain that breaks off, a strip past the end) is refused
// whole: the count is 0 and the image null, with libtiff's message in *error. A page is
// decoded within the page budget (kMaxPagePixels): a larger one is drawn smaller, band by
// band (its dpi then the smaller image's), and one past 150 million pixels is refused.
int tiff_page_count(const QString& file, QString* error = nullptr);
int tiff_page_count(const QByteArray& data, QString* error = nullptr);
// Page k (from 0); a null image when there is none or it cannot be read whole.
QImage read_tiff_page(const QString& file, int k, int* dpi = nullptr, QString* error = nullptr);
QImage read_tiff_page(const QByteArray& data, int k, QString* error = nullptr);
// The first page of a TIFF file.
QImage read_tiff_image(const QString& file, int* dpi = nullptr);
// Page k's data as a PDF image holds it unchanged (JPEG strips joined into one stream, one
// strip of CCITT group 4 or Deflate data): AsIs with out filled, Decode when the page has to
// be decoded first, Damaged with libtiff's message in *error when it cannot be read.
// Without keep_bytes the JPEG strips are only checked (out.bytes then stays empty; the
// other kinds fill it anyway).
StreamUse tiff_page_stream(const QString& file, int k, PageStream& out, QString* error = nullptr,
                           bool keep_bytes = true);
// One page of TIFF data read once: its stream (AsIs) or, where it has to be decoded, its image.
struct TiffPage {
    StreamUse use = StreamUse::Decode;
    PageStream stream;
    QImage image;
};
// Every page of TIFF data in memory in order, the data and each strip read once, each handed
// to `each` as it is read. False with libtiff's message in *error when the data or a page
// cannot be read (a chain that breaks off, a damaged strip), or when `each` returns false.
bool read_tiff_data_pages(const QByteArray& data, const std::function<bool(TiffPage&&)>& each,
                          QString* error = nullptr);
// The pages of TIFF data in memory, at most max_pages, up to the first that cannot be read
// (what a viewer can still show of a damaged stored file); empty when the data is no TIFF.
// Each page is held whole: for a few pages only (thumbnails are read_tiff_thumbnails').
std::vector<QImage> read_tiff_pages(const QByteArray& data, int max_pages);
// The same pages each drawn into box (in proportion, never enlarged), one page at a time:
// no more than a band of one page is held at full size.
std::vector<QImage> read_tiff_thumbnails(const QByteArray& data, const QSize& box, int max_pages);
// Writes the image as a JPEG-compressed TIFF; false when it could not be written (then
// *error, when given, is the system's error of the failed call, 0 when none was set).
bool write_jpeg_tiff(const QImage& image, const QString& file, int dpi, int quality, int* error = nullptr);
// Writes the page as a bilevel CCITT group 4 TIFF (grey below 128 is black).
bool write_g4_tiff(const QImage& image, const QString& file, int dpi);

}  // namespace zeter::scanning
