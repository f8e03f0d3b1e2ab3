/*
 * Changes the password of the server's SYSDBA account and keeps the login held in memory in step
 * with it. The dialog collects and checks the input, the chosen protocol decides the server
 * address, and a service login with the old password must succeed before the account is modified.
 * The user name and password are stored in the shared login entry only after the server has
 * accepted the change, so a failed attempt leaves that entry as it was.
 */
#include "users/shared/sysdba_password.h"

#include "core/db/db_error.h"
#include "core/db/services.h"
#include "core/paths/server_paths.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "paramdialog/ekran/form_ekran.h"

namespace zeter {

namespace {

const char* const kFailed = "Spreminjanje gesla SYSDBA uporabnika NI BILO USPEŠNO!";

}  // namespace

// Fills server on success and error on failure, never both. The cases are the row numbers of the
// dialog's protocol list, so reordering that list means changing them here too.
bool sysdba_service_server(const SysdbaChange& change, QString& server, QString& error) {
    switch (change.protocol) {
    case 0:
        // The local server over loopback: an in-process engine would accept any password.
        server = QStringLiteral("localhost");
        return true;
    case 1:
        server = change.server.trimmed();
        if (server.isEmpty()) server = QStringLiteral("localhost");
        return true;
    default:
        error = QStringLiteral("Protokol prenosa ni podprt na tem sistemu (samo Lokalni strežnik in TCP-IP).");
        return false;
    }
}

bool apply_sysdba_password_change(const SysdbaChange& change, const QString& caption) {
    // A reference, because the accepted user name and password are written back through it at the
    // end.
    DatabaseLogin& sysdba = database_login(TUporabnik::Sysdba);
    QString server, error;
    if (!sysdba_service_server(change, server, error)) {
        show_error(QString::fromUtf8(kFailed) + QStringLiteral("\r\n") + error);
        return false;
    }
    TSplash splash;
    splash.Init(caption.isEmpty() ? QStringLiteral("Spreminjanje SYSDBA gesla...") : caption);
    // One name serves the login, the modification and the stored entry; an entry without a user
    // falls back to SYSDBA.
    const QString user = sysdba.user.isEmpty() ? QStringLiteral("SYSDBA") : sysdba.user;
    db::ServiceManager service(db::ServiceLogin{server, user, change.old_password});
    try {
        service.attach();
    } catch (const db::DbException&) {
        // The splash is closed before the message on each path, so it does not stay up while the
        // message waits for an answer.
        splash.Done();
        show_error(QString::fromUtf8(kFailed) +
                   QStringLiteral("\r\nNapaka pri logiranju z uporabnikom SYSDBA.\r\nVerjetno je geslo za SYSDBA "
                                  "napačno ali spremenjeno."));
        return false;
    }
    bool ok = true;
    QString reason;
    try {
        db::ServerUser u;
        u.user_name = user;
        service.modify_user(u, change.new_password);
    } catch (const db::DbException& e) {
        ok = false;
        reason = QStringLiteral("Spremeni-Sysdba-User: ") + e.message();
    }
    splash.Done();
    if (!ok) {
        // The server's text names no password: it never saw one in a statement.
        show_error(QString::fromUtf8(kFailed) + QStringLiteral("\r\n") + reason);
        return false;
    }
    sysdba.user = user;
    sysdba.password = change.new_password;
    show_info(QStringLiteral("Spreminjanje gesla SYSDBA uporabnika je uspešno končano!"));
    return true;
}

void SpremembaSysdbaGesla1Click(QWidget* parent) {
    QString server;
    ServerProtocol protocol = ServerProtocol::Local;
    split_database_path(server, protocol, current_company().map);
    // Preselects the row that matches the current company's database path: a TCP path gives 1, a
    // named pipe 3, and a local path stays at 0.
    int initial = 0;
    switch (protocol) {
    case ServerProtocol::Tcp: initial = 1; break;
    case ServerProtocol::Spx: initial = 2; break;
    case ServerProtocol::NamedPipe: initial = 3; break;
    default: initial = 0; break;
    }
    SysdbaChange change;
    QString confirmation;
    // The fields are tied to change and confirmation, and javi_napako finds a field by the address
    // of its variable. Both are therefore declared before the dialog and must outlive it.
    paramdialog::TForm_ekran d(parent, QStringLiteral("Spreminjanje gesla SYSDBA uporabnika"));
    d.add_edit(QStringLiteral("Ime strežnika"), change.server, server, 60);
    d.add_combobox(QStringLiteral("Protokol prenosa"),
                   {QStringLiteral("Lokalni strežnik"), QStringLiteral("TCP-IP"), QStringLiteral("IPX-SPX"),
                    QStringLiteral("NETBUI")},
                   change.protocol, initial);
    d.dodaj_text(QString());
    d.dodaj_text(QString());
    d.add_password(QStringLiteral("Staro geslo za SYSDBA"), change.old_password, QString(), 40);
    d.dodaj_text(QString());
    d.add_password(QStringLiteral("Novo geslo za SYSDBA"), change.new_password, QString(), 40);
    d.add_password(QStringLiteral("Potrditev novega gesla"), confirmation, QString(), 40);
    // Shows the dialog again until the input passes or the user cancels. Only the first failed
    // check is reported in each round. Passwords are compared as typed, without trimming, so
    // blanks count as part of them.
    for (;;) {
        if (d.ShowModal() == paramdialog::kPrekini) return;
        if (change.old_password.isEmpty()) {
            d.javi_napako(QStringLiteral("Vnesi staro SYSDBA geslo!"), &change.old_password);
        } else if (change.new_password.isEmpty()) {
            d.javi_napako(QStringLiteral("Vnesi novo SYSDBA geslo!"), &change.new_password);
        } else if (confirmation.isEmpty()) {
            d.javi_napako(QStringLiteral("Vnesi potrditev novega SYSDBA gesla!"), &confirmation);
        } else if (confirmation != change.new_password) {
            d.javi_napako(QStringLiteral("Potrditev SYSDBA gesla se razlikuje od novega SYSDBA gesla!"), &confirmation);
        } else {
            break;
        }
    }
    apply_sysdba_password_change(change);
}

}  // namespace zeter
