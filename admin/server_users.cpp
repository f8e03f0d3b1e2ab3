/*
 * Adds the users MERKO and PUBLIC to the database server. A dialog collects the server, protocol,
 * password file and SYSDBA password; the request then goes through the security service, or
 * through the gsec tool for TCP-IP with a named password file. For MERKO, rights are granted by
 * SQL afterwards on servers of version 3 or later. The SYSDBA and MERKO passwords pass between the
 * steps through the shared login table, so the dialog has to store the SYSDBA password before a
 * service login is built. A failed add is shown and noted for the batch run.
 */
#include "admin/server_users.h"

#include "admin/company_connections.h"
#include "admin/data_folder.h"
#include "admin/program_globals.h"
#include "core/db/connection.h"
#include "core/db/connection_rules.h"
#include "core/db/db_error.h"
#include "core/db/engine_messages.h"
#include "core/fbtools/firebird_tools.h"
#include "core/paths/folder_slash.h"
#include "core/paths/ini_values.h"
#include "core/paths/merko_ini.h"
#include "core/paths/server_paths.h"
#include "core/settings/settings.h"
#include "core/sql/executor.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "core/system/process_runner.h"
#include "core/ui/batch_run.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/interfaces/param_dialog.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace zeter {

namespace {

const QString kNotAdded = QStringLiteral(" NI BILO USPEŠNO! Možne napake:\r\n-Napaka pri logiranju z uporabnikom SYSDBA.\r\n"
                                         "Verjetno je geslo za SYSDBA napačno ali spremenjeno.\r\n-Firebird server ni štartan.");

// The second element of the arguments switches the engine's own error texts on. value(1) gives an
// empty string for a shorter list, which leaves them off.
bool show_service_errors(const QStringList& arguments) { return arguments.value(1).toUpper() == QLatin1String("D"); }

// Returns 0 when the server cannot be reached or its version text has no "-V". The callers compare
// with 3, so an unknown server gets neither the admin flag nor the grants.
int server_major_version(const db::ServiceLogin& login) {
    try {
        db::ServiceManager svc(login);
        svc.attach();
        const QString v = svc.server_version();  // "LI-V3.0.11.33637 Firebird 3.0"
        // For "LI-V3.0.11.33637 Firebird 3.0" the mark is found at 2, the text from 4 on starts
        // with "3.0.11", and the part before its first point gives 3.
        const qsizetype at = v.indexOf(QLatin1String("-V"));
        return at < 0 ? 0 : v.mid(at + 2).section(u'.', 0, 0).toInt();
    } catch (const db::DbException&) {
        return 0;
    }
}

// The companies database of the installation on that server ("host:folder" of the MAP
// setting + firme.fdb), empty when the MAP names another server or none.
QString register_on_server(const QString& server) {
    const QString map = read_ini_value(settings_ini_path(), QStringLiteral("MAP")).trimmed();
    const qsizetype colon = map.indexOf(u':');
    // A colon at position 1 follows a drive letter, as in "C:\data", and -1 means there is none,
    // so the server name needs at least two characters. With MAP "srv1:/data" and server "SRV1"
    // the result starts with "SRV1:" and ends with "firme.fdb".
    if (colon <= 1 || map.left(colon).compare(server, Qt::CaseInsensitive) != 0) return {};
    return server + u':' + with_server_separator(map.mid(colon + 1)) + QStringLiteral("firme.fdb");
}

// The grants of Firebird 3 and later, by SQL as SYSDBA on the server's sample database,
// or, where the server has none, on the installation's companies database there (the
// database creators are the server's, whichever database grants them). Any error is
// swallowed (the user exists without them).
bool grant_database_rights(const db::ServiceLogin& login) {
    db::Connection c(QStringLiteral("Local-Employee"));
    const QString server = login.server.isEmpty() ? QStringLiteral("localhost") : login.server;
    bool opened = false;
    // The databases are tried in turn until one opens. register_on_server gives an empty name when
    // the installation is not on this server.
    for (const QString& database : {server + QStringLiteral(":employee.fdb"), register_on_server(server)}) {
        if (database.isEmpty()) continue;
        c.definition().clear();
        define_connection(u'I', TUporabnik::Sysdba, database, c, login.user, login.password);
        try {
            c.open();
            opened = true;
            break;
        } catch (const db::DbException&) {
        }
    }
    if (!opened) return false;
    // The password was set through the security service just before: a statement that
    // carried it would put it into the SQL trace and the error log.
    QString error;
    for (const char* sql : {"grant create, drop database to user merko", "grant create, drop database to role rdb$admin",
                            "grant rdb$admin to merko", "alter user merko grant admin role"}) {
        // The statements run in order and the first error ends them, so later grants are not
        // attempted; the connection is still closed below.
        if (!error.isEmpty()) break;
        execute_sql_ex(QString::fromLatin1(sql), false, c.name(), false, 0, &error);
    }
    c.close();
    return error.isEmpty();
}

// The callers have checked for version 3 or later before, so the last branch stands for 3, while 5
// and above share one text.
QString version_text(int major) {
    return major >= 5 ? QStringLiteral("FB-5.0") : major == 4 ? QStringLiteral("FB-4.0") : QStringLiteral("FB-3.0");
}

// The service way of one user: test, delete and add, with the user's texts.
bool add_user(const db::ServiceLogin& login, const QString& shown_name, const QString& user, const QString& password,
              bool messages) {
    TSplash splash;
    splash.Init(QStringLiteral("Dodajanje uporabnika ") + shown_name + QStringLiteral("..."));
    QString error;
    // The login is tried on its own first, so that a wrong SYSDBA password or a stopped server
    // gets its own text and is not reported as a failure to add the user.
    if (!test_security_service(login, &error)) {
        splash.Done();
        // The engine's text is extra and depends on messages; the plain text after it is shown
        // regardless, and the failure is noted for the batch.
        if (messages) show_error(QStringLiteral("Aktivacija-IBSecSrv: ") + db::engine_error_text(error));
        show_info(QStringLiteral("Dodajanje uporabnika ") + shown_name + kNotAdded);
        note_batch_failure();
        return false;
    }
    const bool added = replace_server_user(login, user, password, &error);
    splash.Done();
    if (!added) {
        if (messages) show_error(QStringLiteral("Dodaj/Spremeni/Brisi-User: ") + db::engine_error_text(error));
        show_info(QStringLiteral("Dodajanje uporabnika ") + shown_name +
                  QStringLiteral(" NI BILO USPEŠNO!\r\nUporabnik ") + shown_name.toUpper() +
                  QStringLiteral(" verjetno že obstaja."));
        note_batch_failure();
        return false;
    }
    show_info(QStringLiteral("Dodajanje uporabnika ") + shown_name.toUpper() + QStringLiteral(" je končano!"));
    return true;
}

// The maker's user's password for the server kind, stored in the logins; empty after the
// error when it is not set up.
QString merko_password(QChar kind) {
    TPodatkiPodjetja& cc = current_company();
    const bool firebird = kind.toUpper() == u'F';
    cc.driver_name = firebird ? QStringLiteral("FIREBIRD") : QStringLiteral("INTRBASE");
    cc.driver = u'I';
    const QString password = firebird ? derive_server_password({}) : legacy_server_password();
    if (password.isEmpty()) {
        show_error(firebird ? QStringLiteral("Geslo uporabnika MERKO za strežnik Firebird ni nastavljeno. Nastavi ga "
                                             "namestitev programa v nastavitvah gesel (razdelek Gesla).")
                            : QStringLiteral("Geslo uporabnika MERKO za strežnik InterBase ni nastavljeno. Nastavi ga "
                                             "namestitev programa v nastavitvah gesel (razdelek Gesla)."));
        note_batch_failure();
        return {};
    }
    // Later steps take the password from here: the add on the Firebird 2.5 server in
    // add_merko_server_user_as_asked reads it back.
    database_login(TUporabnik::Merko).password = password;
    return password;
}

const QString kCrLf = QStringLiteral("\r\n");

// The GSEC way with its texts: shown_name "Merko" or "PUBLIC".
bool add_user_by_gsec(const ServerUserParams& p, const QString& shown_name, const QString& user, const QString& password) {
    TSplash splash;
    splash.Init(QStringLiteral("Dodajanje uporabnika ") + shown_name + QStringLiteral("..."));
    QString error;
    const bool ok = gsec_replace_user(p, user, password, &error);
    splash.Done();
    const QString upper = shown_name.toUpper();
    const QString where = u'"' + p.server + u':' + p.password_file + u'"';
    if (ok) {
        show_info(QStringLiteral("Dodajanje uporabnika ") + upper + QStringLiteral(" je končano!") + kCrLf + kCrLf +
                  QStringLiteral("Uporabnik ") + upper + QStringLiteral(" se je uspešno dodal, če je bila pravilna pot") +
                  kCrLf + QStringLiteral("in ime datoteke gesel ") + where + u'.');
        return true;
    }
    // The test relies on the exact start of the text that gsec_replace_user gives for a missing
    // tool; changing it there sends this case to the other message.
    if (error.startsWith(QLatin1String("Ne najdem datoteke")))
        show_info(error + kCrLf + QStringLiteral("Dodajanje uporabnika ") + shown_name + QStringLiteral(" NI BILO USPEŠNO!"));
    else
        show_info(QStringLiteral("Dodajanje uporabnika ") + shown_name + QStringLiteral(" NI BILO USPEŠNO!") + kCrLf +
                  QStringLiteral("Uporabnik ") + upper + QStringLiteral(" verjetno že obstaja.") +
                  (error.isEmpty() ? QString() : kCrLf + error));
    note_batch_failure();
    return false;
}

// "C:" of a Windows path, empty for a path without a drive.
QString drive_letter_of(const QString& path) { return path.size() >= 2 && path[1] == u':' ? path.left(2) : QString(); }

}  // namespace

