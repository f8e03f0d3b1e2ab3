/*
 * Opens the companies database and, when the server refuses it for its on-disk structure, tries a
 * way out that suits the age of that structure. The first attempt leaves a connection and an error
 * text; that text, together with the file's header, decides whether the database is too new or too
 * old for the server. A newer one is tried again on another port, while an older one is archived
 * and restored or renamed. Each further attempt replaces both the connection and the error text,
 * so whatever is needed from an earlier refusal is copied beforehand. The current company's
 * settings are shared state, and a change of port stays in them afterwards.
 */
#include "admin/companies_database.h"

#include "admin/batch_operations.h"
#include "admin/database_structure.h"
#include "admin/moves/move_recovery.h"
#include "admin/program_globals.h"
#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/server_answer.h"
#include "core/files/zip_files.h"
#include "core/paths/database_names.h"
#include "core/paths/server_names.h"
#include "core/registration/registration_points.h"
#include "core/server/server_info.h"
#include "core/startup/company_databases.h"
#include "core/state/company_state.h"
#include "core/ui/message_marks.h"
#include "core/ui/messages.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace zeter {

namespace {

// Defines and opens the connection; errors are kept in error, never thrown.
std::unique_ptr<db::Connection> open_once(QString& error, QString& trouble) {
    // Both texts are emptied first, so that a successful second attempt does not carry the reason
    // of the failed one.
    error.clear();
    trouble.clear();
    auto c = std::make_unique<db::Connection>(QStringLiteral("MERKO_FIRME"));
    CompanyDatabaseRequest r;
    r.company = 0;
    r.file_name = database_file_name(QStringLiteral("firme.fdb"), 0, 0);
    // Never a new register while a move's journal is there: the register may be on its way.
    const QFileInfo journal(move_journal_path());
    // exists() follows a link and is false when its target is gone; isSymLink() still sees such a
    // broken link, so that counts as a journal too.
    r.create_if_missing = !journal.exists() && !journal.isSymLink();
    try {
        open_company_database(*c, r);
        c->open();
    } catch (const db::DbException& e) {
        error = e.message();
        trouble = db::server_trouble_text(e, c->definition().param(QStringLiteral("DATABASE")));
    } catch (const std::exception& e) {
        // Only a database exception gives a server trouble text; after any other exception trouble
        // stays empty and error alone tells the reason.
        error = QString::fromUtf8(e.what());
    }
    // The connection is returned after a failure too, so callers test connected() and not the
    // pointer, and can still read its definition.
    return c;
}

void reopen(CompaniesDatabase& d) {
    // The old connection is closed before the new one is opened, so the file is not held by this
    // object while it is replaced or reached through other settings.
    if (d.connection) d.connection->close();
    d.connection.reset();
    d.connection = open_once(d.error, d.server_trouble);
}

bool contains_all(const QString& text, std::initializer_list<const char*> parts) {
    for (const char* p : parts)
        if (!text.contains(QLatin1String(p), Qt::CaseInsensitive)) return false;
    return true;
}

QString companies_file() { return installation_folder() + database_file_name(QStringLiteral("firme.fdb"), 0, 0); }
QString shared_file() { return installation_folder() + database_file_name(QStringLiteral("skupna.fdb"), 0, 0); }

// The time is read at each call. A caller that moves two files calls this once and uses the result
// for both, so that the pair can be recognised by the same suffix.
QString time_suffix(const QString& extension) {
    return QStringLiteral("-fb25-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")) +
           extension;
}

// The newer server's name by its refusal ("support 13.1" Firebird 5.0, "support 13."
// Firebird 4.0, else Firebird 3.0).
QString refusing_server_name(const QString& error) {
    // The longer text must be tested first: "support 13.1" also contains "support 13." and would
    // otherwise be named Firebird-4.0.
    if (error.contains(QLatin1String("support 13.1"), Qt::CaseInsensitive)) return QStringLiteral("Firebird-5.0");
    if (error.contains(QLatin1String("support 13."), Qt::CaseInsensitive)) return QStringLiteral("Firebird-4.0");
    return QStringLiteral("Firebird-3.0");
}

