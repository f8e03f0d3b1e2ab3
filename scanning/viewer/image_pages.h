#pragma once
// Image pages of the viewer: the reader chosen by the page's file name, the thumbnails
// of all pages of a file, and the writing of an edited image back in its file's format.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <vector>

namespace zeter::scanning {

struct PageImage {
    bool ok = false;
    QImage image;
    QString error;  // the box text when decoding failed; empty when the name has no reader
};

// NaloziImageEnDokument: "TIF" anywhere in the upper-cased name reads TIFF, falling back
// to JPEG; .JPG/.JPEG any format; .BMP, .GIF, .PNG their formats; .PDF the first page
// rendered; .PCX is not readable here. Other names load nothing (ok false, no error).
PageImage load_page_image(const QByteArray& data, const QString& file_name);
// The box text of a failed decode.
QString image_error_text(const QString& reason);

// NaloziImageEnMDokument: the pages of a TIFF, else the single image, each drawn into box
// (in proportion, never enlarged) one page at a time; at most max_pages.
std::vector<QImage> load_page_thumbnails(const QByteArray& data, const QString& file_name, const QSize& box,
                                         int max_pages);

// How many thumbnails of box a strip holds: at most 2000, and no more pixels than one page
// of the page budget.
int thumbnail_strip_pages(const QSize& box);

// SaveImageToStream: the image written once, by the writer of the name's last extension
// (TIF/TIFF, JPG/JPEG, BMP, GIF, PNG). Empty when the extension has no writer or the
// write failed.
QByteArray save_image_to_stream(const QImage& image, const QString& file_name);

}  // namespace zeter::scanning
