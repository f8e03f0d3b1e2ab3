/*
 * Works out where a company's database stands and which login opens it, and writes both into a
 * connection definition. open_company_database does this from a request, open_firme_connection
 * uses it for the companies database and also opens the result, and test_database picks its folder
 * by an order of its own and tries to attach. They share the record of current_company(), which is
 * written as well as read: a call for company 0 or below fills ServerPath and ServerSharedPath
 * while they are empty, and test_database later consults ServerPath. The Merko login is shared
 * too, and each call of open_company_database sets it again.
 */
#include "core/startup/company_databases.h"

#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/connection_rules.h"
#include "core/db/db_error.h"
#include "core/paths/database_names.h"
#include "core/paths/server_paths.h"
#include "core/state/company_state.h"
#include "core/startup/server_logins.h"
#include "core/state/table_definitions.h"

#include <QDir>
#include <QFileInfo>

namespace zeter {

namespace {

// An empty folder stays empty, so joining it to a file name gives a relative name and not one at
// the root: "" + "firme.fdb" stays "firme.fdb", while "data" with '/' becomes "data/".
QString with_trailing(const QString& folder, QChar sep) {
    if (folder.isEmpty() || folder.endsWith('/') || folder.endsWith('\\')) return folder;
    return folder + sep;
}

}  // namespace

void open_company_database(db::Connection& c, const CompanyDatabaseRequest& r) {
    // Must come before the derived password below: it resets the Merko password to the
    // installation's own, so a later call would wipe the derived one out.
    init_server_login();
    TPodatkiPodjetja& cc = current_company();
    // Company 0 or below gets no folder level of its own, since with_trailing leaves the empty
    // name empty and the file lands directly in the data folder.
    const QString company_folder = r.company > 0 ? QString::number(r.company) : QString();
    QString program = cc.ime_programa;
    // Where table definitions exist, their program name wins over the company record's, and they
    // take over the current driver letter.
    if (TDatoteke* defs = table_definitions()) {
        defs->driver = cc.driver;
        program = defs->ime_programa;
    }
    QString map = r.map;
    int map_kind = r.map_kind;
    QString map_folder = r.map_folder;
    // Map, kind and folder are replaced together. A request that names a map keeps its own three
    // values, so they are not mixed with those of the installation.
    if (map.isEmpty()) {
        map = cc.map;
        map_kind = cc.map_tip;
        map_folder = cc.map_dir;
    }
    QString file_name = r.file_name;
    if (file_name.isEmpty()) file_name = company_database_path(-1, r.company);
    normalize_database_file_name(file_name, r.year, r.company);
    if (!r.server_login_source.trimmed().isEmpty()) {
        const QString password = derive_server_password(r.server_login_source);
        // Another installation's server never accepts this one's password: say why instead.
        if (password.isEmpty())
            throw db::DbException(QStringLiteral("Gesla strežniškega uporabnika za \"%1\" ni mogoče izpeljati: "
                                                 "ključ server_password_key ni nastavljen.")
                                      .arg(r.server_login_source.trimmed()));
        // The derived password goes into the shared login and stays there until the next
        // init_server_login, so a definition made for this request has to be written before
        // another company database is requested.
        database_login(TUporabnik::Merko).password = password;
    }

    // Local tables have no database to attach, so c is left as it came. The same holds below for a
    // driver letter other than 'O' or 'I'.
    if (cc.driver == 'S') return;
    if (cc.driver == 'O') {
        cc.ib_user = TUporabnik::Merko;
        define_connection('O', TUporabnik::Merko, cc.map, c, cc.user, cc.geslo);
        return;
    }
    if (cc.driver != 'I') return;

    // Local files of this machine use '/', server paths the server's separator.
    const QString local_default = with_trailing(cc.exe_dir, '/') + with_trailing(company_folder, '/') + file_name;
    // path is the name the server gets, local the name under which this machine looks for the same
    // file and creates its folder.
    QString path;
    QString local;
    if (map.isEmpty()) {
        path = local = local_default;
    } else {
        const QString win_company = with_trailing(company_folder, '\\');
        if (map_kind == 1 || map_kind == 2) {
            // For company 12 and file "x.fdb", kinds 1 and 2 give "\12\x.fdb" and kind 3 gives
            // "\x.fdb"; other kinds start from the program folder.
            path = "\\" + win_company + file_name;
        } else if (map_kind == 3) {
            path = "\\" + file_name;
        } else {
            path = with_trailing(cc.exe_dir, '\\') + win_company + file_name;
            path_on_server(path);
        }
        // Taken before the map is put in front of path, because from the next line on path is the
        // server's name and no longer fits behind map_folder.
        local = map_folder.isEmpty() ? local_default : map_folder + path;
        path = to_server_path(map + path);
    }
    // The first shared database sets this folder and later ones leave it alone. It is taken before
    // DBPath can replace the path, whereas ServerPath below is taken after.
    if (cc.ServerSharedPath.isEmpty() && r.company <= 0) cc.ServerSharedPath = extract_file_path_srv(path);
    // With the installation's own map, DBPath replaces the whole folder worked out above. The
    // local name no longer belongs to that file and is dropped.
    if (map == cc.map && !cc.DBPath.isEmpty()) {
        path = with_trailing(cc.DBPath, path_separator()) + file_name;
        local.clear();
        if ((cc.podatki_leto > 0 || r.past_year > 0) && !cc.DBPath2.isEmpty()) path = past_year_path(path, r.past_year);
    }
    if (cc.ServerPath.isEmpty() && r.company <= 0) cc.ServerPath = extract_file_path_srv(path);
    // The choice is also kept in the company record, so ib_user tells the login of the company
    // database defined last.
    cc.ib_user = program == QLatin1String("PANU") ? TUporabnik::Sysdba : TUporabnik::Merko;
    define_connection('I', cc.ib_user, path, c);

    // Also true when neither the request nor the installation names a map, since two empty maps
    // compare equal.
    const bool current_map = map_kind == 0 && map == cc.map;
    if (!(current_map || ((map_kind == 0 || map_kind == 2) && !map_folder.isEmpty()))) return;
    const DatabaseLogin& login = database_login(cc.ib_user);
    if (!cc.DBPath.isEmpty()) {
        // The file stands in DBPath, or in DBPATH2 for a past year moved there; the
        // name is taken after either separator, whatever the server's kind.
        const bool second = !cc.DBPath2.isEmpty() && path.startsWith(cc.DBPath2, Qt::CaseInsensitive);
        // Without a separator both searches give -1, so mid(0) keeps the whole name.
        const QString name = path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
        // Year -1 and company 0 go along because the name is already complete, and a path kind
        // other than 0 keeps test_database from applying the past-year rule again.
        if (!test_database(name, -1, 0, QString(), second ? 2 : 1) && r.create_if_missing)
            create_database(c.definition().param("DATABASE"), login.user, login.password);
    } else if (!local.isEmpty() && !QFileInfo::exists(local)) {
        // The folder is made even when the database itself is not to be created.
        QDir().mkpath(QFileInfo(local).absolutePath());
        if (r.create_if_missing) create_database(c.definition().param("DATABASE"), login.user, login.password);
    }
}

// The registry key name counts only together with a suffix: suffix "_A" and key "X" give
// "MERKO_FIRME_A_X", no suffix gives plain "MERKO_FIRME".
std::unique_ptr<db::Connection> open_firme_connection(bool create_if_missing, const QString& suffix) {
    QString name = QStringLiteral("MERKO_FIRME");
    if (!suffix.isEmpty()) {
        name += suffix;
        if (!current_company().RegKeyName.isEmpty()) name += "_" + current_company().RegKeyName;
    }
    auto c = std::make_unique<db::Connection>(name);
    CompanyDatabaseRequest r;
    r.company = 0;
    r.file_name = database_file_name(QStringLiteral("firme.fdb"), 0, 0);
    r.create_if_missing = create_if_missing;
    open_company_database(*c, r);
    c->open();
    return c;
}

// The first folder that fits wins: the caller's, then DBPath for kind 1 or DBPath2 for kind 2, the
// main connection's folder, the company's folder once ServerPath is known, DBPath, and last the
// program's folder through the map.
bool test_database(const QString& file_name, int year, int company, const QString& folder, int path_kind) {
    const TPodatkiPodjetja& cc = current_company();
    QString dir;
    if (!folder.isEmpty()) {
        dir = database_folder(company, folder);
    } else if (path_kind == 1 && !cc.DBPath.isEmpty()) {
        dir = cc.DBPath;
    } else if (path_kind == 2 && !cc.DBPath2.isEmpty()) {
        dir = cc.DBPath2;
    } else if (main_connection() && !main_connection()->definition().param("DATABASE").isEmpty()) {
        // Cut back to the last separator: "srv:/data/a.fdb" leaves "srv:/data/" when the separator
        // is '/'.
        dir = main_connection()->definition().param("DATABASE");
        const QChar sep = path_separator();
        while (!dir.isEmpty() && !dir.endsWith(sep)) dir.chop(1);
    } else if (!database_folder(company).isEmpty() && !cc.ServerPath.isEmpty()) {
        dir = database_folder(company);
    } else if (!cc.DBPath.isEmpty()) {
        dir = cc.DBPath;
    } else {
        dir = to_server_path(compose_mapped_path(with_trailing(cc.direktorij, path_separator())));
    }
    dir = with_trailing(dir, path_separator());
    QString full = dir + database_file_name(file_name, year, company);
    if (path_kind == 0 && !cc.DBPath2.isEmpty()) full = past_year_path(full, year);

    db::Connection c(QStringLiteral("TEST_BAZA_IME_LETO_%1").arg(year));
    // Tests as Merko whatever ib_user says, so the Merko password must be set before.
    define_connection('I', TUporabnik::Merko, full, c);
    try {
        c.open();
        c.close();
        return true;
    } catch (const db::DbException& e) {
        // An unsupported on-disk structure or a database in shutdown proves that the file is there
        // though it can't be opened, so both count as existing. Other errors count as missing.
        const QString m = e.message().toUpper();
        return (m.contains(QLatin1String("UNSUPPORTED")) && m.contains(QLatin1String("STRUCTURE"))) ||
               (m.contains(QLatin1String("DATABASE")) && m.contains(QLatin1String("SHUTDOWN")));
    }
}

// With DBPath set the file may be out of this machine's sight, so the server is asked by a test
// connection; otherwise a look at the file system is enough and needs no login.
bool company_database_ok(const QString& file_name, int year, int company, const QString& folder) {
    if (!current_company().DBPath.isEmpty()) return test_database(file_name, year, company, folder, 0);
    return QFileInfo::exists(database_folder(company, folder) + database_file_name(file_name, year, company));
}

}  // namespace zeter