// "ArhResFb4": both databases zipped beside themselves, then archived with the embedded
// server and restored with this one in place.
void archive_old_with_embedded_server(const CompaniesDatabase& d) {
    const QString suffix = time_suffix(QStringLiteral(".zip"));
    const QString companies = companies_file();
    const bool companies_zipped = zip_files(companies, old_structure_name(companies, suffix), false, {}, true);
    // The shared database is zipped only after the companies database was, and a missing file
    // leaves this false. The flag later decides whether the shared database is restored at all, so
    // it is not rebuilt in place without a zip beside it.
    const bool shared_zipped = companies_zipped && QFileInfo::exists(shared_file()) &&
                               zip_files(shared_file(), old_structure_name(shared_file(), suffix), false, {}, true);
    if (!companies_zipped) return;
    // The operation is a replaceable point and may be unset. The zips already made then stay, and
    // the databases are left as they were.
    if (!batch_operations().embedded_archive_restore) {
        show_warning(point_unavailable("batch.embedded_archive_restore"));
        return;
    }
    QString path = d.connection->definition().param(QStringLiteral("DATABASE"));
    // Drops the server part up to the first colon: "server:/data/firme.fdb" becomes
    // "/data/firme.fdb". Without a colon indexOf gives -1, so mid(0) keeps the whole text.
    path = path.mid(path.indexOf(u':') + 1);
    batch_operations().embedded_archive_restore(path, path);
    if (shared_zipped) {
        const QString firme = database_file_name(QStringLiteral("firme.fdb"), 0, 0);
        QString shared = path;
        // The last occurrence is taken, so that a folder of the same name earlier in the path is
        // not replaced instead of the file name.
        const qsizetype at = shared.lastIndexOf(firme, -1, Qt::CaseInsensitive);
        if (at >= 0) shared.replace(at, firme.size(), database_file_name(QStringLiteral("skupna.fdb"), 0, 0));
        batch_operations().embedded_archive_restore(shared, shared);
    }
}

// A Firebird 2.x database on this newer server. False when the program must end.
bool handle_old_structure(CompaniesDatabase& d, const QString& server, const QStringList& arguments) {
    // value(0) gives an empty string for an empty list, so a start without arguments simply does
    // not match. After the archive the program goes on even if the reopening failed; the reason is
    // then in d.error.
    if (arguments.value(0).compare(QLatin1String("ArhResFb4"), Qt::CaseInsensitive) == 0) {
        archive_old_with_embedded_server(d);
        reopen(d);
        return true;
    }
    // Copied now because reopen overwrites d.error, while the closing warning must show the first
    // refusal.
    const QString server_error = d.error;
    QString suffix;
    // Files are renamed only when the server is named Firebird-3.0. For 4.0 and 5.0 nothing is
    // touched, recreated stays false and the warning at the end asks the user to rename.
    if (!server.contains(QLatin1String("5.0")) && !server.contains(QLatin1String("4.0"))) {
        suffix = time_suffix(QStringLiteral(".fdb"));
        const QString companies = companies_file();
        // QFile::rename never replaces a file that is already there.
        if (QFile::rename(companies, old_structure_name(companies, suffix))) {
            // Reached only once the companies file has moved. If the shared file is missing or
            // cannot be renamed, the flag stays false and the message names the companies database
            // alone.
            d.shared_renamed = QFileInfo::exists(shared_file()) &&
                               QFile::rename(shared_file(), old_structure_name(shared_file(), suffix));
            reopen(d);
            // The old file is out of the way, so reopen can create an empty database under the
            // usual name. Only a working connection counts as recreated; otherwise the warning
            // below is shown, although the file has been renamed.
            d.recreated = d.connection->connected();
        }
    }
    const QString upper_server = server.toUpper();
    if (d.recreated) {
        const QString names = QStringLiteral("ZAVIZ.FDB") + (d.shared_renamed ? QStringLiteral(" in SKUPNA.FDB") : QString());
        const QString new_names = (QStringLiteral("firme") + suffix).toUpper() +
                                  (d.shared_renamed ? QStringLiteral(" in ") + (QStringLiteral("skupna") + suffix).toUpper()
                                                    : QString());
        show_info(QStringList{upper_server + QStringLiteral(" - POZOR!"), QString(),
                              QStringLiteral("Baza ") + names +
                                  QStringLiteral(" je v strukturi zapisa Firebird-2.5 in je ni mogoče odpreti z novim ") +
                                  server + u'.',
                              QStringLiteral("Baza je bila preimenovana v ") + new_names + u'.', QString(),
                              QStringLiteral("Za obnovitev podatkov je v ZETER potrebno restavrirati bazo ZAVIZ (in SKUPNA) "
                                             "preko menuja"),
                              QStringLiteral("Razno.Restavriranje vseh podjetij (Nov FB) iz Arhiv-Firme-Fb25 in "
                                             "Arhiv-Skupna-Fb25."),
                              QString(),
                              QStringLiteral("Sedaj bo s ") + server +
                                  QStringLiteral(" kreirana nova baza ZAVIZ.FDB in zagnal se bo podprogram"),
                              QStringLiteral("Restavriranje vseh podjetij (Nov FB) za restavriranje Firme-Fb25 in "
                                             "Skupna-Fb25.")}
                      .join(kCrLf));
        return true;
    }
    show_warning(QStringList{upper_server + QStringLiteral(" - POZOR!"), QString(),
                             QStringLiteral("Baza ZAVIZ.FDB je v strukturi zapisa Firebird-2.5 in je ni mogoče odpreti s ") +
                                 server + u'.',
                             QStringLiteral("Bazo ZAVIZ (in SKUPNA) je potrebno preimenovati, ponovno zagnati Zeter, da se "
                                            "kreira"),
                             QStringLiteral("nova baza ZAVIZ in potem restavriranje podatkov iz Arhiv-Firme-Fb25, "
                                            "Arhiv-Skupna-Fb25."),
                             QString(), QStringLiteral("Opis napake: "), server_error}
                     .join(kCrLf));
    // False makes open_companies_database set terminate.
    return false;
}

}  // namespace

