#pragma once
// One PDF of the pages of image and PDF files. Image pages are A4 with the picture fitted
// and centred; where the file's data is JPEG (or CCITT group 4, or Deflate in one strip) it
// goes into the PDF unchanged, read again from the file while the PDF is written; other
// pictures are encoded as JPEG at quality 80. Pages of PDF files are copied as pages.

#include <QString>

#include <memory>

namespace zeter::scanning {

class ImagePdf {
public:
    ImagePdf();
    ~ImagePdf();
    ImagePdf(const ImagePdf&) = delete;
    ImagePdf& operator=(const ImagePdf&) = delete;

    // Every page of the file (a PDF, a TIFF, a JPEG or another picture) after the pages
    // added before; false with the reason in *error when the file or one of its pages
    // cannot be read (its pages that were added stay).
    bool add_file(const QString& file, QString* error);
    int page_count() const;
    // The PDF written to path; false with the reason in *error (what was written removed).
    bool write(const QString& path, QString* error);

private:
    struct Parts;
    std::unique_ptr<Parts> d_;
};

}  // namespace zeter::scanning
