#pragma once
// Server addresses and paths as the database server sees them. These are text rules: the
// server may be a Windows machine ("\\server\share\...", "C:\...", "host/3050:C:\data\..."),
// so nothing here asks the local file system. Malformed input gives empty or unchanged
// results, never an error.
//
// A database path starts with its server part:
//   server@path          SPX
//   server:path          TCP (server may carry a port: host/3050:path)
//   \\server\share\path  named pipe
// The server writes paths with "/" when current_company().linux is set, else with "\".

#include <QChar>
#include <QString>

namespace zeter {

// Numbers of the services interface.
enum class ServerProtocol : int { Tcp = 0, Spx = 1, NamedPipe = 2, Local = 3 };

QString to_slashes(const QString& path);
// Every "/" becomes "\", except the first "/" when it stands before the first "\" and is
// followed by a digit: the port of host/3050:...
QString to_backslashes(const QString& path);
QString to_server_path(const QString& path);
QChar path_separator();

// By the server's separator; with "\" the Windows rules (":" ends a drive too).
QString extract_file_name_srv(const QString& path);
QString extract_file_path_srv(const QString& path);

// Splits the server off the trimmed path. local == 1 or an empty path gives "Localhost"
// and Local. A path without a server part, or with "@" or ":" first, or "\\" without a
// further "\", leaves server and protocol as they were. After a split, each companion
// path (another database path of the same installation) whose own server part ends
// where the main path's does loses it too.
void split_database_path(QString& server, ServerProtocol& protocol, const QString& path, QString& first_companion,
                         QString& second_companion, int local = 0);
void split_database_path(QString& server, ServerProtocol& protocol, const QString& path, int local = 0);

// The path as the server sees it: a UNC path loses "\\" and the server name, on a Windows
// server also the share; a path with a drive ("C:") loses the drive; then to_server_path.
void path_on_server(QString& path);

// A database folder under the program folder turned into the same server's data folder.
QString map_drive_path(const QString& path);

// Joins a server prefix and a database file name (without asking the user). An empty
// prefix means the installation's map or, with a database folder, that folder.
QString compose_mapped_path(const QString& file_name, const QString& server_prefix = {});
// The first step alone: an empty prefix becomes the installation's map or, with a
// database folder, the server's folder of the file's folder (the file keeps its name).
void resolve_mapped_prefix(QString& file_name, QString& server_prefix);
// The joining alone: both in backslashes and trimmed; with a prefix the file loses its
// drive and a copy of the prefix at its start; "/" throughout for a Linux server.
QString join_mapped_path(const QString& file_name, const QString& server_prefix);

}  // namespace zeter
