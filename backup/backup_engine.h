#pragma once
// Backup and restore of one database by gbak (a child process) or the services API,
// with the proof of success that neither engine gives by itself:
//   backup:  the engine ended without an error, the file exists, is not empty and starts
//            with the backup header; it is written under a temporary name beside the
//            target and only then renamed over the previous backup;
//   restore: the backup has the header, the engine's log reached its last step with no
//            line but progress, the restored database opens and answers a query and
//            (when known) holds every table's rows; it is restored into a
//            temporary database beside the target, which replaces the target only then.
// A failure leaves the previous backup or database as it was and no partial file.
// Logins go in ISC_USER/ISC_PASSWORD of gbak's environment or the services API, never on
// a command line; gbak reads /dev/null as its standard input, and the in-process engine's
// restore never reads ours.

#include "core/system/private_files.h"

#include <QString>
#include <QStringList>

#include <QMap>

#include <functional>
#include <optional>

namespace zeter {

class LaterRemovals;

enum class BackupEngine { Services, Gbak };

// One database and how to reach it.
struct DatabaseAddress {
    QString server;  // "" the in-process engine, else "host" or "host/port"
    QString path;    // the file as the server sees it
    // The same file as this program sees it; empty when it cannot (a remote server):
    // the restore then replaces the target through the server.
    QString local_path;
    QString connection_string() const { return server.isEmpty() ? path : server + u':' + path; }
};

struct BackupJob {
    BackupEngine engine = BackupEngine::Services;
    DatabaseAddress database;
    QString backup_file;         // as this program sees it
    QString server_backup_file;  // as the server writes it (services); empty: backup_file
    QString user = QStringLiteral("SYSDBA");
    QString password;
    QString gbak;                // the program, for BackupEngine::Gbak
    QString report_file;         // the engine's output is written here; empty: none
    int timeout_ms = -1;         // gbak; -1 no limit
    // The backup and the report are no wider than this (by default: like the database file
    // as this program sees it, private when it cannot).
    std::optional<FileAccess> file_access;
    // Told, just before the engine starts, the temporary name (as this program sees it)
    // that the engine writes the backup under until it takes backup_file's place; a
    // reader may follow the file as it grows. The engine has not made it yet.
    std::function<void(const QString&)> temp_file_started;
    // When given, the previous backup that the new one replaces is deleted on its thread
    // rather than by the rename (see LaterRemovals).
    LaterRemovals* old_backups = nullptr;
};

struct RestoreJob {
    BackupEngine engine = BackupEngine::Services;
    QString backup_file;         // as this program sees it
    QString server_backup_file;  // as the server reads it (services); empty: backup_file
    DatabaseAddress database;    // the target
    QString user = QStringLiteral("SYSDBA");
    QString password;
    QString gbak;
    QString fix_charset;         // "WIN1250": -fix_fss_metadata/-fix_fss_data
    int page_size = 8192;
    QString report_file;
    int timeout_ms = -1;
    // Table -> rows the backup holds (as its backup wrote them, or the source has them):
    // the restored copy must have them before it takes the target's place.
    std::optional<QMap<QString, qint64>> expected_rows;
    // The report is no wider than this (by default: like the backup file).
    std::optional<FileAccess> file_access;
};

struct BackupOutcome {
    bool ok = false;
    QStringList lines;        // the engine's output
    QStringList error_lines;  // lines that name an error
    QString error_text;       // why it failed, the tool's own text where there is one
};

// Told each output line of a run as it arrives (progress).
using BackupLineSink = std::function<void(const QString&)>;

// An output line that reports an error: "ERROR:" anywhere, or "ARCHIVE FAILED" (backup) /
// "RESTORE FAILED" (restore), in any case.
bool is_backup_error_line(const QString& line, bool restore);
// The engine's output text as a run reads it into out: cut at each "\n", a line's "\r" ends
// dropped, blank lines left out; the error lines also go to out.error_lines.
void add_output_lines(BackupOutcome& out, const QString& text, bool restore);
// The run's report file: its lines in the local code page, one a line (replaced whole).
void write_backup_report(const QString& report_file, const QStringList& lines);

BackupOutcome run_backup(const BackupJob& job, const BackupLineSink& progress = {});
BackupOutcome run_restore(const RestoreJob& job, const BackupLineSink& progress = {});

// Removes the partial databases that killed restores left in folder beside the databases
// named (".<name>.restore-<hex>"; regular files that no engine has open, or with even_held
// those too: a run's own, which a stopped server holds), judged and removed through the
// folder's descriptor. The number removed.
int remove_restore_leftovers(const QString& folder, const QStringList& database_names, bool even_held = false);

// Packs the backup file into the ZIP zip_path under its bare name, no wider than access
// whatever the umask: written under a temporary name beside it, read back, and only then
// put in place of an earlier archive, which a failure leaves as it was. False with the
// reason in *error_text.
bool zip_backup_file(const QString& backup_file, const QString& zip_path, const FileAccess& access,
                     QString* error_text = nullptr);

}  // namespace zeter
