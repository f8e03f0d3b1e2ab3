#pragma once
// The viewer's delete commands: an unclassified document, any document, the link of the
// frame's record to a document, a revision (back among the unclassified), and the PDF
// pages after a chosen one.

#include <QByteArray>
#include <QString>

namespace zeter::scanning {

class TfrmSkenOgled2;

void actBrisiNerazDokExecute(TfrmSkenOgled2& frame);
void actBrisiDokumentExecute(TfrmSkenOgled2& frame);
void actBrisanjeVezeExecute(TfrmSkenOgled2& frame);
void actBrisanjeRevizijeExecute(TfrmSkenOgled2& frame);
void actBrisanjePdfStraniExecute(TfrmSkenOgled2& frame);

// The revision's barcode cleared from the document and its links, and the later
// revisions of the barcode moved one down, in one transaction; false with *error when
// nothing changed.
bool delete_document_revision(int id_dok, const QString& barcode, int revision, QString* error);

// The PDF's first `keep` pages (all when it has fewer); empty with *error when it cannot be
// read.
QByteArray pdf_first_pages(const QByteArray& pdf, int keep, QString* error);

}  // namespace zeter::scanning