// Replaces the user by two gsec runs, a delete and then an add. The SYSDBA login travels in the
// environment and the commands on standard input, so neither password is among the arguments of
// the process.
bool gsec_replace_user(const ServerUserParams& p, const QString& user, const QString& password, QString* error) {
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    const QString folder = find_firebird_tools_folder();
    // An empty folder still gives an absolute path, so a gsec that could be found through the
    // search path is not started instead.
    const QString tool = (folder.isEmpty() ? QStringLiteral("/") : folder) + firebird_tool_file_name(FirebirdTool::Gsec, folder);
    if (!QFileInfo(tool).isFile() || !QFileInfo(tool).isExecutable())
        return fail(QStringLiteral("Ne najdem datoteke ") + tool + u'.');
    // One word each on gsec's command lines: a blank or a quote would change the command.
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_$]{1,31}$"));
    if (!word.match(user).hasMatch()) return fail(QStringLiteral("Ime uporabnika %1 ni dovoljeno.").arg(user));
    if (password.isEmpty()) return fail(QStringLiteral("Geslo uporabnika %1 ni podano.").arg(user));
    if (password.contains(QRegularExpression(QStringLiteral("[\\s\"']"))))
        return fail(QStringLiteral("Geslo uporabnika %1 vsebuje presledek ali narekovaj: po poti GSEC ga ni mogoče nastaviti.")
                        .arg(user));
    const DatabaseLogin& sysdba = database_login(TUporabnik::Sysdba);
    RunOptions o;
    o.timeout_ms = 120000;
    o.capture_output = true;
    o.environment.insert(QStringLiteral("ISC_USER"), sysdba.user.isEmpty() ? QStringLiteral("SYSDBA") : sysdba.user);
    o.environment.insert(QStringLiteral("ISC_PASSWORD"), sysdba.password);
    o.give_standard_input = true;
    const QStringList arguments = {QStringLiteral("-database"), p.server.trimmed() + u':' + p.password_file.trimmed()};
    // The delete runs to its end before the add starts; only the add's result counts.
    o.standard_input = (QStringLiteral("delete ") + user + QStringLiteral("\nquit\n")).toUtf8();
    const RunResult deleted = run_and_wait(tool, arguments, o);
    // A delete that ran and failed is accepted, since the user may not exist yet; only a tool that
    // would not start ends the work here.
    if (!deleted.started) return fail(QStringLiteral("Dodaj-User-Merko-Gsec: ") + deleted.error_text);
    o.standard_input = (QStringLiteral("add ") + user + QStringLiteral(" -pw ") + password + QStringLiteral("\nquit\n")).toUtf8();
    const RunResult added = run_and_wait(tool, arguments, o);
    if (!added.started) return fail(QStringLiteral("Dodaj-User-Merko-Gsec: ") + added.error_text);
    if (!added.finished || added.crashed || added.exit_code != 0) {
        QString said = QString::fromLocal8Bit(added.standard_error + added.standard_output).trimmed();
        // The password is masked before the text is cut to 500 characters. Cut first, a password
        // lying across the limit would stay as an unmasked piece.
        said.replace(password, QStringLiteral("***"));
        return fail(said.left(500));
    }
    return true;
}

