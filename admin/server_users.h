#pragma once
// The suite's own server users: MERKO (with its derived password) and PUBLIC, created on
// the installation's Firebird server through the security service, and on Firebird 3
// and later given the rights to create databases. Run unattended from the command line
// (IbUser, FbUser, Public): the server is the one of merko.ini's MAP (or IP), the
// SYSDBA password the installation's setting; no password is ever put on a command line.

#include "core/db/services.h"

#include <QChar>
#include <QString>
#include <QStringList>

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

// IBUSER (kind 'I') and FBUSER (kind 'F'): the MERKO user. A second argument "D" shows
// the service errors. True when the user was added.
bool add_merko_server_user(QChar kind, const QStringList& arguments);
// PUBLIC with the password of the setting "public_user_password".
bool add_public_server_user(const QStringList& arguments);

}  // namespace zeter
