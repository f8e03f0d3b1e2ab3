#pragma once
// Changing the Firebird server's SYSDBA password through the security service: the
// dialog, and the change itself, which first proves the old password with a service
// login. The program's default SYSDBA login takes the new password only once the server
// accepted it; passwords travel only in the services parameter block.

#include <QString>

class QWidget;

namespace zeter {



// Dialog choices: 0 "Lokalni strežnik" (the server on this machine, over loopback: the
// embedded engine checks no password), 1 "TCP-IP"; 2 "IPX-SPX" and 3 "NETBUI" do not
// exist here.
struct SysdbaChange {
    QString server;
    int protocol = 0;
    QString old_password;
    QString new_password;
};

// The service's address for the choice; false (with the reason) when it cannot be reached.
bool sysdba_service_server(const SysdbaChange& change, QString& server, QString& error);

// Tests the login with the old password, then modifies SYSDBA; shows the outcome. True
// when the server changed the password (then database_logins' SYSDBA entry holds it).
bool apply_sysdba_password_change(const SysdbaChange& change, const QString& caption = {});

// The menu item "Spreminjanje SYSDBA uporabnika".
void SpremembaSysdbaGesla1Click(QWidget* parent);

}  // namespace zeter
