#pragma once
// Our own words on a database at a server that did not open or went away: which file at
// which address, and, where the address is this machine, whether Firebird's server is
// installed there and answers on its port. The engine's text stays as it is; these
// sentences go beside it.

#include <QString>

#include <optional>

namespace zeter::db {

class DbException;

enum class ServerTrouble {
    None,          // not a server's trouble
    NotAnswering,  // the attach found no server at the address
    LoginRefused,  // the server refused the user name or password
    Lost,          // the server stopped answering on an open connection
};

ServerTrouble server_trouble_of(const DbException& e);

struct ServerAddress {
    QString host;  // empty: the path names no server (embedded)
    int port = 3050;
    QString file;  // the database's file name, without its folder
};
// "host:path", "host/port:path" ("C:\..." and "/..." name no server).
ServerAddress server_address_of(const QString& database_path);
bool is_this_machine(const QString& host);

// Firebird's server on this machine: its program installed, and a server taking
// connections on the port.
struct LocalServerState {
    bool installed = false;
    bool answering = false;
};
LocalServerState local_server_state(int port);

// The sentences for the trouble (local: the state of this machine's server, when the
// address is this machine); empty for ServerTrouble::None or a path with no server.
QString server_trouble_text(ServerTrouble trouble, const ServerAddress& address,
                            const std::optional<LocalServerState>& local);
// The same for an exception, this machine's server looked at where the address is local.
QString server_trouble_text(const DbException& e, const QString& database_path);

}  // namespace zeter::db
