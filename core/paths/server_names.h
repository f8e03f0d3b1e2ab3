#pragma once
// Text rules between the network (UNC) form of a data path and the database server form,
// the server name of this computer's data, the port in a MAP value and the data folder of
// an installation. Malformed input gives the input unchanged or an empty result.

#include <QString>

namespace zeter {

// 8 or 9 characters: "MERKO" and a whole number of at least 1 (the caller upper-cases).
bool is_company_folder_name(const QString& text);

// \\SERVER\data\firme -> SERVER:data\firme; other paths unchanged.
QString unc_to_server_path(const QString& path);
// SERVER/3055:D\Data -> \\SERVER\D\Data (the port dropped); a path that is already in
// network form is returned as it is.
QString server_path_to_unc(const QString& path);

// The server part of current_company().map (with its port) when the map names this
// computer, else this computer's name.
QString data_server_name();

// MAP with "/" + port before its first ":". A port already there (any number) is
// replaced with replace set and kept without it; an empty port or a MAP without ":"
// changes nothing.
QString set_port_in_map(const QString& map, const QString& port, bool replace);

// The hidden data folder of an installation with a trailing "/", or empty: no DBPATH,
// a folder that is not a local absolute path, or (without create) a folder without the
// named file. With create the folder is made with its parents.
QString target_data_folder(const QString& installation_folder, const QString& file_name, const QString& map,
                           bool create, const QString& share_db_path, const QString& db_path);

}  // namespace zeter