// Picks the way from the dialog's answers, then completes the set-up: MAP for a new local Firebird
// 5.0, and the same user on an older server beside it.
bool add_merko_server_user_as_asked(QChar kind, const ServerUserParams& p, bool messages) {
    // gsec needs the password file by name, so the protocol alone is not enough. TCP-IP with kind
    // 2 arrives here with /usr/local/firebird/security2.fdb, while kind 0 with an empty file field
    // goes through the service.
    const bool gsec = p.protocol == 1 && !p.password_file.trimmed().isEmpty();
    bool ok = false;
    if (gsec) {
        const QString password = merko_password(kind);
        if (password.isEmpty()) return false;
        ok = add_user_by_gsec(p, QStringLiteral("Merko"), QStringLiteral("MERKO"), password);
        const db::ServiceLogin login = server_user_login(p);
        const int major = ok ? server_major_version(login) : 0;
        if (major >= 3 && grant_database_rights(login))
            show_info(QStringLiteral("Dodajanje pravic uporabnika MERKO za ") + version_text(major) +
                      QStringLiteral(" je končano.\r\n(dodane pravice: grant rdb$admin, grant create database)"));
    } else {
        // The list is shaped like command arguments because show_service_errors reads its second
        // element; the first is left empty.
        ok = add_merko_server_user(kind, {QString(), messages ? QStringLiteral("D") : QString()}, server_user_login(p));
    }
    // A local Firebird 5.0 server: the installation's settings name it where they name none.
    if (ok && p.fb50 && p.map_empty && p.protocol == 0 && p.server.contains(QLatin1String("/3055"))) {
        const QString ini = with_slash(installation_folder()) + QStringLiteral("merko.ini");
        QString map = read_ini_value(ini, QStringLiteral("MAP")).trimmed();
        // A MAP already in the file is kept and only copied into the company state; the settings
        // are written when it is empty.
        if (map.isEmpty()) {
            // Server Localhost/3055 and a folder on drive C: give "Localhost/3055:C:"; without a
            // drive the value ends with the colon.
            map = p.server + u':' + drive_letter_of(installation_folder());
            write_ini_value(ini, QStringLiteral("PARAMS"), QStringLiteral("DriverName"), QStringLiteral("FIREBIRD"));
            write_ini_value(ini, QStringLiteral("PARAMS"), QStringLiteral("DBEXT"), QStringLiteral("fdb"));
            write_ini_value(ini, QStringLiteral("PARAMS"), QStringLiteral("MAP"), p.server + u':' + drive_letter_of(ini));
        }
        current_company().map = map;
    }
    // fb25_server is filled only when the dialog's default was moved to the 5.0 server. This add
    // runs even when the first one failed, and its own failure makes the whole result false
    // without undoing anything on the first server.
    if (p.fb25 && !p.fb25_server.isEmpty()) {
        ServerUserParams older = p;
        older.server = p.fb25_server;
        const QString password = database_login(TUporabnik::Merko).password;
        if (!add_user(server_user_login(older), QStringLiteral("Merko (FB-25)"), QStringLiteral("MERKO"), password,
                      messages))
            ok = false;
    }
    return ok;
}

