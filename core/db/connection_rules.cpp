/*
 * Fills a connection's definition for one of three server kinds, and creates or drops a database
 * through such a definition. define_connection closes the connection and writes driver, path,
 * login and options but opens nothing; create_database and drop_database put a local connection
 * through it and then open it. Host lookup and the dialect choice read the current company's
 * state, and the lookup and the login also write to it. The dialect hook is one global, to be set
 * before a definition that depends on it.
 */
#include "core/db/engine_messages.h"
#include "core/db/connection_rules.h"

#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/registration/registration_points.h"
#include "core/system/workstation.h"
#include "core/ui/messages.h"

namespace zeter {

namespace {
SqlDialectHook g_dialect_hook = nullptr;
// The callback reads the hook when it is called, so a hook set after this static initialiser has
// run still counts.
[[maybe_unused]] const bool g_dialect_hook_enrolled =
    enrol_registration_point("sql_dialect_hook", [] { return g_dialect_hook != nullptr; });
}  // namespace

void set_sql_dialect_hook(SqlDialectHook hook) { g_dialect_hook = hook; }
SqlDialectHook sql_dialect_hook() { return g_dialect_hook; }

QString server_of_path(const QString& path) { return path.isEmpty() ? QStringLiteral("Local") : QString(); }

// In "srv/3050:C:\data\a.fdb" the slash is at 3 and the colon at 8, so the host is "srv" and the
// result is its address followed by "/3050:C:\data\a.fdb".
QString resolve_server_host(const QString& path) {
    if (path.startsWith(QLatin1String("\\\\"))) return path;
    const int colon = path.indexOf(':');
    // A drive path such as "C:\data\a.fdb" has its first colon at 1 and stays as it is.
    if (colon < 2) return path;  // no ':' after the second character
    int end = colon;
    const int slash = path.indexOf('/');
    if (slash > 1 && slash < colon) end = slash;
    const QString host = path.left(end);
    if (host.contains('.')) return path;
    TPodatkiPodjetja& cc = current_company();
    QString ip;
    // The last lookup stays in the company's state, an empty answer included, so asking for the
    // same host again costs no second lookup.
    if (!cc.HostName.isEmpty() && cc.HostName == host) {
        ip = cc.HostIp;
    } else {
        ip = host_address_by_name(host);
        cc.HostName = host;
        cc.HostIp = ip;
    }
    if (ip.isEmpty() || ip == QLatin1String("0.0.0.0")) return path;
    return ip + path.mid(end);
}

void define_connection(QChar kind, TUporabnik login_kind, const QString& database_path, db::Connection& c,
                       const QString& user, const QString& password, bool force_dialect3) {
    c.close();
    auto& def = c.definition();
    def.clear();
    TPodatkiPodjetja& cc = current_company();
    if (kind == 'I') {
        const DatabaseLogin& login = database_login(login_kind);
        const QString u = user.isEmpty() ? login.user : user;
        // The stored password is used only when both arguments are empty; a given user with an
        // empty password keeps the empty one.
        const QString p = user.isEmpty() && password.isEmpty() ? login.password : password;
        def.driver_name = QStringLiteral("FB");
        def.set_param("DATABASE", resolve_server_host(database_path));
        def.set_param("USER_NAME", u);
        def.set_param("PASSWORD", p);
        def.set_param("PageSize", "8192");
        // The hook reads the database the definition names, so it runs once the path,
        // the user and the password are in place.
        bool dialect3 = force_dialect3 || cc.IBInfo.ver_fb_3x;
        // The hook is asked only while dialect 3 is still open and the server is flagged as 2.5;
        // without a hook, or with an answer other than 3, dialect 1 is set.
        if (!dialect3 && cc.IBInfo.ver_fb_25 && g_dialect_hook) dialect3 = g_dialect_hook(c) == 3;
        def.set_param("SQLDialect", dialect3 ? "3" : "1");
        def.set_param("CharacterSet", "WIN1250");
        def.set_param("Protocol", server_of_path(database_path));
        def.set_param("DriverID", "FB");
        def.fetch_on_demand = true;
        def.empty_string_is_null = false;
        def.lock_wait = !cc.LockNoWait;
        def.login_prompt = false;
        def.case_insensitive_sort = true;
        cc.IBInfo.UserName = u;
    } else if (kind == 'O') {
        def.driver_name = QStringLiteral("ORA");
        def.set_param("DATABASE", database_path);
        if (!user.isEmpty()) {
            def.set_param("USER_NAME", user);
            def.set_param("PASSWORD", password);
        }
        for (const char* line : {"NET PROTOCOL=TNS", "OPEN MODE=READ/WRITE", "SCHEMA CACHE SIZE=8", "SQLQRYMODE=SERVER",
                                 "SQLPASSTHRU MODE=SHARED AUTOCOMMIT", "SCHEMA CACHE TIME=-1", "MAX ROWS=-1",
                                 "BATCH COUNT=200", "ENABLE SCHEMA CACHE=False", "SCHEMA CACHE DIR=", "ENABLE BCD=False",
                                 "ENABLE IntegerS=True", "LIST SYNONYMS=NONE", "ROWSET SIZE=0", "BLOBS TO CACHE=255",
                                 "BLOB SIZE=32", "OBJECT MODE=True"})
            def.params << QString::fromLatin1(line);
        def.login_prompt = false;
        cc.IBInfo.UserName = user;
    } else if (kind == 'S') {
        def.driver_name = QStringLiteral("STANDARD");
        def.set_param("PATH", database_path);
    }
}

bool create_database(const QString& database_path, const QString& user, const QString& password) {
    db::Connection c;
    define_connection('I', TUporabnik::Merko, database_path, c, user, password);
    // Set after define_connection, which clears the definition and would drop it.
    c.definition().set_param("OpenMode", "Create");
    try {
        c.open();
    } catch (const db::DbException& e) {
        show_error(db::engine_error_text(e.message()));
        return false;
    }
    c.close();
    return true;
}

// False covers a failed open and a failed drop alike, and no message is shown.
bool drop_database(const QString& database_path, const QString& user, const QString& password) {
    db::Connection c;
    define_connection('I', TUporabnik::Merko, database_path, c, user, password, current_company().IBInfo.ver_fb_3x);
    try {
        c.open();
        c.drop_database();
        return true;
    } catch (const db::DbException&) {
        return false;
    }
}

}  // namespace zeter
