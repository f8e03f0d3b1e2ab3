#pragma once
// The pages of a document for the viewer (by barcode and revision, by document id, one
// page or one page row), the revisions of a barcode, and one mail PDF made of the
// pages of several files.

#include "scanning/pages/image_pdf.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace zeter::db {
class Dataset;
}
namespace zeter::memdata {
class MemDataset;
}

namespace zeter::scanning {

struct PageRequest {
    QString barcode;
    int id_dok = 0;
    int page = 0;      // above 0: only that STRAN (of any revision)
    int revision = 0;  // 0: the newest revision of the barcode
    int auto_id = 0;   // above 0: only that page row
};

// Fills pages (made anew) with the page rows (DOKUMENT_VSEBINA with the document's
// REVIZIJA and CRTNA_KODA), or from the given dataset; false with the reason in *error.
bool load_document_pages(memdata::MemDataset& pages, const PageRequest& request, db::Dataset* given = nullptr,
                         QString* error = nullptr);

// The revision menu's captions ("REVIZIJA DATUM_URA") of a barcode, in query order.
QStringList revision_menu_items(const QString& barcode, QString* error = nullptr);

// build_mail_pdf: the pages of the files (the second of a pair when the first is empty)
// in the pairs' order, as one PDF (ImagePdf: pictures on A4 pages, their JPEG data as it is,
// pages of PDF files copied) in a new file of the private temporary folder; with skip_pdfs
// PDF files are left out. False without a page (nothing shown) or after a failure, also a
// file or page that cannot be read (shown).
bool build_mail_pdf(const std::vector<std::pair<QString, QString>>& files, bool skip_pdfs, QString& pdf_path);

// build_mail_pdf in steps: each file added as it is written, with its bytes where the
// caller holds them (ImagePdf then reads the pages from them, not from the file), the PDF
// written by finish(). Adding stops at the first failure, which finish() shows.
class MailPdf {
public:
    explicit MailPdf(bool skip_pdfs, qint64 held_bytes = ImagePdf::kHeldBytes);
    ~MailPdf();
    MailPdf(const MailPdf&) = delete;
    MailPdf& operator=(const MailPdf&) = delete;

    void add(const QString& file, const QByteArray& data = {});
    // A picture's bytes (its kind by name) taken without a file; false, nothing taken, when
    // there are none.
    bool add_held(const QString& name, const QByteArray& data);
    bool finish(QString& pdf_path);

private:
    ImagePdf joined_;
    bool skip_pdfs_;
    bool ok_ = true;
    QString error_;
};

}  // namespace zeter::scanning