bool add_public_server_user_as_asked(const ServerUserParams& p, bool messages) {
    if (p.protocol == 1 && !p.password_file.trimmed().isEmpty())
        return add_user_by_gsec(p, QStringLiteral("PUBLIC"), QStringLiteral("PUBLIC"), p.user_password);
    return add_public_server_user({QString(), messages ? QStringLiteral("D") : QString()}, server_user_login(p),
                                  p.user_password);
}

namespace {

// Without a screen the dialog cannot ask (and would wait for ever): the word fails and says why.
bool dialog_can_ask() {
    if (!is_batch_run()) return true;
    show_error(QStringLiteral("Uporabnika strežnika ni mogoče dodati brez zaslona: strežnik in geslo za SYSDBA se "
                              "vpišeta v oknu. Zaženite program na namizju."));
    note_batch_failure();
    return false;
}

}  // namespace

bool install_merko_server_user(QChar kind, const QStringList& arguments) {
    if (!dialog_can_ask()) return false;
    const std::optional<ServerUserParams> p = ask_server_user_params(kind, false);
    // A cancelled dialog returns true and notes no failure, because the user chose not to add
    // anyone.
    return !p || add_merko_server_user_as_asked(kind, *p, show_service_errors(arguments));
}

bool install_public_server_user(const QStringList& arguments) {
    if (!dialog_can_ask()) return false;
    const std::optional<ServerUserParams> p = ask_server_user_params(u'F', true);
    return !p || add_public_server_user_as_asked(*p, show_service_errors(arguments));
}

