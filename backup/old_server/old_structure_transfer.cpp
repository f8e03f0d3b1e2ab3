/*
 * Carries a single database from the old structure to the new one in two halves that share a map
 * of row counts. backup_old_structure runs the old gbak and fills the map from its output;
 * restore_new_structure restores with the installed server, counts the rows again and compares.
 * The backup must therefore come first, and its map must be passed on unchanged. A local target is
 * restored under another name and swapped in at the end, while a target on a server is written
 * directly.
 */
#include "backup/old_server/old_structure_transfer.h"

#include "admin/database_structure.h"
#include "admin/firebird_versions.h"
#include "backup/backup_engine.h"
#include "backup/database_archiver.h"
#include "backup/restore_verification.h"
#include "core/db/connection.h"
#include "core/fbtools/firebird_tools.h"
#include "core/paths/server_paths.h"
#include "core/state/company_state.h"
#include "core/system/system_error_text.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zeter {

namespace {

// Firebird 2.5 reads every older structure too.
const QString kOldServerKey = QStringLiteral("2_5");

// "srv:/data/a.fdb" becomes server "srv" and path "/data/a.fdb", the 1 skipping the colon.
// Anything not recognised as a TCP address is taken as local. An empty local_path is the mark by
// which restore_new_structure knows a target on a server.
DatabaseAddress address_of(const QString& database) {
    DatabaseAddress a;
    const QString p = database.trimmed();
    QString server;
    ServerProtocol protocol = ServerProtocol::Local;
    if (!p.startsWith(u'/')) split_database_path(server, protocol, p);
    if (protocol == ServerProtocol::Tcp && !server.isEmpty()) {
        a.server = server;
        a.path = p.mid(server.size() + 1);
    } else {
        a.path = p;
        a.local_path = p;
    }
    return a;
}

// Counts over a connection of its own, which closes when the function returns, so none from here
// is left on the copy when it is renamed.
std::optional<QMap<QString, qint64>> rows_of(const QString& database, const DatabaseLogin& login, QString* error) {
    db::Connection c;
    c.definition().driver_name = QStringLiteral("FB");
    c.definition().set_param(QStringLiteral("DATABASE"), database);
    c.definition().set_param(QStringLiteral("USER_NAME"), login.user);
    c.definition().set_param(QStringLiteral("PASSWORD"), login.password);
    return database_row_counts(c, error);
}

StructureTransferOutcome from(const BackupOutcome& out) {
    return {out.ok, out.error_text, out.error_lines};
}

}  // namespace

int database_file_version_code(const QString& file) {
    const DatabaseStructure s = read_database_structure(file);
    return s.firebird ? ods_version_code(s.major, s.minor) : 0;
}

QString old_server_gbak() { return configured_firebird_tool_path(FirebirdTool::Gbak, kOldServerKey); }

QString old_server_missing_text(int version_code) {
    return QStringLiteral("Baza je v strukturi zapisa ") + firebird_version_name(version_code) +
           QStringLiteral(", ki je strežnik tega računalnika ne bere: za arhiv je potreben stari strežnik "
                          "Firebird-2.5.\r\nMapo z njegovimi orodji (gbak) vpiši v nastavitev MapaOrodij_") +
           kOldServerKey + QStringLiteral(" razdelka Firebird.");
}

StructureTransferOutcome backup_old_structure(const QString& database_file, const QString& backup_file,
                                              const QString& gbak, QMap<QString, qint64>& rows) {
    const DatabaseLogin& login = database_login(current_company().ib_user);
    BackupJob job;
    job.engine = BackupEngine::Gbak;
    job.gbak = gbak;
    // No server and the same path twice: the shape address_of gives a local file.
    job.database = {QString(), database_file, database_file};
    job.backup_file = backup_file;
    job.user = login.user;
    job.password = login.password;
    const BackupOutcome out = run_backup(job);
    // Read from the tool's output before success is known, so after a failed backup the counts may
    // be partial and must not be used.
    rows = backup_row_counts(out.lines);
    return from(out);
}

StructureTransferOutcome restore_new_structure(const QString& backup_file, const QString& target,
                                               const QMap<QString, qint64>& rows) {
    StructureTransferOutcome result;
    const DatabaseLogin& login = database_login(current_company().ib_user);
    RestoreJob job;
    // The setting chooses the engine only for the restore; the backup is always made by the old
    // gbak. The gbak looked up here is the installed server's, not the one from old_server_gbak.
    job.engine = archive_mode() == 0 ? BackupEngine::Services : BackupEngine::Gbak;
    if (job.engine == BackupEngine::Gbak) {
        job.gbak = firebird_tool_path(FirebirdTool::Gbak);
        if (job.gbak.isEmpty()) {
            result.error_text = QStringLiteral("Napaka pri zagonu programa gbak");
            return result;
        }
    }
    job.backup_file = backup_file;
    job.user = login.user;
    job.password = login.password;
    job.expected_rows = rows;
    const DatabaseAddress final_target = address_of(target);
    QString why;
    // A file on a server cannot be swapped by a local rename, so it is restored straight into
    // place and a shortfall can only be reported afterwards.
    if (final_target.local_path.isEmpty()) {
        job.database = final_target;
        result = from(run_restore(job));
        if (!result.ok) return result;
        const auto restored = rows_of(final_target.connection_string(), login, &why);
        // When the counting fails, why keeps the text it left, so a database that could not be
        // counted is reported as a failure just like one with missing rows.
        if (restored) why = restored_rows_difference(rows, *restored);
        if (!why.isEmpty()) result = {false, QStringLiteral("Obnovljena baza nima vseh zapisov: ") + why, {}};
        return result;
    }

    // Restored beside the target under a name of its own, which takes the target's name
    // only when the rows are all there. Not a hidden name: the engine's own temporary adds
    // a leading "." and Firebird reads a name that begins with ".." as the parent folder.
    const QFileInfo t(final_target.local_path);
    // "merko.fdb" gets a name like "merko.fdb.novo-" and 12 hexadecimal digits, so a leftover of
    // an earlier run is not hit. It must lie in the target's folder, since a rename does not work
    // across file systems.
    const QString copy = t.absolutePath() + u'/' + t.fileName() + QStringLiteral(".novo-") +
                         QUuid::createUuid().toString(QUuid::Id128).left(12);
    job.database = {QString(), copy, copy};
    result = from(run_restore(job));
    if (!result.ok) return result;
    const auto restored = rows_of(copy, login, &why);

    if (restored) why = restored_rows_difference(rows, *restored);
    // The old database has not been touched yet, so dropping the copy leaves everything as it was
    // before the restore.
    if (!why.isEmpty()) {
        QFile::remove(copy);
        return {false, QStringLiteral("Obnovljena baza nima vseh zapisov: ") + why, {}};
    }
    // On POSIX systems the rename replaces the old file in one step, so the target's name refers
    // to either the whole old database or the whole new one.
    if (std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(final_target.local_path).constData()) != 0) {
        // Taken before the copy is removed, as that call may change errno.
        const QString error = system_error_text(errno);
        QFile::remove(copy);
        return {false, QStringLiteral("Baze %1 ni mogoče zamenjati: %2").arg(final_target.local_path, error), {}};
    }
    return result;
}

}  // namespace zeter
