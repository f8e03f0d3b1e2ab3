#pragma once
// The suite's own server users: MERKO (with its derived password) and PUBLIC, created on
// a Firebird server through the security service or gsec, and on Firebird 3 and later
// given the rights to create databases. The menu items and the command-line words
// (IbUser, FbUser, Public) ask the server in the same dialog; no password is ever put on
// a command line.

#include "core/db/services.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>

namespace zeter {

// The services login of SYSDBA on the installation's server: host (and port) of the MAP
// or IP setting of merko.ini, "localhost" for a local data folder.
db::ServiceLogin installation_sysdba_login();

// Whether SYSDBA can attach to the services manager; the error text otherwise.
bool test_security_service(const db::ServiceLogin& login, QString* error = nullptr);

// Sets the user's password, changing an existing user in place or adding a new one; on
// Firebird 3 and later with the admin role. The error text of a failure (an empty
// password changes nothing).
bool replace_server_user(const db::ServiceLogin& login, const QString& user, const QString& password,
                         QString* error = nullptr);

// What the dialogs of the server users ask.
struct ServerUserParams {
    QString server;           // "Ime strežnika"
    int protocol = 0;         // 0 "Lokalni strežnik", 1 "TCP-IP", 2 "IPX-SPX", 3 "NETBUI"
    int kind = 0;             // 0 SuperServer, 1 CS-Windows, 2 and 3 CS-Linux, 4 CS with the file typed,
                              // 5 Debian's Firebird 3
    QString password_file;    // the server's security database
    QString sysdba_password;  // as typed; empty: the default SYSDBA password
    QString user_password;    // PUBLIC's
    // Found before the dialog: a Firebird 2.5 and a 5.0 server on this computer, and whether
    // the installation's MAP was empty (then a local 5.0 server is "Localhost/3055", and the
    // name without the port is the 2.5 server's).
    bool fb25 = false;
    bool fb50 = false;
    bool map_empty = false;
    QString fb25_server;
};

// The dialogs' defaults from a MAP setting: its server part, and the protocol by its form
// ("server:" TCP-IP, "server@" IPX-SPX, "\\server\" NETBUI); none gives "Localhost", local.
ServerUserParams server_user_defaults(const QString& map);
// The password file a server kind sets (1 to 3 and 5, by the table of the dialog); 0 and
// 4 keep the typed one.
QString kind_password_file(int kind, bool public_user, const QString& typed);
// The services login of SYSDBA on the dialog's server ("Localhost" and a local protocol:
// this machine).
db::ServiceLogin server_user_login(const ServerUserParams& params);

// The dialog "Instalacija uporabnika MERKO za FIREBIRD" (kind 'F', else INTERBASE) or, with
// public_user, "Instalacija uporabnika PUBLIC". On confirmation the password file follows
// the kind and SYSDBA's password is stored, or reset to the default when left empty;
// nullopt when cancelled.
std::optional<ServerUserParams> ask_server_user_params(QChar kind, bool public_user);

// IBUSER (kind 'I') and FBUSER (kind 'F'): the MERKO user. A second argument "D" shows
// the service errors. On the installation's server, or on the one the dialog gave. True
// when the user was added.
bool add_merko_server_user(QChar kind, const QStringList& arguments, const std::optional<db::ServiceLogin>& login = {});
// The GSEC way of one user on the dialog's server and password file: the tools' gsec
// deletes the user and adds it again with the password, in one session. The SYSDBA login
// goes in gsec's environment and the commands with the new password on its standard
// input: no password is on its command line. False, with the reason, when gsec is
// missing, cannot be started or fails.
bool gsec_replace_user(const ServerUserParams& params, const QString& user, const QString& password,
                       QString* error = nullptr);

// The maker's user as the dialog asked it: by the GSEC way with TCP-IP and a password
// file, else by the security service; then, where the dialog found them, the settings of
// a local Firebird 5.0 server and the same user on the Firebird 2.5 server. messages
// shows the service errors. True when the user was added.
bool add_merko_server_user_as_asked(QChar kind, const ServerUserParams& params, bool messages = true);
// PUBLIC as the dialog asked it, by the GSEC way or the security service.
bool add_public_server_user_as_asked(const ServerUserParams& params, bool messages = true);

// The words IbUser (kind 'I'), FbUser ('F') and Public: the menu items' dialog, then the
// user as asked; a second argument "D" shows the service errors. True when the user was
// added or the dialog was cancelled.
bool install_merko_server_user(QChar kind, const QStringList& arguments);
bool install_public_server_user(const QStringList& arguments);

// PUBLIC with the given password, or with that of the setting "public_user_password".
bool add_public_server_user(const QStringList& arguments, const std::optional<db::ServiceLogin>& login = {},
                            const QString& password = {});

}  // namespace zeter
