#include "backup/transfer/database_transfer.h"

#include "admin/attachments/attachment_list.h"
#include "admin/data_folder.h"
#include "admin/files/verified_move.h"
#include "admin/program_globals.h"
#include "admin/stall_watch.h"
#include "backup/database_archiver.h"
#include "backup/restore_verification.h"
#include "backup/transfer/transfer_faults.h"
#include "core/db/connection.h"
#include "core/db/connection_rules.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/db/server_answer.h"
#include "core/files/unique_names.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/database_names.h"
#include "core/paths/folder_slash.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "core/system/atomic_file.h"
#include "core/system/data_folder_lock.h"
#include "core/system/private_files.h"
#include "core/system/sealed_journal.h"
#include "core/system/system_error_text.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "core/ui/user_interaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <functional>
#include <optional>
#include <cstdio>
#include <cstring>

#include <fcntl.h>

namespace zeter {

namespace {

// The names of a transfer's own files in the source folder (not hidden: the engine takes no
// name that begins with a dot, whose temporaries would begin with two).
const QString kTransferPrefix = QStringLiteral("zeter-prenos-");
// The key by which a journal of this version is known.
const QString kJournalFormat = QStringLiteral("format");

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

// The failure box of a step: our words, then, where the server of the database did not
// answer or went away, which file at which address and what this machine's server does.
QString step_failure_text(const QString& words, DatabaseArchiver& archiver, int company, const QString& file) {
    const QString engine = archiver.SplObvErrSx.join(QStringLiteral("\r\n"));
    // The engine's text comes without its status code.
    const QString trouble =
        engine.isEmpty() ? QString()
                         : db::server_trouble_text(db::DbException(engine), archiver.backup_location(company, file));
    return QStringLiteral("Prenos podatkov na drug cilj NI uspel!\r\n") + words +
           (trouble.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + trouble);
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

// Publishes staged under target's name in one rename: the old target stands there whole
// until the new one replaces it. A target that was not there is not taken from whoever
// made one since.
bool publish_over(const QString& staged, const QString& target, bool had_target, QString* error) {
    if (!sync_file_and_folder(staged)) {
        if (error) *error = system_error_text(errno);
        return false;
    }
    const QByteArray from = QFile::encodeName(staged);
    const QByteArray to = QFile::encodeName(target);
    const int r = had_target ? std::rename(from.constData(), to.constData())
                             : ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (r != 0) {
        if (error) *error = system_error_text(errno);
        return false;
    }
    sync_folder(QFileInfo(target).absolutePath());
    return true;
}

// The restored database goes beside the target under a name of the transfer's own (moved,
// or copied and compared across file systems), must open there, and then takes the
// target's name in one rename. cancelled() is asked last before the rename: a cancel
// confirmed by then leaves the target as it was (false, said by cancelled()).
bool replace_target(const QString& restored, const QString& target, const std::function<bool()>& cancelled) {
    const QString staged = QFileInfo(target).absolutePath() + u'/' + kTransferPrefix + random_unique_name() +
                           QStringLiteral(".fdb");
    RemoveLater staged_cleanup(staged);
    // A run that stalls takes the staged copy with it; the old target stays as it is.
    const StallCleanup staged_gone([staged] { QFile::remove(staged); });
    // The new database is no wider than the one it replaces.
    const FileAccess access = replacing_database_access(QFileInfo::exists(target) ? target : QString());
    QString error;
    if (transfer_fault(QStringLiteral("database_move")) || !move_file_verified(restored, staged, &error)) {
        show_error(cannot_move_text(target) + QStringLiteral("\r\n\r\n") + error);
        return false;
    }
    restrict_file(staged, access);
    if (!database_opens(staged, &error)) {
        show_error(cannot_move_text(target) + QStringLiteral("\r\n\r\n") + error);
        return false;
    }
    // The target may have been opened while the copy was made.
    if (refuse_used_target(target)) return false;
    if (cancelled()) return false;
    // The give-up waits for the rename and its flush.
    StallHold hold;
    if (!publish_over(staged, target, QFileInfo::exists(target) || QFileInfo(target).isSymLink(), &error)) {
        show_error(cannot_move_text(target) + QStringLiteral("\r\n\r\n") + error);
        return false;
    }
    staged_cleanup.release();
    return true;
}

// The folders where a transfer keeps its own files, written before the first of them is
// made and removed after the last is gone: a run that a kill cut short is cleared by the
// next run or by the program's start.
class TransferJournal {
public:
    explicit TransferJournal(QString path) : path_(std::move(path)) {}
    ~TransferJournal() {
        if (written_) QFile::remove(path_);
    }
    TransferJournal(const TransferJournal&) = delete;
    TransferJournal& operator=(const TransferJournal&) = delete;

    bool write(const QStringList& folders, QString* error) {
        int code = 0;
        if (!write_transfer_journal(path_, folders, &code)) {
            if (error) *error = system_error_text(code);
            return false;
        }
        written_ = true;
        return true;
    }

private:
    QString path_;
    bool written_ = false;
};

QString transfer_journal_path(const QString& data_folder) {
    return with_slash(data_folder) + QStringLiteral(".prenos_podatkov.journal");
}

// Whether the folder holds none of a transfer's files.
bool no_transfer_files(const QString& folder) {
    return QDir(folder).entryList({kTransferPrefix + u'*', u'.' + kTransferPrefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System)
        .isEmpty();
}

}  // namespace

void remove_own_files(const QString& folder, const QString& prefix) {
    const QDir dir(folder);
    for (const QString& entry : dir.entryList({prefix + u'*', u'.' + prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System))
        if (!QFileInfo(dir.filePath(entry)).isSymLink()) QFile::remove(dir.filePath(entry));
}

QString transfer_file_name() { return kTransferPrefix + random_unique_name(); }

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
    // The temporary of the restore's report, which every restore writes under one name.
    return removed + remove_atomic_leftovers(folder, {QStringLiteral("restavriraj.rpt")});
}

bool write_transfer_journal(const QString& path, const QStringList& folders, int* code) {
    const QJsonObject o{{QStringLiteral("folders"), QJsonArray::fromStringList(folders)}, {kJournalFormat, 2}};
    return write_sealed_journal(path, QJsonDocument(o).toJson(), 0600, code);
}

std::optional<QStringList> transfer_journal_folders(const QString& journal, QString* refused) {
    const JournalRead read = read_sealed_journal(journal, 1 << 16);
    if (!read.obeyed()) {
        if (refused) *refused = read.refused;
        return std::nullopt;
    }
    if (!read.whole() && read.body.isEmpty()) return std::nullopt;
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(read.body, &parse);
    const QJsonValue folders = doc.object().value(QStringLiteral("folders"));
    if (parse.error != QJsonParseError::NoError || !folders.isArray()) return std::nullopt;
    // One of this version without its end line is cut.
    if (!read.sealed && doc.object().contains(kJournalFormat)) return std::nullopt;
    QStringList out;
    for (const QJsonValue& v : folders.toArray()) {
        if (!v.isString()) return std::nullopt;
        out << v.toString();
    }
    return out;
}

namespace {

// The folders a transfer of this data folder writes its own files in, as the data folder
// shows them: the data folder (a partial transfer's), every numbered company folder, and the
// server's data folder of this computer.
QStringList folders_of_transfers(const QString& data_folder) {
    const QString data = with_slash(data_folder);
    QStringList out{data};
    for (const QString& entry : QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int company = entry.toInt(&number);
        if (number && company > 0 && QString::number(company) == entry) out << data + entry + u'/';
    }
    // The databases' folder of DBPATH: a folder here, or a server's data folder of this
    // computer as the archive finds it.
    const QString db_path = current_company().DBPath;
    if (db_path.isEmpty()) return out;
    const QString local = QFileInfo(db_path).isDir() ? QDir(db_path).absolutePath() + u'/' : QString();
    const QString server = with_slash(DatabaseArchiver(data, settings_ini_path()).local_database_folder(0));
    for (const QString& folder : {local, server})
        if (folder.size() > 1 && !out.contains(folder)) out << folder;
    return out;
}

}  // namespace

bool clear_interrupted_transfer(const QString& data_folder, QString* told) {
    const QString journal = transfer_journal_path(data_folder);
    if (!QFileInfo::exists(journal) && !QFileInfo(journal).isSymLink()) return true;
    QString refused;
    const std::optional<QStringList> folders = transfer_journal_folders(journal, &refused);
    if (!refused.isEmpty()) {
        if (told) *told = refused;
        return false;
    }
    if (!folders) {
        // Not whole: none of it is read; the run's own files are found by their names.
        int removed = 0;
        for (const QString& folder : folders_of_transfers(data_folder)) removed += remove_transfer_leftovers(folder);
        if (told)
            *told = QStringLiteral("Dnevnik prekinjenega prenosa podatkov ") + journal +
                    QStringLiteral(" ni cel (prekinjen ali poškodovan zapis), zato ga program ne uporabi. Datoteke "
                                   "prekinjenega prenosa (") +
                    kTransferPrefix +
                    QStringLiteral("*) so poiskane po imenu v podatkovni mapi in mapah podjetij; odstranjenih: ") +
                    QString::number(removed) +
                    QStringLiteral(". V ciljni mapi prekinjenega prenosa lahko ostane datoteka ") + kTransferPrefix +
                    QStringLiteral("*.fdb, ki jo odstrani naslednji prenos v isto mapo.");
        return false;
    }
    // Only a file of our own naming goes, in whichever folder the journal names.
    bool cleared = true;
    for (const QString& folder : *folders) {
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) continue;
        remove_transfer_leftovers(folder);
        cleared = cleared && no_transfer_files(folder);
    }
    return cleared && QFile::remove(journal);
}

int recover_interrupted_transfers(const QString& data_folder, QString* told) {
    if (!QFileInfo::exists(transfer_journal_path(data_folder)) && !QFileInfo(transfer_journal_path(data_folder)).isSymLink())
        return 0;
    // A transfer that runs holds the data folder; its files are its own.
    DataFolderLock lock;
    if (!lock.take_for_recovery(data_folder, QStringLiteral("obnova prekinjenega prenosa")).isEmpty()) return 0;
    return clear_interrupted_transfer(data_folder, told) ? 1 : 0;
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
    if (!QFileInfo::exists(local_folder + database_file)) {
        show_error(QStringLiteral("Prenos podatkov ni mogoč: izvorna podatkovna baza ") + local_folder + database_file +
                   QStringLiteral(" (podjetje %1) ne obstaja.").arg(company));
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
    DataFolderLock lock;
    const QString busy = lock.take(installation_folder(), QStringLiteral("prenos podatkov na drug cilj"));
    if (!busy.isEmpty()) {
        show_error(busy);
        return false;
    }
    QString told;
    if (!clear_interrupted_transfer(installation_folder(), &told) && !told.isEmpty()) show_warning(told);
    // Found by their names too in every folder this run writes, the target's among them.
    remove_transfer_leftovers(folder);
    if (local_folder != folder) remove_transfer_leftovers(local_folder);
    remove_transfer_leftovers(QFileInfo(target).absolutePath() + u'/');
    // Cleared after the files below (declared after it) are gone.
    TransferJournal journal(transfer_journal_path(installation_folder()));
    QString journal_error;
    if (!journal.write({folder, local_folder, QFileInfo(target).absolutePath() + u'/'}, &journal_error)) {
        show_error(QStringLiteral("Prenos podatkov na drug cilj NI uspel!\r\nDnevnika prenosa ni mogoče zapisati: ") +
                   journal_error);
        return false;
    }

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
    // One window for the steps, with their bar and the cancel of the other long jobs.
    TSplash splash;
    splash.Init(QStringLiteral("Prenos podatkov na drug cilj: ") + target, true);
    archiver.spl = &splash;
    // A cancel confirmed: the next step does not begin; the target stays as it was.
    const auto stopped = [&splash] {
        if (!splash.Cancelled) return false;
        splash.Done();
        show_info(QStringLiteral("Prenos podatkov na drug cilj je bil prekinjen; cilj ostane, kakršen je bil."));
        return true;
    };
    // The bar: the backup, the restore and the swap a third each; the first two move with
    // their tables.
    double step_at = 0;
    archiver.run_share = [&splash, &step_at](double share) { splash.SetProgress(step_at + share, 3); };
    guard.step(step + QStringLiteral("arhiviranje podatkov"));
    splash.SetProgress(0, 3);
    if (!archiver.backup_database(folder, database_file, company, QString(), backup_file, {.show_messages = true}) ||
        transfer_fault(QStringLiteral("backup_made"))) {
        splash.Done();
        show_error(
            step_failure_text(QStringLiteral("Napaka je pri arhiviranju podatkov."), archiver, company, database_file));
        return false;
    }
    if (stopped()) return false;
    const QString restored_file = temp + QStringLiteral(".fdb");
    RemoveLater restored_cleanup(local_folder + restored_file);
    archiver.restore_rows = archiver.last_backup_rows;
    guard.step(step + QStringLiteral("restavriranje podatkov"));
    step_at = 1;
    splash.SetProgress(1, 3);
    if (!archiver.restore_database(folder, restored_file, company, backup_file, {.show_messages = true})) {
        splash.Done();
        show_error(step_failure_text(QStringLiteral("Napaka je pri restavriranju podatkov."), archiver, company,
                                     restored_file));
        return false;
    }
    if (stopped()) return false;
    guard.step(step + QStringLiteral("zamenjava cilja"));
    splash.SetProgress(2, 3);
    if (stopped()) return false;
    // The user's clicks of the move and the checks are read before the swap begins.
    const bool ok = replace_target(local_folder + restored_file, target, [&] {
        user_interaction().process_events();
        return stopped();
    });
    if (!ok) {
        splash.Done();
        return false;
    }
    // A cancel confirmed once the swap had begun: the swap ended whole, and that is told.
    splash.SetProgress(3, 3);
    const bool too_late = splash.Cancelled;
    splash.Done();
    if (too_late)
        show_info(QStringLiteral("Prekinitev je prišla prepozno: zamenjava cilja se je že začela in je končana. Na ") +
                  quoted(target) + QStringLiteral(" je zdaj nova baza, prenesena iz ") + local_folder + database_file +
                  QStringLiteral(", ki ostane nespremenjena."));
    return true;
}

}  // namespace zeter
