#pragma once
// Scanned pages into the document store: a page as the first page of a new document
// (with the next revision of its code) or as the next page of the document being built,
// its word positions, and the link of a delivery-note code to its delivery note.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace zeter::scanning {

// The document created last or appended to by store_scanned_page (each thread its own).
int last_document_id();
void set_last_document_id(int id);

// Stores the page (empty file: the name "SKEN.TIF" without content) in one transaction.
// positions: the page's positions packet from the OCR, empty for none; reduced: the page
// was made smaller before storing (the positions are scaled to it). 1 when stored; 0 after
// a failure, shown as "Napaka pri zapisovanju skena ... v bazo!" unless error is given (it
// then takes the message, and nothing is shown: callers off the UI thread pass it on).
// background: the save thread's way: inside the transaction the caller holds open on its
// own connection, without the activity log and the store's shared counters (the caller
// writes the log on the UI thread once its transaction is committed).
int store_scanned_page(const QString& file, const QString& ocr_text, const QString& barcode, bool new_document,
                       const QDateTime& when, const QByteArray& positions, bool reduced, const QString& source_name,
                       const QString& connection_name, const QString& tmp_flag, QString* error = nullptr,
                       bool background = false);

// What a page stored on a store thread leaves for the caller's thread to set and show
// there (the process's shared state is not touched on the thread): the running order of
// a new document (-1: none was made), the pages of the stored document (-1: not stored)
// and the server's text of a failed commit.
struct StoredPageState {
    int order = -1;
    int page_count = -1;
    QString commit_failure;
};
// store_scanned_page on a connection the calling thread opened for itself
// (connection_name): the same unit of work, order number and activity log, the
// transaction begun and ended on that connection. The message of a failure goes to
// *error only.
int store_scanned_page_on_thread(const QString& file, const QString& ocr_text, const QString& barcode,
                                 bool new_document, const QDateTime& when, const QByteArray& positions, bool reduced,
                                 const QString& source_name, const QString& connection_name, const QString& tmp_flag,
                                 QString* error, StoredPageState* state);

// The OCR text as stored: WIN1250 (a missing character shows as "?"), the first 6,000
// characters, one blank for a blank text.
QString stored_ocr_text(const QString& text);

// The positions packet for one stored page: id_dok and stran of every word set, x, y,
// w and h times 0.7 (truncated) when reduced. Empty for an empty packet.
void build_positions_dataset(const QByteArray& packet, int id_dok, int page, QByteArray& out, bool reduced);
// OCRPOZICIJE holds our packet behind a header; a value without it has no positions.
QByteArray stored_positions(const QByteArray& packet);
QByteArray positions_of_stored(const QByteArray& stored);

// Links the document to the invoicing program's delivery note of a valid "D" code
// (year 2000 + the two digits after "D", number up to the check digit) when the table
// QO_DOBAVNICA holds that note; false when nothing was linked (no error: *error empty).
bool link_delivery_note(int id_dok, const QString& barcode, int link_type, const QString& file, int program_folder,
                        const QString& connection_name = {}, const QString& tmp_flag = {}, QString* error = nullptr);

}  // namespace zeter::scanning
