#pragma once
// Who else is attached to a database: the rows of MON$ATTACHMENTS gathered into one
// in-memory attachment list, per database, per company and over the register. Every
// other user attachment counts, remote, local and embedded alike; only the server's own
// system attachments (garbage collector, cache writer) and our own are left out. The
// answer is three-valued so that callers that must not touch a database in use can tell
// "nobody" from "could not tell".

#include <QChar>
#include <QString>
#include <QStringList>

namespace zeter {

namespace db {
class Connection;
class Dataset;
}

namespace memdata {
class MemDataset;
}

// (Re)defines the list with its fields ZapStev, Podjetje, AttachId, StatId, State,
// FbUser, PostajaIp, PostajaIme, TimeStamp, Process, AttachName, and opens it empty.
void create_attachment_list(memdata::MemDataset& list);

// Appends one monitoring row (a row of "select * from MON$ATTACHMENTS") for the company.
void add_attachment_row(memdata::MemDataset& list, const db::Dataset& monitoring_row, int company,
                        const QString& company_name);

enum class UsersCheck {
    None,     // nobody else is attached (or there is no such database)
    Found,    // rows were added for the other attachments
    Unknown,  // the database could not be examined; error says why
};

struct AttachmentCheck {
    UsersCheck result = UsersCheck::None;
    int rows = 0;
    QString error;
    bool too_old = false;  // Unknown because the database has no MON$ATTACHMENTS (before Firebird 2.1)
};

// Opens the defined (closed) connection with its own login, adds a row for every other user attachment and
// closes it again. A local path whose file does not exist, or a server that reports no
// such file, is None.
AttachmentCheck collect_database_attachments(db::Connection& connection, memdata::MemDataset& list, int company,
                                             const QString& company_name);

// The same for a database file of a company (file_name empty: its data database), found
// the way the company's databases are ("BAZA_DIR_" + number) and read as SYSDBA: another
// user sees only its own attachments.
AttachmentCheck collect_company_database_attachments(int company, const QString& company_name,
                                                     const QString& file_name, memdata::MemDataset& list);

struct AttachmentSummary {
    int examined = 0;
    int rows = 0;
    QStringList unchecked;  // "(n) name: reason" of the databases that could not be examined
    bool cancelled = false;
};

// For each company of the register (SIFRA, NAZIV) from..to (0: no bound) with a number
// and a name: the attachments of its data database, or of its attachments database when
// kind is 'P' (either case). The list is created afresh. With progress: a progress
// window with a cancel button; cancelling keeps the rows gathered so far.
AttachmentSummary collect_company_attachments(const db::Dataset& companies, QChar kind, memdata::MemDataset& list,
                                              int from = 0, int to = 0, bool show_progress = true);

// The companies database (kind 'F'), both ('*') or, for any other kind, the shared
// database; created afresh; a database that cannot be examined is warned about.
AttachmentSummary collect_register_db_attachments(QChar kind, memdata::MemDataset& list);

}  // namespace zeter
