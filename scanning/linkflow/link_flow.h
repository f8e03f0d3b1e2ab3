#pragma once
// Attaching documents to the viewer frame's record: the common flow (the host's callbacks,
// the link the frame writes itself, the host's barcode table, the list put on the
// document), adding files, attaching by Id-Dok or barcode, the link command and the
// unclassified list.

#include <QString>

namespace zeter::scanning {

class TfrmSkenOgled2;
struct TVeza;

// "SKUPNI" when a record of type 101 is linked for every program, else empty.
QString AskLinkVisibility(const TVeza& record);
// The first page's file name (without folder) of the document; empty when none.
QString FirstPageFileName(int id_dok);
// A row of the host's barcode table for the document (nothing without one).
void AddTblBarRow(TfrmSkenOgled2& frame, int id_dok, const QString& text, bool from_file);

// The common flow for a document just added or chosen; file_name: the name the link gets
// (empty: the first page's); the document id in the end (the barcode's document for
// a barcode link), 0 when nothing was linked.
int run_link_flow(TfrmSkenOgled2& frame, int id_dok, const QString& file_name, const QString& barcode,
                  bool from_file);

void LinkDocument(TfrmSkenOgled2& frame, int id_dok);
void actIzberiExecute(TfrmSkenOgled2& frame);
void actIzberiDatExecute(TfrmSkenOgled2& frame);
// Stores the file as a new document and links it; the new ID_DOK, 0 when nothing was done.
int DodajDatotekoVSkeniranje(TfrmSkenOgled2& frame, const QString& file);
void actDodajIdDokExecute(TfrmSkenOgled2& frame);
void actPoveziBARExecute(TfrmSkenOgled2& frame);
void actNerazvrsceneExecute(TfrmSkenOgled2& frame);

// Attaches the link commands to the frame.
void wire_link_commands(TfrmSkenOgled2& frame);

}  // namespace zeter::scanning
