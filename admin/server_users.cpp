#include "admin/server_users.h"

#include "admin/data_folder.h"
#include "core/db/connection.h"
#include "core/db/connection_rules.h"
#include "core/db/db_error.h"
#include "core/paths/merko_ini.h"
#include "core/paths/server_paths.h"
#include "core/settings/settings.h"
#include "core/sql/executor.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "core/ui/batch_run.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"

namespace zeter {

namespace {

const QString kNotAdded = QStringLiteral(" NI BILO USPEŠNO! Možne napake:\r\n-Napaka pri logiranju z uporabnikom SYSDBA.\r\n"
                                         "Verjetno je geslo za SYSDBA napačno ali spremenjeno.\r\n-Firebird server ni štartan.");

bool show_service_errors(const QStringList& arguments) { return arguments.value(1).toUpper() == QLatin1String("D"); }

int server_major_version(const db::ServiceLogin& login) {
    try {
        db::ServiceManager svc(login);
        svc.attach();
        const QString v = svc.server_version();  // "LI-V3.0.11.33637 Firebird 3.0"
        const qsizetype at = v.indexOf(QLatin1String("-V"));
        return at < 0 ? 0 : v.mid(at + 2).section(u'.', 0, 0).toInt();
    } catch (const db::DbException&) {
        return 0;
    }
}

// The grants of Firebird 3 and later, by SQL as SYSDBA on the server's sample database;
// any error is swallowed (the user exists without them).
bool grant_database_rights(const db::ServiceLogin& login) {
    db::Connection c(QStringLiteral("Local-Employee"));
    const QString server = login.server.isEmpty() ? QStringLiteral("localhost") : login.server;
    define_connection(u'I', TUporabnik::Sysdba, server + QStringLiteral(":employee.fdb"), c, login.user, login.password);
    try {
        c.open();
    } catch (const db::DbException&) {
        return false;
    }
    QString error;
    for (const char* sql : {"grant create, drop database to user merko", "grant create, drop database to role rdb$admin",
                            "grant rdb$admin to merko"}) {
        execute_sql_ex(QString::fromLatin1(sql), false, c.name(), false, 0, &error);
        if (!error.isEmpty()) break;
    }
    c.close();
    return error.isEmpty();
}

QString version_text(int major) {
    return major >= 5 ? QStringLiteral("FB-5.0") : major == 4 ? QStringLiteral("FB-4.0") : QStringLiteral("FB-3.0");
}

// The service way of one user: test, delete and add, with the user's texts.
bool add_user(const QString& shown_name, const QString& user, const QString& password, bool messages) {
    const db::ServiceLogin login = installation_sysdba_login();
    TSplash splash;
    splash.Init(QStringLiteral("Dodajanje uporabnika ") + shown_name + QStringLiteral("..."));
    QString error;
    if (!test_security_service(login, &error)) {
        splash.Done();
        if (messages) show_error(QStringLiteral("Aktivacija-IBSecSrv: ") + error);
        show_info(QStringLiteral("Dodajanje uporabnika ") + shown_name + kNotAdded);
        note_batch_failure();
        return false;
    }
    const bool added = replace_server_user(login, user, password, &error);
    splash.Done();
    if (!added) {
        if (messages) show_error(QStringLiteral("Dodaj/Spremeni/Brisi-User: ") + error);
        show_info(QStringLiteral("Dodajanje uporabnika ") + shown_name +
                  QStringLiteral(" NI BILO USPEŠNO!\r\nUporabnik ") + shown_name.toUpper() +
                  QStringLiteral(" verjetno že obstaja."));
        note_batch_failure();
        return false;
    }
    show_info(QStringLiteral("Dodajanje uporabnika ") + shown_name.toUpper() + QStringLiteral(" je končano!"));
    return true;
}

}  // namespace

db::ServiceLogin installation_sysdba_login() {
    const QString ini = settings_ini_path();
    QString map = read_ini_value(ini, QStringLiteral("IP")).trimmed();
    if (map.isEmpty()) map = read_ini_value(ini, QStringLiteral("MAP")).trimmed();
    QString server;
    ServerProtocol protocol = ServerProtocol::Local;
    QString c1, c2;
    split_database_path(server, protocol, map, c1, c2, 0);
    if (protocol == ServerProtocol::Local || server.isEmpty()) server = QStringLiteral("localhost");
    const DatabaseLogin& sysdba = database_login(TUporabnik::Sysdba);
    return {server, sysdba.user.isEmpty() ? QStringLiteral("SYSDBA") : sysdba.user, sysdba.password};
}

bool test_security_service(const db::ServiceLogin& login, QString* error) {
    try {
        db::ServiceManager svc(login);
        svc.attach();
        svc.detach();
        return true;
    } catch (const db::DbException& e) {
        if (error) *error = e.message();
        return false;
    }
}

bool replace_server_user(const db::ServiceLogin& login, const QString& user, const QString& password, QString* error) {
    if (password.isEmpty()) {
        if (error) *error = QStringLiteral("Geslo uporabnika %1 ni podano.").arg(user);
        return false;
    }
    const bool admin_role = server_major_version(login) >= 3;
    db::ServerUser u;
    u.user_name = user;
    u.admin = admin_role;
    // An existing user is changed in place: deleting it first would leave the suite
    // without its login when the add then fails. Each call on an attachment of its own.
    try {
        bool exists = false;
        {
            db::ServiceManager svc(login);
            for (const db::ServerUser& known : svc.users())
                if (known.user_name.compare(user, Qt::CaseInsensitive) == 0) exists = true;
        }
        db::ServiceManager svc(login);
        if (exists)
            svc.modify_user(u, password);
        else
            svc.add_user(u, password);
        return true;
    } catch (const db::DbException& e) {
        if (error) *error = e.message();
        return false;
    }
}

bool add_merko_server_user(QChar kind, const QStringList& arguments) {
    TPodatkiPodjetja& cc = current_company();
    const bool firebird = kind.toUpper() == u'F';
    cc.driver_name = firebird ? QStringLiteral("FIREBIRD") : QStringLiteral("INTRBASE");
    cc.driver = u'I';
    const QString password = firebird ? derive_server_password({}) : legacy_server_password();
    if (password.isEmpty()) {
        show_error(QStringLiteral("Geslo uporabnika MERKO ni nastavljeno (nastavitev \"%1\" v razdelku Gesla).")
                       .arg(firebird ? QStringLiteral("server_user_password") : QStringLiteral("legacy_server_password")));
        note_batch_failure();
        return false;
    }
    database_login(TUporabnik::Merko).password = password;
    if (!add_user(QStringLiteral("Merko"), QStringLiteral("MERKO"), password, show_service_errors(arguments))) return false;
    const db::ServiceLogin login = installation_sysdba_login();
    const int major = server_major_version(login);
    if (major >= 3 && grant_database_rights(login))
        show_info(QStringLiteral("Dodajanje pravic uporabnika MERKO za ") + version_text(major) +
                  QStringLiteral(" je končano.\r\n(dodane pravice: grant rdb$admin, grant create database)"));
    return true;
}

bool add_public_server_user(const QStringList& arguments) {
    const QString password = read_setting(QStringLiteral("Gesla"), QStringLiteral("public_user_password"), QString(), false,
                                          RegistryRoot::Default, true)
                                 .toString();
    if (password.isEmpty()) {
        show_error(QStringLiteral("Vnesi geslo uporabnika PUBLIC! (nastavitev \"public_user_password\" v razdelku Gesla)"));
        note_batch_failure();
        return false;
    }
    return add_user(QStringLiteral("PUBLIC"), QStringLiteral("PUBLIC"), password, show_service_errors(arguments));
}

}  // namespace zeter
