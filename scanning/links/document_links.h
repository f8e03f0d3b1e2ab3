#pragma once
// Links from scanned documents to program records, documents stored from files, their
// deletion, and the cancelling of an unconfirmed edit. Every change of several rows is
// one transaction on the documents connection; on a failure nothing of it stays.

#include <QDate>
#include <QString>
#include <QStringList>

namespace zeter::db {
class Dataset;
}

namespace zeter::scanning {

// The record a link belongs to and what the link carries.
struct DocumentLinkRecord {
    int TIP = 0;
    int STEVILKA = 0;
    int STEVILKA2 = 0;
    QString CSTEVILKA;
    int LETO = 0;
    QString barcode;
    QString description;   // empty: the file's name
    QString file_path;     // a file to store as the link's document
    QString program;       // empty: the current program
    int ID_DOK = 0;
    bool scanned = false;
    int MESEC = 0;
    QDate DATUM;           // null: no date
    bool extract_text = false;
    QString edit_marker;
    int PROG_MAPA = 0;
    int TIP_VRSTA = 0;
    int PARTNER = 0;
    int DELAVEC = 0;
    int JQ_SIFRA = 0;
    int CUQ_DELAVEC = 0;
    QString ARTIKEL;
    int SM = 0;
    int SM2 = 0;
    int SM3 = 0;
    // Memory mode: the viewer's in-memory tables take the rows instead of the database.
    db::Dataset* links = nullptr;
    db::Dataset* documents = nullptr;
    db::Dataset* contents = nullptr;
};

// The provisional document of a barcode link made in memory mode.
constexpr int kMemoryLinkDocument = 1000;

// Adds the link (and, for a file with no document yet, the document with its page) and
// returns the link's ID_DOK; -1 when nothing was written (the reason in *error).
int add_document_link(const DocumentLinkRecord& link, QString* error = nullptr);
int add_document_link_ex(const DocumentLinkRecord& link, const QString& display_name, QString* error = nullptr);

// Stores the files as the pages of a new document, or appends them to existing_id;
// returns the ID_DOK, 0 when nothing was stored (the reason in *error).
int store_files_as_document(const QStringList& paths, int existing_id, const QStringList& e_invoice_files,
                            const QString& barcode, int folder, QString* error = nullptr);

// The newest document of a barcode, 0 when none; unless silent the outcome is shown.
int find_document_by_barcode(const QString& barcode, bool silent);

// Deletes the links of a record (a negative second number is not a condition); with
// reclassify the documents that lost a link are classified again.
bool delete_document_links(const QString& program, int TIP, int STEVILKA, int STEVILKA2, const QString& CSTEVILKA,
                           int LETO, int MESEC, bool reclassify, QString* error = nullptr);

// Deletes one link; 1 when it deleted, else 0 (with the message shown).
struct LinkKey {
    QString barcode;
    QString program;
    int TIP = 0;
    int STEVILKA = 0;
    int STEVILKA2 = 0;
    QString CSTEVILKA;
    int LETO = 0;
    int ID_DOK = 0;
    int MESEC = 0;
    int PROG_MAPA = 0;
    int TIP_VRSTA = 0;
    int PARTNER = 0;
    int DELAVEC = 0;
    int JQ_SIFRA = 0;
    int CUQ_DELAVEC = 0;
    QString ARTIKEL;
    QString edit_marker;
};
int BrisiPrilogoVeza(const LinkKey& key, QString* error = nullptr);

bool remove_document_link_by_id(int id_dok, const QString& edit_marker, QString* error = nullptr);

// Deletes a document with its pages unless it is still filed or linked (force deletes it
// and its links anyway); the received e-document rows go after it, on the company
// database. False with every failure in *error.
bool delete_document_ex(int id_dok, const QString& barcode, bool force, bool write_log, QString* error = nullptr);
bool delete_document(int id_dok, bool force, QString* error = nullptr);

// Cancelling an unconfirmed edit.
bool rollback_temporary_links(const QString& edit_marker, bool by_record, int TIP, int STEVILKA, int STEVILKA2,
                              int PROG_MAPA, int JQ_SIFRA, QString* error = nullptr);
int rollback_temporary_scan_mail(const QString& edit_marker, bool reset_documents, QString* error = nullptr);

}  // namespace zeter::scanning
