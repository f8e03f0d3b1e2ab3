#pragma once
// One PDF of the pages of image and PDF files. Image pages are A4 with the picture fitted
// and centred; where the file's data is JPEG (or CCITT group 4, or Deflate in one strip) it
// goes into the PDF unchanged, other pictures are encoded as JPEG at quality 80. Image pages
// are written out as they are added (to a file of the private temporary folder that becomes
// the PDF when no PDF file's pages are among them), so memory does not grow with the pages.
// Pages of PDF files are copied as pages when the PDF is written.

#include <QByteArray>
#include <QString>

#include <memory>

namespace zeter::scanning {

class ImagePdf {
public:
    static constexpr qint64 kHeldBytes = 192LL * 1024 * 1024;
    // held_bytes: the bound of the PDF files' data held (kHeldBytes but in tests).
    explicit ImagePdf(qint64 held_bytes = kHeldBytes);
    ~ImagePdf();
    ImagePdf(const ImagePdf&) = delete;
    ImagePdf& operator=(const ImagePdf&) = delete;

    // Every page of the file (a PDF, a TIFF, a JPEG or another picture) after the pages
    // added before; false with the reason in *error when the file or one of its pages
    // cannot be read (its pages that were added stay).
    bool add_file(const QString& file, QString* error);
    // The same with the file's bytes already in memory (data, as the file holds them): its
    // pages are read from data, the file is not read. A PDF file's data is held for the
    // write, up to kHeldBytes in all; past that (or with empty data) as add_file above.
    bool add_file(const QString& file, const QByteArray& data, QString* error);
    int page_count() const;
    // The PDF written to path, once; false with the reason in *error (what was written removed).
    bool write(const QString& path, QString* error);

private:
    struct Parts;
    std::unique_ptr<Parts> d_;
    qint64 held_bytes_;
};

}  // namespace zeter::scanning
