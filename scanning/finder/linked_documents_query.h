#pragma once
// The query behind find_linked_documents: one OR of condition groups over the links
// DOKUMENT_VEZA, one group for each way a document belongs to a program record. The
// facts it needs (the postings of the document, the compensation, the received mail ...)
// are read beforehand; building the text reads nothing, and every value is bound.

#include "core/sql/executor.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zeter::scanning {

struct LinkedRecordRef {
    qint64 number = 0;
    int year = 0;
    int type = 0;
};

struct LinkedDocumentsFacts {
    QString running_program;  // P
    qint64 posting_id = 0;
    qint64 record_id = 0;
    bool manual_posting = false;
    bool opening = false;                         // the posting opens the year
    std::optional<std::vector<qint64>> document_postings;  // TQ_CELOTNI_DOKUMENT, when used
    QString program;                              // "QOX" already "QO"
    QString number;
    int year = 0;
    QString document_type;
    int book_kind = 0;
    std::optional<LinkedRecordRef> compensation;  // number, year
    std::optional<LinkedRecordRef> received_mail; // number, year
    std::optional<LinkedRecordRef> related;       // number, year, type
    std::optional<qint64> e_invoice_id;           // group 5 when its table exists (-1: no row)
    std::optional<LinkedRecordRef> web_delivery_note;  // DOBAVNICA_STEVILKA, DOBAVNICA_LETO
    QString barcode;
    qint64 document_id = 0;
    bool program_folders = false;
    bool program_folder_table = true;             // PROGRAM_MAPA exists
    // The program folder codes of a program ("1,4"), empty when it has none.
    std::function<QString(const QString& program)> folder_codes;
};

struct BoundSql {
    QString sql;
    SqlParams params;
};

inline const QString kManyScans = QStringLiteral("VEČ SKENOV");

bool is_received_invoice_program(const QString& program);  // "WYRN", "eWYR"
bool is_foreign_invoice_type(const QString& type);         // "F brez ECL", "devizna PF"

// The groups in their order (empty ones left out), each as its condition with its values.
std::vector<BoundSql> linked_document_groups(const LinkedDocumentsFacts& facts);
// " WHERE (" group 1 ")OR (" group ")..." and the whole select with its order.
BoundSql linked_documents_query(const LinkedDocumentsFacts& facts);

}  // namespace zeter::scanning
