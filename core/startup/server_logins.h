#pragma once
// The database logins and the passwords that stand for fixed values of the suite's
// programs. Each password is a setting (program-independent section "Gesla") so that no
// secret is built into the program.

#include <QString>

namespace zeter {

namespace db {
struct ConnectionDefinition;
}

// Fills database_logins: Sysdba = "SYSDBA" with the administrator password, Merko = "MERKO"
// with an empty password until init_server_login runs.
void init_database_logins();

QString default_admin_password();  // setting "default_admin_password", default "masterkey"
QString server_user_password();    // setting "server_user_password"
QString legacy_server_password();  // setting "legacy_server_password"
QString admin_password_1();
QString admin_password_2();
QString admin_password_3();
// The fourth administrator password, accepted by the batch archive and restore dialogs.
QString admin_password_4();
// True when the entered password is one of the three; both sides are compared trimmed
// and upper-cased.
bool is_admin_password(const QString& entered);
// The same over the four of the batch dialogs.
bool is_batch_admin_password(const QString& entered);
// The refusal of an administrator password that is not one of them. Where none is set (a
// new installation), it also says which setting to make and in which settings file.
QString admin_password_refusal(bool batch = false);

// Logs the definition in as SYSDBA with the installation's password (password empty) or
// the one given: only the administrator sees every attachment and may read every table.
void use_sysdba_login(db::ConnectionDefinition& definition, const QString& password = {});

// Sets the Merko password for the current server kind (before a company database opens).
void init_server_login();

// Whether the Merko user logs in to the security service of the current map's server
// (or of this machine when local) with the password.
bool check_server_login(const QString& password, bool local);

// The Merko password of the server that a login source (the name of an installation)
// stands for: seven lower-case letters of HMAC-SHA256 over the trimmed, upper-cased source
// under the key of the suite's installations (setting "server_password_key"), so every
// program with that key derives the same password. Without a key there is no rule and the
// result is empty; an empty source is this installation's own login (the server user
// password).
QString derive_server_password(const QString& source);

}  // namespace zeter
