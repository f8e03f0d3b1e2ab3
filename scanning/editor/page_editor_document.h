#pragma once
// The pages of one stored document as the page editor shows and changes them. Image mode:
// each page is its own DOKUMENT_VSEBINA row (identifier AUTO_ID); PDF mode: one row holds
// a PDF of several pages (identifier: the page number in the PDF as loaded). Every change
// is stored at once and in one transaction; the shown order changes only once the store
// has it.

#include "scanning/pages/pdf_password.h"
#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zeter::scanning {

struct EditorPage {
    qint64 identifier = 0;
    QImage image;
    QString file_name;
};


// The picture of a file that has no image: the extension across a white page in bold
// 32-point Liberation Sans.
QImage substitute_page_image(const QString& file_name);

class PageEditorDocument {
public:
    // Loads the pages of the document; false with *error when the rows cannot be read or
    // an encrypted PDF stays locked (the prompt was cancelled or its passwords were wrong).
    bool load(int id_dok, const PdfPasswordPrompt& prompt, QString* error);

    int id_dok() const { return id_dok_; }
    bool pdf_mode() const { return pdf_mode_; }
    qint64 pdf_auto_id() const { return pdf_auto_id_; }
    const std::vector<EditorPage>& pages() const { return pages_; }
    std::vector<qint64> identifiers() const;
    // ViewPdfPages: the stored order ("3;1;2;").
    const QString& stored_order() const { return stored_order_; }
    bool pages_moved() const { return moved_; }      // PremikStrani
    bool pages_deleted() const { return deleted_; }  // BrisanjeStrani

    // The pages in a new order (a permutation of identifiers()). On failure the pages
    // stay in the stored order and *error says why.
    bool store_order(const std::vector<qint64>& order, QString* error);
    // Deletes the page at position (0-based); the only page is never deleted. On failure
    // nothing changed.
    bool delete_page(int position, QString* error);

    static QString order_text(const std::vector<qint64>& order);

private:
    bool store_pdf(const std::vector<qint64>& order, bool deleting, QString* error);

    int id_dok_ = 0;
    bool pdf_mode_ = false;
    qint64 pdf_auto_id_ = 0;
    QByteArray pdf_;
    QString password_;
    std::vector<EditorPage> pages_;
    QString stored_order_;
    bool moved_ = false;
    bool deleted_ = false;
};

}  // namespace zeter::scanning
