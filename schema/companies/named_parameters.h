#pragma once
// One named parameter over a named connection: PARAM (NAZIV, VREDNOST) of the companies
// database and SK_PARAM (OPIS, VREDNOST) of the shared database. Names and values reach
// the database as statement parameters; table and key column must be plain identifiers.

#include <QString>

namespace zeter {

// Empty when the table is missing on a named connection, or when no row has the name.
// An empty connection name means the default connection.
QString read_param_value(const QString& name, const QString& connection_name, const QString& table,
                         const QString& key_column);
QString read_db_param(const QString& name, const QString& connection_name);
QString read_db_sk_param(const QString& name, const QString& connection_name);

// Inserts a row for a new name, updates one whose value differs, leaves an equal one
// alone; errors are shown in a box. An empty value is stored as a single blank. Returns
// the value.
QString write_param_value(const QString& name, const QString& value, const QString& connection_name,
                          const QString& table, const QString& key_column);
QString write_db_param(const QString& name, const QString& value, const QString& connection_name);
QString write_db_sk_param(const QString& name, const QString& value, const QString& connection_name);

// The DBPath key of section PARAMS of an INI file; empty when the file or the key is missing.
QString read_ini_db_path(const QString& ini_file);

}  // namespace zeter
