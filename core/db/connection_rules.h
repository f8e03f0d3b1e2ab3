#pragma once
// How a connection is defined for a database path and server kind, and the creation,
// test and drop of databases.

#include "core/state/company_state.h"

#include <QString>

namespace zeter::db {
class Connection;
}

namespace zeter {

// Closes the connection and fills its definition; opens nothing.
void define_connection(QChar server_kind, TUporabnik login_kind, const QString& database_path, db::Connection& c,
                       const QString& user = {}, const QString& password = {}, bool force_dialect3 = false);

// "Local" for an empty path, otherwise empty (the path carries its protocol).
QString server_of_path(const QString& path);

// A plain host name before the ":" of a path is replaced by its IPv4 address.
QString resolve_server_host(const QString& path);

// Creates a Firebird database; a failure is shown in a message box. Returns whether it worked.
bool create_database(const QString& database_path, const QString& user, const QString& password);
// True when the database opened (it is then dropped).
bool drop_database(const QString& database_path, const QString& user, const QString& password);

// The SQL-dialect query consulted for Firebird 2.5 servers (installed at start-up).
using SqlDialectHook = int (*)(db::Connection&);
void set_sql_dialect_hook(SqlDialectHook hook);
SqlDialectHook sql_dialect_hook();

}  // namespace zeter
