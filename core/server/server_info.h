#pragma once
// Information on the database server and a database file: the server's version and
// generation, the on-disk structure, dialect, forced writes, sweep interval and the
// users attached, read from a short attachment of its own (isc_database_info).

#include "core/state/company_state.h"

#include <QString>
#include <QStringList>

namespace zeter::db {
class Connection;
}

namespace zeter {

// Every item of the database information the engine reports for an attachment, named
// as the IBX database-information component names them. The operation counts are
// "relation id=count" lines.
struct DatabaseInfoItems {
    int Allocation = 0, BaseLevel = 0, DBImplementationNo = 0, DBImplementationClass = 0, NoReserve = 0,
        ODSMinorVersion = 0, ODSMajorVersion = 0, PageSize = 0, CurrentMemory = 0, ForcedWrites = 0,
        MaxMemory = 0, NumBuffers = 0, SweepInterval = 0, Fetches = 0, Marks = 0, Reads = 0, Writes = 0,
        DBSQLDialect = 0, ReadOnly = 0;
    QString DBFileName, DBSiteName, Version;
    double FullODS = 0;
    QStringList UserNames, BackoutCount, DeleteCount, ExpungeCount, InsertCount, PurgeCount, ReadIdxCount,
        ReadSeqCount, UpdateCount;
};
// Reads them on the open connection; false with the reason in error.
bool read_database_info_items(db::Connection& connection, DatabaseInfoItems& items, QString* error = nullptr);

// Fills info and returns the number of users attached besides this reader (from the
// server's list of user names; with count_attachments and none there, the rows of
// MON$ATTACHMENTS on the connection); -1 when nothing could be read (a server kind
// other than 'I', no database path, or the database did not open: then ErrMsg says why).
// Connection: the given one, else main_connection(); its USER_NAME and PASSWORD are used
// and its DATABASE when the path is empty. Without one, the Merko login. Never throws.
int read_server_info(TPodatkiIBInfo& info, db::Connection* connection, const QString& database_path,
                     bool count_attachments);

// read_server_info into current_company().IBInfo for the connection's own database.
void refresh_company_server_info(db::Connection* connection, bool count_attachments);

// The database dialect of the connection's database; 1 when it cannot be read.
// Installed at start-up as the SQL-dialect hook of the connection rules.
int connection_sql_dialect(db::Connection& connection);

// The server generation by the on-disk structure: 11.2 -> "Firebird-2.5" and so on;
// in parentheses " (" + name + ")"; with structure numbers "major.minor" in front.
QString server_version_text(const TPodatkiIBInfo& info, bool with_numbers, bool in_parentheses);

// The cumulative version flags (ver_firebird, ver_fb_15x ... ver_fb_5x, ver_novell_nw)
// from the upper-cased Version text.
void set_server_version_flags(TPodatkiIBInfo& info);

// A database of another on-disk structure: the generation named by ErrMsg ("unsupported
// on-disk structure ... found 13.0, support 12.0") goes into the structure numbers,
// BaseLevel and Version. Nothing changes for other messages.
void read_unsupported_structure(TPodatkiIBInfo& info);

}  // namespace zeter
