/*
 * Opens, closes and looks for the company, companies and shared databases, and tells which
 * Firebird tools are installed. The connecting functions go through one helper that puts a new
 * connection object into the caller's pointer and turns a database error into false. The
 * program-wide shared connection is a plain pointer to an object owned by a caller, so it is
 * emptied before that object goes away. The existence tests choose between a local data folder, a
 * server and the installation's own folders by the current company's DBPath.
 */
#include "admin/company_connections.h"

#include "admin/program_globals.h"
#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/db_error.h"
#include "core/fbtools/firebird_tools.h"
#include "core/paths/database_names.h"
#include "core/paths/folder_slash.h"
#include "core/startup/company_databases.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"

#include <QDir>
#include <QFileInfo>

namespace zeter {

namespace {

bool open_named(std::unique_ptr<db::Connection>& connection, const QString& name, int company, const QString& file_name,
                bool create_missing) {
    // Whatever the caller held is destroyed here. After a failure the pointer holds a new,
    // unopened connection, so it is not null; exceptions other than DbException pass on to the
    // caller.
    connection = std::make_unique<db::Connection>(name);
    try {
        CompanyDatabaseRequest r;
        r.company = company;
        r.file_name = file_name;
        r.create_if_missing = create_missing;
        open_company_database(*connection, r);
        connection->open();
        return true;
    } catch (const db::DbException&) {
        return false;
    }
}

// The tools folder under the flags of one version, the program's own flags put back.
QString tools_folder_of(bool fb25, bool newest) {
    TPodatkiIBInfo& info = current_company().IBInfo;
    // info refers to the program's own settings, which the search works from, so a full copy is
    // kept and put back before returning.
    const TPodatkiIBInfo kept = info;
    info.ver_fb_25 = true;
    // With (true, false) only the 2.5 flag remains set; with (false, true) all four are set.
    info.ver_fb_3x = info.ver_fb_4x = info.ver_fb_5x = newest;
    if (fb25) info.ver_fb_3x = info.ver_fb_4x = info.ver_fb_5x = false;
    // Asked quietly: a version without tools is simply not installed.
    const QString folder = find_firebird_tools_folder();
    info = kept;
    return folder;
}

bool tools_installed(const QString& folder, const QString& marker) {
    // The search may answer with the folder of another version, so the version's marker must be in
    // the path before the folder counts.
    if (!folder.contains(marker, Qt::CaseInsensitive)) return false;
    if (QFileInfo(folder).isDir()) return true;
    QString other = folder;
    // The longer name is tested first because it contains the shorter one; otherwise "Program
    // Files (x86)" would become "Program Files (x86) (x86)".
    if (other.contains(QLatin1String("Program Files (x86)"), Qt::CaseInsensitive))
        other.replace(QLatin1String("Program Files (x86)"), QLatin1String("Program Files"), Qt::CaseInsensitive);
    else
        other.replace(QLatin1String("Program Files"), QLatin1String("Program Files (x86)"), Qt::CaseInsensitive);
    // An unchanged path holds neither name and was already tested above.
    return other != folder && QFileInfo(other).isDir();
}

}  // namespace

void connect_company_database(int company, std::unique_ptr<db::Connection>& connection, bool create_missing, QChar kind) {
    // D and P, in either case, choose documents and attachments; any other character means the
    // company database itself.
    const QChar k = kind.toUpper();
    const QString file = k == u'D'   ? documents_database_path(company)
                         : k == u'P' ? attachments_database_path(-1, company)
                                     : company_database_path(-1, company);
    // The result is not passed on, so a caller learns of a failure only from connected().
    open_named(connection, QStringLiteral("BAZA_PODJETJE_IX"), company, file, create_missing);
}

void disconnect_company_database(std::unique_ptr<db::Connection>& connection) { disconnect_database(connection); }

bool connect_companies_database(std::unique_ptr<db::Connection>& connection) {
    return open_named(connection, QStringLiteral("BAZA_FIRME"), 0, QStringLiteral("firme.fdb"), false);
}

// open_named destroys the connection held before, so the global pointer must be emptied first or
// it would point to a destroyed object.
bool connect_shared_database(std::unique_ptr<db::Connection>& connection) {
    // The program's shared connection is this one while it is open (the cx grid layouts,
    // rules and extra columns live there); an earlier one is let go first.
    set_shared_connection(nullptr);
    const bool opened = open_named(connection, QStringLiteral("BAZA_SKUPNA"), 0, QStringLiteral("skupna.fdb"), false);
    if (opened && connection->connected()) set_shared_connection(connection.get());
    return opened;
}

bool connect_database_file(std::unique_ptr<db::Connection>& connection, int company, const QString& file_name) {
    return open_named(connection, QStringLiteral("BAZA_DIR_") + QString::number(company), company, file_name, false);
}

void disconnect_database(std::unique_ptr<db::Connection>& connection) {
    if (!connection) return;
    // Done before the object is destroyed, and only if the global pointer is this very connection;
    // closing another database leaves it alone.
    if (shared_connection() == connection.get()) set_shared_connection(nullptr);
    connection->close();
    connection.reset();
}

namespace {

// The hidden data folder when it is a folder of this machine, which the in-process engine
// opens (the program writes it so without a server); empty when it is a server's.
QString local_hidden_folder() {
    const QString dbpath = current_company().DBPath;
    // Only a path with a leading slash counts as local: "/data" gives "/data/", while
    // "server:/data" gives an empty text.
    return dbpath.startsWith(u'/') ? with_slash(dbpath) : QString();
}

}  // namespace

bool company_database_exists(int company, const QString& folder) {
    // Must come before hidden_layout(), which is also true for a local hidden folder and would
    // send the question to test_database.
    if (const QString hidden = local_hidden_folder(); !hidden.isEmpty())
        return QFileInfo::exists(hidden + company_database_path(-1, company));
    if (hidden_layout()) return test_database(QStringLiteral("merko.fdb"), -1, company, {}, 1);
    // The folder argument matters only here: "/data" and company 12 lead to a file in "/data/12/".
    const QString dir = with_slash(QDir::fromNativeSeparators(folder));
    return QFileInfo::exists(dir + QString::number(company) + u'/' +
                             database_file_name(QStringLiteral("merko.fdb"), -1, company));
}

bool shared_database_exists(const QString& file_name, bool report) {
    const QString name = file_name.toUpper();
    const QString hidden = local_hidden_folder();
    // The two hidden cases use the upper-case name, while the installation folder is searched with
    // the name as passed.
    const bool exists = !hidden.isEmpty() ? QFileInfo::exists(hidden + database_file_name(name, -1, 0))
                        : hidden_layout() ? test_database(name, -1, 0, {}, 1)
                                          : QFileInfo::exists(installation_folder() + database_file_name(file_name, -1, 0));
    if (!exists && report) show_warning(QStringLiteral("Baza ") + name + QStringLiteral(" ne obstaja!"));
    return exists;
}

bool firebird25_installed() { return tools_installed(tools_folder_of(true, false), QStringLiteral("Firebird_2_5")); }

bool firebird50_installed() { return tools_installed(tools_folder_of(false, true), QStringLiteral("Firebird_5_0")); }

bool hidden_layout() { return !current_company().DBPath.isEmpty(); }

}  // namespace zeter