QString old_structure_name(const QString& file, const QString& suffix) {
    // Only the last extension is replaced, and the folder is cut from the text itself, so its
    // slashes stay as given. Example: "/data/firme.fdb" has 15 characters and its file name 9, so
    // the first 6, "/data/", are kept, and suffix "-x.zip" gives "/data/firme-x.zip".
    const QFileInfo f(file);
    const QString folder = file.left(file.size() - f.fileName().size());
    return folder + f.completeBaseName() + suffix;
}

CompaniesDatabase open_companies_database(const QStringList& arguments) {
    TPodatkiPodjetja& cc = current_company();
    CompaniesDatabase d;
    // The attempt comes before the test of existence because it may itself create the missing
    // file.
    d.connection = open_once(d.error, d.server_trouble);
    // Without DBPath the file is looked for on disk; with it, test_database is asked instead.
    d.exists = cc.DBPath.isEmpty() ? QFileInfo::exists(companies_file())
                                   : test_database(database_file_name(QStringLiteral("firme.fdb"), 0, 0), -1, 0,
                                                   QString(), 1);
    if (!d.exists) return d;

    // What the server says of the database, and what its header page says when it refused it.
    read_server_info(cc.IBInfo, d.connection.get(), QString(), false);
    // Kept apart from d.error because the test for an old structure further down still needs the
    // first refusal.
    const QString refusal = d.connection->connected() ? QString() : d.error;
    const DatabaseStructure structure =
        cc.DBPath.isEmpty() && !d.connection->connected() ? read_database_structure(companies_file()) : DatabaseStructure{};
    // Either sign is enough: the server's text or the header's major number. For example, a
    // refusal with "found 13.0" counts as newer. A successful connection leaves refusal empty, so
    // the text cannot match.
    const bool newer = contains_all(refusal, {"unsupported", "structure", "found 13."}) ||
                       (structure.firebird && structure.major >= 13);
    if (newer) {
        // A Firebird 4.0 / 5.0 database: its own server listens on port 3055.
        const QString map = cc.map;
        cc.map = set_port_in_map(cc.map, QStringLiteral("3055"), false);
        cc.DBPath = set_port_in_map(cc.DBPath, QStringLiteral("3055"), false);
        cc.DBPath2 = set_port_in_map(cc.DBPath2, QStringLiteral("3055"), false);
        // Opening again makes sense only if the port changed something: an unchanged map with an
        // empty DBPath would lead to the same refusal.
        if (cc.map != map || !cc.DBPath.isEmpty()) reopen(d);
        if (!d.connection->connected()) {
            const QString name = database_structure_name(structure).isEmpty() ? QStringLiteral("Firebird-4.0")
                                                                             : database_structure_name(structure);
            show_warning(QStringList{QStringLiteral("Baza ZAVIZ.FDB je v strukturi zapisa ") + name +
                                         QStringLiteral(" in je ni mogoče odpreti s strežnikom tega računalnika."),
                                     QString(), QStringLiteral("Opis napake: "), d.error}
                             .join(kCrLf));
            d.terminate = true;
            return d;
        }
    } else if (cc.IBInfo.DBSQLDialect == 3 && d.connection->connected()) {
        reopen(d);
    }

    if (cc.DBPath.isEmpty() && !d.connection->connected()) {
        // The text must hold both the found and the supported version, as in "found 11.2" with
        // "support 12.2". In the header, major above 0 rules out an unread number, and 12 counts
        // as neither old nor newer.
        const bool old = (contains_all(refusal, {"unsupported", "structure", "found 11."}) &&
                          (contains_all(refusal, {"support 12."}) || contains_all(refusal, {"support 13."}))) ||
                         (structure.firebird && structure.major > 0 && structure.major <= 11);
        if (old && !handle_old_structure(d, refusing_server_name(refusal), arguments)) d.terminate = true;
    }
    // Afterwards a text in error means that the database is there but not open.
    if (d.connection->connected()) d.error.clear();
    return d;
}

}  // namespace zeter
