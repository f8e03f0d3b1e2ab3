#pragma once
// One PDF of the pages of image and PDF files. Image pages are A4 with the picture fitted
// and centred; where the file's data is JPEG (or CCITT group 4, or Deflate in one strip) it
// goes into the PDF unchanged, held from data in memory or read again from the file while
// the PDF is written; other pictures are encoded as JPEG at quality 80. Pages of PDF files
// are copied as pages.

#include <QByteArray>
#include <QString>

#include <memory>

namespace zeter::scanning {

class ImagePdf {
public:
    static constexpr qint64 kHeldBytes = 192LL * 1024 * 1024;
    // held_bytes: the bound of the page data held (kHeldBytes but in tests).
    explicit ImagePdf(qint64 held_bytes = kHeldBytes);
    ~ImagePdf();
    ImagePdf(const ImagePdf&) = delete;
    ImagePdf& operator=(const ImagePdf&) = delete;

    // Every page of the file (a PDF, a TIFF, a JPEG or another picture) after the pages
    // added before; false with the reason in *error when the file or one of its pages
    // cannot be read (its pages that were added stay).
    bool add_file(const QString& file, QString* error);
    // The same with the file's bytes already in memory (data, as the file holds them): its
    // pages are read from data once and their image data is held for the write, up to
    // kHeldBytes of held data in all; past that (or with empty data) as add_file above, the
    // file read again while the PDF is written.
    bool add_file(const QString& file, const QByteArray& data, QString* error);
    // Whether data of that many bytes more is still held (add_file with data then reads
    // no file).
    bool can_hold(qint64 bytes) const;
    int page_count() const;
    // The PDF written to path; false with the reason in *error (what was written removed).
    bool write(const QString& path, QString* error);

private:
    struct Parts;
    std::unique_ptr<Parts> d_;
    qint64 held_bytes_;
};

}  // namespace zeter::scanning
