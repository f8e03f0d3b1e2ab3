#pragma once
// What the viewer's document commands work on: the command's document (the current page
// row's, else the list row's), the text that names it in questions and log rows, and the
// removal of a document's rows from the frame's list and the host's barcode table.

#include <QString>

namespace zeter::scanning {

class TfrmSkenOgled2;

bool has_current_page(const TfrmSkenOgled2& frame);
// The ID_DOK of the current page row, else of the current list row; 0 without either.
int command_document_id(const TfrmSkenOgled2& frame);
// The barcode of the current page row, else of the list row, else the frame's.
QString command_document_barcode(const TfrmSkenOgled2& frame);
// " ID: n[, črtna koda: c][, Naziv datoteke: f]"
QString command_document_text(const TfrmSkenOgled2& frame, int id_dok);
// Deletes the list row and the barcode table's row of the document (when there).
void remove_document_rows(TfrmSkenOgled2& frame, int id_dok);

}  // namespace zeter::scanning
