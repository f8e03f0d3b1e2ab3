#pragma once
// find_linked_documents: the scanned documents of a program record (a ledger posting, a
// received or issued invoice, ...) in one in-memory table, through every way a document
// may be linked, with the documents of a barcode and of the postings the record closed,
// without duplicates.

#include <QString>

namespace zeter::memdata {
class MemDataset;
}

namespace zeter::scanning {

struct LinkedDocumentsSearch {
    qint64 record_id = 0;        // ID_KNJIZBA; negative: a manual posting
    QString program;             // "QOX" counts as "QO"
    QString number;
    int year = 0;
    QString document_type;
    int currency = 0;            // in/out
    bool posting_link = false;   // take the link from the posting
    QString barcode;
    bool compensation = false;
    QString connection;          // empty: the documents connection
    qint64 document_id = 0;
    bool open_items = false;
    bool program_folders = false;
    QString mail_connection;     // of the received-mail query
    int book_kind = 0;           // VRSTA_KNJIGE_PF
};

// Fills `table` anew (columns of the query, indexes "I0" active and "I1"). Returns the
// ID_DOK of the barcode's newest document, else the first non-zero ID_DOK, 0 when none;
// -1 with *error set when a query failed (the table is then left empty).
int find_linked_documents(LinkedDocumentsSearch& search, memdata::MemDataset& table, QString* error);

}  // namespace zeter::scanning
