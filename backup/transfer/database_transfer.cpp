#include "backup/transfer/database_transfer.h"

#include "admin/attachments/attachment_list.h"
#include "admin/data_folder.h"
#include "admin/files/verified_move.h"
#include "admin/program_globals.h"
#include "backup/database_archiver.h"
#include "backup/restore_verification.h"
#include "backup/run_exclusion.h"
#include "backup/stall_watch.h"
#include "backup/transfer/transfer_faults.h"
#include "core/db/connection.h"
#include "core/db/connection_rules.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/files/unique_names.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/database_names.h"
#include "core/paths/folder_slash.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "core/system/private_files.h"
#include "core/system/run_lock.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zeter {

namespace {

// The names of a transfer's own files in the source folder (not hidden: the engine takes no
// name that begins with a dot, whose temporaries would begin with two).
const QString kTransferPrefix = QStringLiteral("zeter-prenos-");

QString quoted(const QString& text) { return u'"' + text + u'"'; }

QString cannot_delete_text(const QString& target) {
    return QStringLiteral("Ne morem zbrisati datoteke ") + quoted(target);
}

QString cannot_move_text(const QString& target) {
    return QStringLiteral("Podatkov ne morem prenesti na: ") + quoted(target) + u'!';
}

// Removes the file when the object ends, unless released.
class RemoveLater {
public:
    explicit RemoveLater(QString path) : path_(std::move(path)) {}
    ~RemoveLater() {
        if (!path_.isEmpty()) QFile::remove(path_);
    }
    RemoveLater(const RemoveLater&) = delete;
    RemoveLater& operator=(const RemoveLater&) = delete;
    void release() { path_.clear(); }

private:
    QString path_;
};

QString field_text(const memdata::MemDataset& list, const db::Row& row, const char* field) {
    return row[static_cast<std::size_t>(list.field_index(QString::fromLatin1(field)))].toString();
}

// Opens the database and reads from it: the proof that a restored copy is usable.
bool database_opens(const QString& path, QString* error) {
    db::Connection c(QStringLiteral("PRENOS_CILJ_") + random_unique_name());
    define_connection(u'I', current_company().ib_user, path, c);
    try {
        c.open();
        db::Query q;
        q.set_connection(&c);
        q.set_sql(QStringLiteral("select count(*) from RDB$RELATIONS"));
        q.open();
        const bool ok = !q.is_empty();
        q.close();
        c.close();
        return ok;
    } catch (const db::DbException& e) {
        if (error) *error = e.message();
        return false;
    }
}

bool same_file(const QString& a, const QString& b) {
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists()) return fa.canonicalFilePath() == fb.canonicalFilePath();
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

// The refusal of a target that someone uses, with who it is.
bool refuse_used_target(const QString& target) {
    const TargetUse use = database_target_use(target);
    if (!use.in_use) return false;
    show_error(cannot_delete_text(target) + QStringLiteral("\r\n\r\n") + use.reason);
    return true;
}

// The restored database takes the target's place; an old target goes aside first and
// comes back when anything fails, and is deleted once the new one opens there.
bool replace_target(const QString& restored, const QString& target) {
    const QString aside = QFileInfo(target).absolutePath() + QStringLiteral("/.") + QFileInfo(target).fileName() +
                          u'.' + random_unique_name() + QStringLiteral(".old");
    const bool had_target = QFileInfo::exists(target);
    // The new database is no wider than the one it replaces.
    const FileAccess access = replacing_database_access(had_target ? target : QString());
    auto put_back = [target, aside, had_target] {
        if (had_target) {
            QFile::remove(target);
            QFile::rename(aside, target);
        }
    };
    StallHold hold;
    if (had_target && !QFile::rename(target, aside)) {
        show_error(cannot_delete_text(target));
        return false;
    }
    // A run that stalls from here on puts the old target back before it ends.
    const StallCleanup back(had_target ? std::function<void()>(put_back) : [target] { QFile::remove(target); });
    hold.release();
    QString error;
    if (transfer_fault(QStringLiteral("database_move")) || !move_file_verified(restored, target, &error)) {
        put_back();
        show_error(cannot_move_text(target) + QStringLiteral("\r\n\r\n") + error);
        return false;
    }
    restrict_file(target, access);
    if (!database_opens(target, &error)) {
        QFile::remove(target);
        put_back();
        show_error(cannot_move_text(target) + QStringLiteral("\r\n\r\n") + error);
        return false;
    }
    hold.take();
    if (had_target && !QFile::remove(aside))
        show_warning(QStringLiteral("Prejšnje baze ") + quoted(aside) + QStringLiteral(" ni mogoče pobrisati."));
    return true;
}

// The files of one run (their names begin with its prefix), and the temporaries of their writers.
void remove_own_files(const QString& folder, const QString& prefix) {
    const QDir dir(folder);
    for (const QString& entry : dir.entryList({prefix + u'*', u'.' + prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System))
        if (!QFileInfo(dir.filePath(entry)).isSymLink()) QFile::remove(dir.filePath(entry));
}

}  // namespace

int remove_transfer_leftovers(const QString& folder) {
    const QDir dir(folder);
    int removed = 0;
    // The backup, its report and the restored copy, and the temporaries of their writers.
    const QStringList patterns{kTransferPrefix + u'*', u'.' + kTransferPrefix + u'*'};
    for (const QString& entry : dir.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = dir.filePath(entry);
        if (QFileInfo(path).isSymLink() || database_file_held(path)) continue;
        if (QFile::remove(path)) ++removed;
    }
    return removed;
}

TargetUse database_target_use(const QString& database_path) {
    TargetUse use;
    if (!QFileInfo::exists(database_path)) return use;
    DatabaseArchiver archiver(installation_folder(), settings_ini_path());
    const QString on_server = archiver.server_address_of(QFileInfo(database_path).absoluteFilePath());
    if (on_server.isEmpty()) {
        // No server named: an engine that has the file open holds its lock, and the
        // probe leaves the file as it is.
        if (!database_file_held(database_path)) return use;
        use.in_use = true;
        use.reason = QStringLiteral("Bazo ima odprto drug program.");
        return use;
    }
    // The server that holds the file, as SYSDBA: another user sees only its own attachments.
    db::Connection c(QStringLiteral("PRENOS_CILJ_") + random_unique_name());
    define_connection(u'I', current_company().ib_user, on_server, c);
    use_sysdba_login(c.definition());
    memdata::MemDataset list;
    create_attachment_list(list);
    const AttachmentCheck check = collect_database_attachments(c, list, 0, {});
    if (check.result == UsersCheck::None) return use;
    use.in_use = true;
    if (check.result == UsersCheck::Unknown) {
        use.reason = QStringLiteral("Ne morem preveriti, ali bazo kdo uporablja: ") + check.error;
        return use;
    }
    QStringList users;
    for (const db::Row& row : list.rows()) {
        QString who = field_text(list, row, "FbUser");
        const QString station = field_text(list, row, "PostajaIme");
        if (!station.isEmpty()) who += QStringLiteral(", ") + station;
        users << QStringLiteral("- ") + who;
    }
    use.reason = QStringLiteral("Bazo uporabljajo:\r\n") + users.join(QStringLiteral("\r\n"));
    return use;
}

bool transfer_database(const QString& folder_arg, const QString& database_file_arg, const QString& target_path,
                       int company) {
    QString folder = folder_arg;
    if (!folder.endsWith(u'/') && !folder.endsWith(u'\\')) folder += u'/';
    const QString database_file =
        database_file_arg.isEmpty() ? company_database_path(-1, company) : database_file_arg;
    const TPodatkiPodjetja& cc = current_company();
    // Where this program sees the company's databases (and so the restored copy).
    const QString local_folder = cc.DBPath.isEmpty() ? folder : QDir(cc.DBPath).absolutePath() + u'/';

    const QString target = QFileInfo(target_path).absoluteFilePath();
    if (same_file(local_folder + database_file, target)) {
        show_error(cannot_move_text(target) + QStringLiteral("\r\n\r\nCilj je izvorna baza."));
        return false;
    }
    // Every wait on the server below has its bound: at the limit the run ends the program.
    StallGuard guard(stall_limit_ms(), {QStringLiteral("Prenos podatkov na drug cilj NI uspel!"),
                                        QStringLiteral("prenos podatkov je prekinjen")});
    const QString step = QStringLiteral("Prenos ") + local_folder + database_file + QStringLiteral(" na ") + target +
                         QStringLiteral(": ");
    guard.step(step + QStringLiteral("preverjanje cilja"));
    if (!QFileInfo(QFileInfo(target).absolutePath()).isDir()) {
        show_error(cannot_move_text(target) + QStringLiteral("\r\n\r\nMapa ") + QFileInfo(target).absolutePath() +
                   QStringLiteral(" ne obstaja."));
        return false;
    }
    if (refuse_used_target(target)) return false;

    // One transfer, archive or restore at a time in the data folder; what a killed
    // transfer left goes first.
    RunLock lock;
    const QString busy = lock_data_folder(lock, with_slash(installation_folder()));
    if (!busy.isEmpty()) {
        show_error(busy);
        return false;
    }
    remove_transfer_leftovers(folder);
    if (local_folder != folder) remove_transfer_leftovers(local_folder);

    DatabaseArchiver archiver(installation_folder(), settings_ini_path());
    const QString temp = kTransferPrefix + random_unique_name();
    const QString backup_file = temp + QStringLiteral(".mrk");
    RemoveLater backup_cleanup(folder + backup_file);
    RemoveLater report_cleanup(folder + temp + QStringLiteral(".rpt"));
    // A run that stalls takes its own files with it, also those a stopped server holds.
    const StallCleanup own_files([&] {
        remove_own_files(folder, temp);
        if (local_folder != folder) remove_own_files(local_folder, temp);
    });
    guard.step(step + QStringLiteral("arhiviranje podatkov"));
    if (!archiver.backup_database(folder, database_file, company, QString(), backup_file, true, true, false, false) ||
        transfer_fault(QStringLiteral("backup_made"))) {
        show_error(QStringLiteral("Prenos podatkov na drug cilj NI uspel!\r\nNapaka je pri arhiviranju podatkov."));
        return false;
    }
    const QString restored_file = temp + QStringLiteral(".fdb");
    RemoveLater restored_cleanup(local_folder + restored_file);
    archiver.restore_rows = archiver.last_backup_rows;
    guard.step(step + QStringLiteral("restavriranje podatkov"));
    if (!archiver.restore_database(folder, restored_file, company, backup_file, true, false, true, false)) {
        show_error(QStringLiteral("Prenos podatkov na drug cilj NI uspel!\r\nNapaka je pri restavriranju podatkov."));
        return false;
    }
    // The target may have been opened while the copy was made.
    guard.step(step + QStringLiteral("zamenjava cilja"));
    if (refuse_used_target(target)) return false;
    TSplash splash;
    splash.Init(QStringLiteral("Trenutek..."));
    const bool ok = replace_target(local_folder + restored_file, target);
    splash.Done();
    return ok;
}

}  // namespace zeter
