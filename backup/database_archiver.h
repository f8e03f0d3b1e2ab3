#pragma once
// Backup and restore of one company database as every archive, reindex, transfer and
// restore of the program does it: the database folder from the installation, MAP and
// the current company, the engine chosen by the setting "Način arhiviranja" (0 the
// services API, else gbak), the progress window and the messages. The work itself is
// backup_engine.h's.

#include "backup/restore_verification.h"
#include "core/paths/server_paths.h"
#include "core/state/company_state.h"
#include "core/system/private_files.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace zeter {

class LaterRemovals;
class TSplash;
struct DatabaseAddress;
struct BackupOutcome;
enum class BackupEngine;

// How restore_database runs.
struct RestoreOptions {
    bool show_progress = false;
    bool fix_charset = false;  // where the server's versions call for the character-set fix
    bool show_messages = false;
    bool embedded = false;  // the in-process engine
};

// How backup_database runs.
struct BackupOptions {
    bool show_progress = false;
    bool show_messages = false;
    bool check_first = false;  // the database checked before its backup
    bool embedded = false;     // the in-process engine
};

class DatabaseArchiver {
public:
    // installation_folder: the data folder, ending in "/"; settings_ini: its merko.ini.
    DatabaseArchiver(QString installation_folder, QString settings_ini);

    // folder: where this program sees the backup (and gbak's working folder);
    // database_file: the database's file name in the company's folder; company > 0 adds
    // its subfolder; password: non-empty, the services log in as SYSDBA with it.
    bool backup_database(const QString& folder, const QString& database_file, int company, const QString& password,
                         const QString& backup_file, const BackupOptions& options);
    // Where a backup of the company's database file opens it: "host/port:path", or the path
    // that the in-process engine opens.
    QString backup_location(int company, const QString& database_file);
    bool restore_database(const QString& folder, const QString& database_file, int company, const QString& backup_file,
                          const RestoreOptions& options);
    // Services API only; both paths complete (the database path may name its server).
    bool backup_database_by_path(bool show_progress, const QString& database_path, const QString& backup_path,
                                 bool embedded, bool show_messages);
    bool restore_database_by_path(bool show_progress, const QString& database_path, const QString& backup_path,
                                  bool fix_charset, bool show_messages);

    // The database folder as the server sees it (with its server part).
    QString database_folder(int company, bool embedded) const;
    // The folder of the company's databases as this program reaches it as files, ending in
    // "/": the company's folder, or a server's data folder of this computer; empty when
    // the databases are only reached through a server of another computer.
    QString local_database_folder(int company);
    // A database file of this machine as the server of MAP reaches it ("server:path");
    // empty without MAP.
    QString server_address_of(const QString& local_path) const;

    // The progress window that archive operations share; none: a window per call.
    TSplash* spl = nullptr;
    QString spl_obvestilo;    // last output line
    QStringList SplObvErrSx;  // error lines of the last backup_database / restore_database
    TPodatkiIBInfo ArhivBazaInfo;
    QString ib_server_name;
    ServerProtocol ib_server_protokol = ServerProtocol::Local;
    int timeout_ms = -1;      // limit of one gbak run
    // The database file the last backup_database read: as this program sees it, else as
    // its server is asked for it ("host:path").
    QString last_backup_database;
    // Rows per table the last successful backup_database wrote; nullopt when unknown.
    std::optional<TableRows> last_backup_rows;
    // Rows per table the next restore_database must find in the restored copy before it
    // takes the database's place (cleared by that restore); nullopt: the restore's own
    // output is the only proof.
    std::optional<TableRows> restore_rows;
    // Given to each backup_database's engine run (see BackupJob::temp_file_started).
    std::function<void(const QString&)> backup_temp_file_started;
    // Given to each backup_database's engine run (see BackupJob::old_backups).
    LaterRemovals* old_backups = nullptr;
    // The backups and reports of backup_database are no wider than this; nullopt: like
    // the database (see BackupJob::file_access).
    std::optional<FileAccess> backup_access;
    // Told the share (0 to below 1, never less than before) of the backup or restore under
    // way as its lines report the tables done; the run's end is not told.
    std::function<void(double share)> run_share;
    // How many backups and restores have begun so far.
    int engine_runs() const { return engine_runs_; }

private:
    QString map_setting() const;
    // Runs the engine with the progress window, its lines kept in spl_obvestilo and told to
    // run_share; shows_lines: the window shows them too (a services run's).
    BackupOutcome run_shown(bool show_progress, bool shows_lines, const QString& text,
                            const std::function<BackupOutcome(const std::function<void(const QString&)>&)>& run);
    // gbak := the program for the gbak engine; false (and said) when there is none.
    bool prepare_engine(BackupEngine engine, QString& gbak, bool show_messages);
    // The outcome into SplObvErrSx and the messages; returns whether it worked.
    bool finish(const BackupOutcome& out, bool restore, bool show_messages);
    bool finish_by_path(const BackupOutcome& out, bool restore, bool show_messages);
    DatabaseAddress address_of(const QString& database_path, bool embedded);
    // Where the server writes and reads the backup file; empty: where this program does.
    QString server_backup_folder(const DatabaseAddress& database, const QString& database_file, int company,
                                 bool embedded);

    QString installation_folder_;
    QString settings_ini_;
    int engine_runs_ = 0;
};

// The progress window made at least 560 x 360 and centred over the main form, so that a
// services run's lines fit; a window of that size or more stays as it is.
void enlarge_progress_window(TSplash& splash);

// "Način arhiviranja": 0 the services API, anything else gbak.
int archive_mode();

// The WIN1250 fix of old UNICODE_FSS texts: when asked, or on a Firebird 2.5 or later
// server for a backup older than Firebird 2.5's format.
bool charset_fix_applies(bool asked, const TPodatkiIBInfo& server, const QString& backup_path);

}  // namespace zeter