// The login for calls that give none: IP is preferred to MAP, and a local or unnamed server
// becomes localhost. The password is whatever the login table holds at the moment of the call.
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

// Attaches and detaches without reading or changing a user, so success proves the server and the
// login, not the right to manage users.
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

// Adds the user, or sets a new password for an existing one. When the engine refuses, error
// receives its raw text, which add_user translates before showing it.
bool replace_server_user(const db::ServiceLogin& login, const QString& user, const QString& password, QString* error) {
    if (password.isEmpty()) {
        if (error) *error = QStringLiteral("Geslo uporabnika %1 ni podano.").arg(user);
        return false;
    }
    // This call uses an attachment of its own. A server that cannot be reached gives false here
    // and is reported by the calls in the try block.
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

// The grants follow only after a successful add. A failed grant merely leaves out the closing
// message and does not change the result, since the user is there already.
bool add_merko_server_user(QChar kind, const QStringList& arguments, const std::optional<db::ServiceLogin>& given) {
    const QString password = merko_password(kind);
    if (password.isEmpty()) return false;
    const db::ServiceLogin login = given ? *given : installation_sysdba_login();
    if (!add_user(login, QStringLiteral("Merko"), QStringLiteral("MERKO"), password, show_service_errors(arguments))) return false;
    const int major = server_major_version(login);
    if (major >= 3 && grant_database_rights(login))
        show_info(QStringLiteral("Dodajanje pravic uporabnika MERKO za ") + version_text(major) +
                  QStringLiteral(" je končano.\r\n(dodane pravice: grant rdb$admin, grant create database)"));
    return true;
}

bool add_public_server_user(const QStringList& arguments, const std::optional<db::ServiceLogin>& login,
                            const QString& typed) {
    // A typed password goes before the stored setting; with neither, nothing is sent to the
    // server.
    const QString password = !typed.isEmpty() ? typed
                                              : read_setting(QStringLiteral("Gesla"), QStringLiteral("public_user_password"),
                                                             QString(), false, RegistryRoot::Default, true)
                                                    .toString();
    if (password.isEmpty()) {
        show_error(QStringLiteral("Vnesi geslo uporabnika PUBLIC! (nastavitev \"public_user_password\" v razdelku Gesla)"));
        note_batch_failure();
        return false;
    }
    return add_user(login ? *login : installation_sysdba_login(), QStringLiteral("PUBLIC"), QStringLiteral("PUBLIC"), password,
                    show_service_errors(arguments));
}

// Turns a MAP value into the dialog's first answers. A MAP that is empty, local or without a
// server gives Localhost and protocol 0.
ServerUserParams server_user_defaults(const QString& map) {
    ServerUserParams p;
    QString server;
    ServerProtocol protocol = ServerProtocol::Local;
    split_database_path(server, protocol, map);
    if (map.trimmed().isEmpty() || server.isEmpty() || protocol == ServerProtocol::Local) {
        p.server = QStringLiteral("Localhost");
        p.protocol = 0;
        return p;
    }
    p.server = server;
    // The numbers are positions in the protocol list of ask_server_user_params: 0 local, 1 TCP-IP,
    // 2 IPX-SPX, 3 NETBUI.
    p.protocol = protocol == ServerProtocol::Spx ? 2 : protocol == ServerProtocol::NamedPipe ? 3 : 1;
    return p;
}

// kind is the position in the dialog's list of server kinds. Entries 1, 2, 3 and 5 have a fixed
// file that replaces what was typed; 0 and 4 keep the typed name, which may be empty.
QString kind_password_file(int kind, bool public_user, const QString& typed) {
    switch (kind) {
        case 1:
            return public_user ? QStringLiteral("c:\\Program Files\\Firebird\\Firebird_2_5\\security2.fdb")
                               : QStringLiteral("c:\\Program Files (x86)\\Firebird\\Firebird_2_5\\security2.fdb");
        case 2: return QStringLiteral("/usr/local/firebird/security2.fdb");
        case 3: return QStringLiteral("/opt/firebird/security2.fdb");
        case 5: return QStringLiteral("/var/lib/firebird/3.0/system/security3.fdb");
        default: return typed;
    }
}

db::ServiceLogin server_user_login(const ServerUserParams& p) {
    QString server = p.server.trimmed();
    // A local server keeps a name with a slash, because the slash carries the port:
    // "Localhost/3055" stays, while "Localhost", or a plain name under protocol 0, becomes
    // "localhost".
    if (p.protocol == 0 || server.isEmpty() || server.compare(QLatin1String("Localhost"), Qt::CaseInsensitive) == 0)
        server = server.contains(u'/') ? server : QStringLiteral("localhost");
    const DatabaseLogin& sysdba = database_login(TUporabnik::Sysdba);
    return {server, sysdba.user.isEmpty() ? QStringLiteral("SYSDBA") : sysdba.user, sysdba.password};
}

// Returns nullopt when the dialog is cancelled or cannot be made. It also changes shared state:
// the program folder and, for MERKO, the driver in the company state at the start, and the SYSDBA
// password in the login table at the end.
std::optional<ServerUserParams> ask_server_user_params(QChar kind, bool public_user) {
    TPodatkiPodjetja& cc = current_company();
    cc.exe_dir = installation_folder();
    if (!public_user) {
        const bool firebird = kind.toUpper() == u'F';
        cc.driver_name = firebird ? QStringLiteral("FIREBIRD") : QStringLiteral("INTRBASE");
        cc.driver = u'I';
    }
    QString map = cc.map;
    if (map.trimmed().isEmpty()) map = read_ini_value(settings_ini_path(), QStringLiteral("MAP")).trimmed();
    ServerUserParams defaults = server_user_defaults(map);
    ServerUserParams p;
    if (!public_user) {
        p.fb25 = firebird25_installed();
        p.fb50 = firebird50_installed();
        p.map_empty = map.trimmed().isEmpty();
        // With no MAP and Firebird 5.0 present, the default "Localhost" is kept in fb25_server and
        // the dialog offers "Localhost/3055" instead.
        if (p.fb50 && p.map_empty && defaults.protocol == 0) {
            p.fb25_server = defaults.server;
            defaults.server += QStringLiteral("/3055");
        }
    }
    const QString caption = public_user ? QStringLiteral("Instalacija uporabnika PUBLIC")
                                        : QStringLiteral("Instalacija uporabnika MERKO za ") +
                                              (kind.toUpper() == u'F' ? QStringLiteral("FIREBIRD") : QStringLiteral("INTERBASE"));
    std::unique_ptr<TForm_ekran> dialog = create_param_dialog(caption);
    if (!dialog) return std::nullopt;
    const QString file_one = kind_password_file(1, public_user, {});
    const QStringList kinds = {QStringLiteral("SuperServer (Windows ali Linux)"),
                               QStringLiteral("CS-Windows (datoteka:  ") + file_one,
                               QStringLiteral("CS-Linux (datoteka:  /usr/local/firebird/security2.fdb"),
                               QStringLiteral("CS-Linux (datoteka:  /opt/firebird/security2.fdb"),
                               QStringLiteral("CS (Win ali linux) - spodaj vpisano ime datoteke gesel"),
                               QStringLiteral("Firebird 3.0 (Debian, datoteka:  /var/lib/firebird/3.0/system/security3.fdb")};
    const QStringList protocols = {QStringLiteral("Lokalni strežnik"), QStringLiteral("TCP-IP"), QStringLiteral("IPX-SPX"),
                                   QStringLiteral("NETBUI")};
    if (public_user) dialog->add_password(QStringLiteral("Geslo uporabnika PUBLIC"), p.user_password, {});
    // The dialog is given members of p, and they hold the answers after ShowModal, so p has to
    // stay in place while the dialog is used.
    dialog->add_edit(QStringLiteral("Ime strežnika"), p.server, defaults.server);
    dialog->add_combobox(QStringLiteral("Protokol prenosa"), protocols, p.protocol, defaults.protocol, false, false, true, {},
                         true);
    if (public_user) dialog->dodaj_text(QString());
    dialog->add_radiogroup(QStringLiteral("Vrsta strežnika za dodajanje uporabnika Merko"), kinds, p.kind, 0);
    dialog->add_edit(QStringLiteral("Polno ime datoteke gesel"), p.password_file, {});
    if (public_user) dialog->dodaj_text(QString());
    dialog->add_password(public_user ? QStringLiteral("Geslo uporabnika SYSDBA") : QStringLiteral("Geslo za SYSDBA"),
                         p.sysdba_password, {});
    dialog->dodaj_text(QStringLiteral("(Geslo SYSDBA uporabnika je potrebno vnesti, kadar je privzeto geslo spremenjeno.)"));
    // A result of 2 leaves with nullopt; a missing PUBLIC password is reported on its field and
    // the same dialog is shown again.
    for (;;) {
        if (dialog->ShowModal() == 2) return std::nullopt;
        if (public_user && p.user_password.isEmpty()) {
            dialog->javi_napako(QStringLiteral("Vnesi geslo uporabnika PUBLIC!"), &p.user_password);
            continue;
        }
        break;
    }
    // Done after the loop, so that a kind with a fixed file overrides the typed name. The later
    // choice between gsec and the service depends on whether this value is empty.
    p.password_file = kind_password_file(p.kind, public_user, p.password_file.trimmed());
    // Stored before the return because server_user_login and gsec_replace_user read it from the
    // login table. An empty answer stands for default_admin_password().
    database_login(TUporabnik::Sysdba).password = p.sysdba_password.isEmpty() ? default_admin_password() : p.sysdba_password;
    return p;
}

}  // namespace zeter
