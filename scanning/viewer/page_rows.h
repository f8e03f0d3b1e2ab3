#pragma once
// The viewer's writes to the store, each addressed by the page row's AUTO_ID or guarded
// inside its own statement: the first-view text of a PDF page, the PDF display mode, an
// edited page's content, and the removal of a document left without pages.

#include <QByteArray>
#include <QString>

namespace zeter::scanning {

bool store_page_ocr_text(int auto_id, const QString& text, QString* error = nullptr);
bool mark_page_acrobat(int auto_id, QString* error = nullptr);
// ShraniSkenVsebina: the page row's VSEBINA replaced; false when there is no such row.
bool store_page_content(int auto_id, const QByteArray& content, QString* error = nullptr);

enum class EmptyDocumentCheck { Kept, Deleted, Failed };
// PreveriVsebinoIdDok: a document with no page row is deleted only after a successful
// query, only when it is unclassified and unlinked, checked again in the delete itself.
EmptyDocumentCheck delete_document_without_pages(int id_dok, QString* error = nullptr);

}  // namespace zeter::scanning
