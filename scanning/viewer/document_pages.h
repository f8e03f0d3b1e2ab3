#pragma once
// The pages of a document for the viewer (by barcode and revision, by document id, one
// page or one page row), the revisions of a barcode, and one mail PDF made of the
// pages of several files.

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

}  // namespace zeter::scanning
