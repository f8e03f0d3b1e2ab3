#pragma once
// A connection to one database file of a company folder (or of the data folder itself)
// by its exact name: the company's connection rules give server, login and folder, the
// file keeps its own name and extension (".gdb", "_rdx" ...).

#include <QString>

namespace zeter {

namespace db {
class Connection;
}

// Defines (does not open) the connection, logged in as SYSDBA: only the administrator sees
// every attachment and may read every table. password empty: the installation's SYSDBA
// password. Throws DbException.
void define_file_connection(db::Connection& c, int company, const QString& file_name, const QString& password = {});

}  // namespace zeter
