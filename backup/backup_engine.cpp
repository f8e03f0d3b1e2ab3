#include "backup/backup_engine.h"

#include "admin/stall_watch.h"
#include "backup/backup_header.h"
#include "backup/disk_space.h"
#include "backup/later_removals.h"
#include "backup/restore_verification.h"
#include "core/db/connection.h"
#include "core/db/database_claims.h"
#include "core/db/db_error.h"
#include "core/db/engine_lock_folder.h"
#include "core/db/query.h"
#include "core/db/services.h"
#include "core/files/zip_files.h"
#include "core/system/atomic_file.h"
#include "core/system/leftover_trees.h"
#include "core/system/process_runner.h"
#include "core/system/system_error_text.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace zeter {

namespace {

// While the in-process engine restores, our standard input is /dev/null: a truncated
// backup makes it ask for the next volume there.
class StdinFromNull {
public:
    StdinFromNull() {
        saved_ = ::dup(STDIN_FILENO);
        const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null_fd >= 0) {
            ::dup2(null_fd, STDIN_FILENO);
            ::close(null_fd);
        }
        std::clearerr(stdin);
    }
    ~StdinFromNull() {
        if (saved_ >= 0) {
            ::dup2(saved_, STDIN_FILENO);
            ::close(saved_);
        }
        std::clearerr(stdin);
    }
    StdinFromNull(const StdinFromNull&) = delete;
    StdinFromNull& operator=(const StdinFromNull&) = delete;

private:
    int saved_ = -1;
};

qsizetype last_separator(const QString& path) {
    return std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
}

// The path with its file name replaced (either separator).
QString with_file_name(const QString& path, const QString& name) { return path.left(last_separator(path) + 1) + name; }
QString file_name_of(const QString& path) { return path.mid(last_separator(path) + 1); }

QString random_tag() { return QString::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFull, 16); }

// The gbak of the package whose engine the program runs in-process.
const char kEngineGbak[] = "/usr/bin/gbak";

// gbak reads an argument that begins with "-" as a switch.
bool usable_path(const QString& path) { return !path.trimmed().isEmpty() && !path.startsWith(u'-'); }

QProcessEnvironment login_environment(const QString& user, const QString& password) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), user.isEmpty() ? QStringLiteral("SYSDBA") : user);
    if (password.isEmpty())
        env.remove(QStringLiteral("ISC_PASSWORD"));
    else
        env.insert(QStringLiteral("ISC_PASSWORD"), password);
    return env;
}

// The tool's own words for a failure: its error lines, else the end of its output.
QString tool_text(const BackupOutcome& out) {
    if (!out.error_lines.isEmpty()) return out.error_lines.join(u'\n');
    return out.lines.mid(std::max<qsizetype>(0, out.lines.size() - 3)).join(u'\n');
}

// gbak's output read back: the verbose lines of a large database, and of more only the end.
constexpr qint64 kMostGbakOutput = qint64(64) << 20;

// The lines a child writes to its output file, told as they are completed.
class OutputLines {
public:
    OutputLines(const QString& file, const BackupLineSink& sink) : file_(file), sink_(sink) {}
    void poll() {
        if (!sink_ || (!file_.isOpen() && !file_.open(QIODevice::ReadOnly))) return;
        partial_ += file_.read(kMostAtOnce);
        qsizetype end = 0;
        for (qsizetype nl; (nl = partial_.indexOf('\n', end)) >= 0; end = nl + 1) {
            QString line = QString::fromLocal8Bit(partial_.mid(end, nl - end));
            while (line.endsWith(u'\r')) line.chop(1);
            if (!line.trimmed().isEmpty()) sink_(line);
        }
        partial_.remove(0, end);
        if (partial_.size() > kMostAtOnce) partial_.clear();  // no line is this long
    }

private:
    static constexpr qint64 kMostAtOnce = 1 << 20;
    QFile file_;
    BackupLineSink sink_;
    QByteArray partial_;
};

// A child that writes nothing, neither its output nor its file, for this long is stopped.
struct IdleLimit {
    int limit_ms = 0;  // 0: none
    QString file;      // what it writes
};

// Whether the files grew within the limit since the last growth seen.
class GrowthWatch {
public:
    GrowthWatch(IdleLimit limit, QString output) : limit_(std::move(limit)), output_(std::move(output)) { since_.start(); }
    bool moving() {
        const qint64 size = QFileInfo(output_).size() + (limit_.file.isEmpty() ? 0 : QFileInfo(limit_.file).size());
        if (size != last_size_) {
            last_size_ = size;
            since_.restart();
        }
        return limit_.limit_ms <= 0 || since_.elapsed() < limit_.limit_ms;
    }

private:
    IdleLimit limit_;
    QString output_;
    qint64 last_size_ = -1;
    QElapsedTimer since_;
};

void run_gbak(BackupOutcome& out, const QString& gbak, const QStringList& args, const QString& user,
              const QString& password, const QString& working_folder, int timeout_ms, bool restore,
              const BackupLineSink& progress = {}, const IdleLimit& idle = {}) {
    const QFileInfo program(gbak);
    if (gbak.isEmpty() || !program.isFile() || !program.isExecutable()) {
        out.error_text = QStringLiteral("Napaka pri zagonu programa ") + (gbak.isEmpty() ? QStringLiteral("gbak") : gbak);
        return;
    }
    RunOptions run;
    run.environment = login_environment(user, password);
    run.timeout_ms = timeout_ms;
    run.working_folder = working_folder;
    // The output goes to a private file while gbak runs: its lines are the run's progress.
    QTemporaryFile output(QDir::tempPath() + QStringLiteral("/zeter-gbak-XXXXXX.txt"));
    std::optional<OutputLines> lines;
    std::optional<GrowthWatch> growth;
    if (output.open()) {
        output.close();
        run.stdout_file = run.stderr_file = output.fileName();
        stall_follow(output.fileName());
        if (progress || idle.limit_ms > 0) {
            lines.emplace(output.fileName(), progress);
            growth.emplace(idle, output.fileName());
            run.while_waiting = [&lines, &growth] {
                lines->poll();
                return growth->moving();
            };
            run.stop_text = QStringLiteral("Program gbak %1 s ni napredoval; ustavljen je.").arg(idle.limit_ms / 1000);
        }
    } else {
        run.capture_output = true;
    }
    const RunResult r = run_and_wait(gbak, args, run);
    if (lines) lines->poll();
    QString text = QString::fromLocal8Bit(r.standard_output) + u'\n' + QString::fromLocal8Bit(r.standard_error);
    if (!run.capture_output && output.open()) {
        if (output.size() > kMostGbakOutput) output.seek(output.size() - kMostGbakOutput);
        text = QString::fromLocal8Bit(output.read(kMostGbakOutput));
    }
    add_output_lines(out, text, restore);
    if (!r.started || r.timed_out) {
        out.error_text = r.error_text;
    } else if (r.crashed) {
        // Killed from outside (or crashed): the signal, and how far it had come.
        const QString last = out.lines.mid(std::max<qsizetype>(0, out.lines.size() - 3)).join(u'\n');
        out.error_text = QStringLiteral("Program gbak je končal zaradi signala %1 (%2).")
                             .arg(r.signal)
                             .arg(QString::fromLocal8Bit(::strsignal(r.signal)));
        if (!last.isEmpty()) out.error_text += QStringLiteral(" Zadnje vrstice:\n") + last;
    } else if (r.exit_code != 0) {
        const QString text = tool_text(out);
        out.error_text = text.isEmpty() ? QStringLiteral("Program gbak je končal z napako %1.").arg(r.exit_code) : text;
    } else if (!out.error_lines.isEmpty()) {
        out.error_text = tool_text(out);
    } else {
        out.ok = true;
    }
}

void run_service(BackupOutcome& out, const QString& server, const QString& user, const QString& password,
                 const BackupLineSink& progress, bool restore, const std::function<void(db::ServiceManager&, const db::ServiceLineSink&)>& action) {
    try {
        db::ServiceManager svc({server.trimmed(), user, password});
        const auto sink = [&](const QString& line) {
            stall_touch();
            add_output_lines(out, line, restore);
            if (progress) progress(line);
        };
        if (server.trimmed().isEmpty()) {
            const StdinFromNull guard;
            action(svc, sink);
        } else {
            action(svc, sink);
        }
    } catch (const db::DbException& e) {
        out.error_text = e.message();
        return;
    }
    if (!out.error_lines.isEmpty())
        out.error_text = tool_text(out);
    else if (out.lines.size() < 2)
        out.error_text = QStringLiteral("Storitev ni poročala o poteku (%1).").arg(tool_text(out));
    else
        out.ok = true;
}

void write_report(const QString& report_file, const QStringList& lines, const std::optional<FileAccess>& access = {}) {
    if (report_file.isEmpty()) return;
    QFile::remove(report_file);
    AtomicFile report(report_file);
    if (access) report.force_mode(access->file_mode, access->group);
    if (report.write((lines.join(QStringLiteral("\n")) + u'\n').toLocal8Bit())) report.commit();
}

// Empty when the file can be read; else why not, with its owner and mode (a file that a
// server wrote as its own user may be closed to us).
QString unreadable_reason(const QString& path) {
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) return {};
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &st) != 0) return system_error_text(errno);
    const passwd* owner = ::getpwuid(st.st_uid);
    return QStringLiteral("%1 (lastnik %2, dovoljenja %3)")
        .arg(f.errorString(), owner ? QString::fromLocal8Bit(owner->pw_name) : QString::number(st.st_uid),
             QString::number(st.st_mode & 07777, 8));
}

std::unique_ptr<db::Connection> attach(const QString& database, const QString& user, const QString& password) {
    auto c = std::make_unique<db::Connection>();
    c->definition().driver_name = QStringLiteral("FB");
    c->definition().set_param(QStringLiteral("DATABASE"), database);
    c->definition().set_param(QStringLiteral("USER_NAME"), user);
    c->definition().set_param(QStringLiteral("PASSWORD"), password);
    c->open();
    return c;
}

qint64 single_number(db::Connection& c, const QString& sql) {
    db::Query q;
    q.set_connection(&c);
    q.set_sql(sql);
    q.open();
    return q.field(0).as_integer();
}

// Empty when the restored database opens and answers; else why not.
QString check_restored(const QString& database, const QString& user, const QString& password) {
    try {
        auto c = attach(database, user, password);
        if (single_number(*c, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS")) <= 0)
            return QStringLiteral("Obnovljena baza nima tabel.");
        c->close();
        return {};
    } catch (const db::DbException& e) {
        return e.message();
    }
}

// Empty when nobody else is attached to the database; else the reason it is in use.
QString in_use_text(const QString& database, const QString& user, const QString& password) {
    try {
        auto c = attach(database, user, password);
        const qint64 others = single_number(
            *c, QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                               "AND MON$SYSTEM_FLAG = 0"));
        c->close();
        if (others > 0) return QStringLiteral("Baza %1 je v uporabi (%2 povezav).").arg(database, QString::number(others));
        return {};
    } catch (const db::DbException& e) {
        // Another process's engine holds the file; any other failure (a damaged target) is
        // no reason to keep it.
        if (e.message().contains(QLatin1String("already opened"), Qt::CaseInsensitive) ||
            e.message().contains(QLatin1String("\"lock\" operation"), Qt::CaseInsensitive))
            return QStringLiteral("Baza %1 je v uporabi: %2").arg(database, e.message());
        return {};
    }
}

void drop_partial_database(const QString& database, const QString& user, const QString& password) {
    try {
        attach(database, user, password)->drop_database();
    } catch (const db::DbException&) {
        // A partial database may not open at all; nothing more can be done through the server.
    }
}

bool restore_reached_end(const QStringList& lines) {
    for (const QString& l : lines)
        if (l.contains(QLatin1String("finishing, closing, and going home"), Qt::CaseInsensitive)) return true;
    return false;
}

// One engine run of a restore into `target` (created, never replaced unless `replace`).
BackupOutcome restore_into(const RestoreJob& job, const DatabaseAddress& target, bool replace,
                           const BackupLineSink& progress) {
    BackupOutcome out;
    const QString server_backup = job.server_backup_file.isEmpty() ? job.backup_file : job.server_backup_file;
    if (job.engine == BackupEngine::Gbak) {
        QStringList args{replace ? QStringLiteral("-rep") : QStringLiteral("-c"), QStringLiteral("-v"),
                         QStringLiteral("-one"), QStringLiteral("-page"), QString::number(job.page_size)};
        if (!job.fix_charset.isEmpty())
            args << QStringLiteral("-fix_fss_metadata") << job.fix_charset << QStringLiteral("-fix_fss_data") << job.fix_charset;
        args << job.backup_file << target.connection_string();
        run_gbak(out, job.gbak, args, job.user, job.password, QFileInfo(job.backup_file).absolutePath(), job.timeout_ms,
                 true, progress);
    } else {
        db::RestoreOptions options;
        options.replace = replace;
        options.page_size = job.page_size;
        options.one_relation_at_a_time = true;
        options.fix_fss_charset = job.fix_charset;
        run_service(out, target.server, job.user, job.password, progress, true,
                    [&](db::ServiceManager& svc, const db::ServiceLineSink& sink) {
                        svc.restore(server_backup, target.path, options, sink);
                    });
    }
    if (out.ok && !restore_reached_end(out.lines)) {
        out.ok = false;
        out.error_text = QStringLiteral("Obnova se ni končala: ") + tool_text(out);
    }
    if (out.ok) {
        const QString why = check_restored(target.connection_string(), job.user, job.password);
        if (!why.isEmpty()) {
            out.ok = false;
            out.error_text = QStringLiteral("Obnovljene baze ni mogoče odpreti: ") + why;
        }
    }
    return out;
}

void remove_partial(const DatabaseAddress& db, const QString& user, const QString& password) {
    if (!db.local_path.isEmpty())
        QFile::remove(db.local_path);
    else
        drop_partial_database(db.connection_string(), user, password);
}

// Puts the new backup in place of the old one. With job.old_backups the old one keeps a
// hidden name until then and is deleted on that thread, whichever way the commit ends.
void commit_backup(AtomicFile& published, const BackupJob& job, BackupOutcome& out) {
    const QString aside = job.old_backups ? LaterRemovals::set_aside(job.backup_file) : QString();
    if (!published.commit())
        out.error_text = QStringLiteral("Arhiva %1 ni mogoče shraniti: %2")
                             .arg(job.backup_file, system_error_text(published.error_code()));
    if (!aside.isEmpty()) job.old_backups->remove(aside);
}

// The in-process engine's backup of a file of this machine, in a child: a damaged
// database may crash the engine, and it takes only the child with it. The child is the
// gbak of the engine's own package, with the same engine settings (FIREBIRD) and lock
// folder (FIREBIRD_LOCK), the file claimed for this program's lock folder meanwhile.
void run_embedded_backup(BackupOutcome& out, const BackupJob& job, const QString& temp, const BackupLineSink& progress) {
    if (const QString refused = db::embedded_engine_refusal(); !refused.isEmpty()) {
        out.error_text = refused;
        return;
    }
    QString why;
    const struct Claim {
        const void* owner;
        ~Claim() { db::release_database_file(owner); }
    } claim{&out};
    if (!db::claim_database_file(&out, job.database.path, &why)) {
        out.error_text = why;
        return;
    }
    // The child works in the backup's folder: a path of ours, whole.
    const QString database = QFileInfo(job.database.path).absoluteFilePath();
    const QStringList args{QStringLiteral("-b"), QStringLiteral("-v"), QStringLiteral("-limbo"), database, temp};
    // Stopped well before the run's own no-progress limit would end the whole run.
    const IdleLimit idle{stall_limit_ms() / 2, temp};
    run_gbak(
        out, QString::fromLatin1(kEngineGbak), args, job.user, job.password, QFileInfo(job.backup_file).absolutePath(),
        job.timeout_ms, false,
        [&](const QString& line) {
            stall_touch();
            if (progress) progress(line);
        },
        idle);
    // As the services run: a run that tells nothing proves nothing.
    if (out.ok && out.lines.size() < 2) {
        out.ok = false;
        out.error_text = QStringLiteral("Program gbak ni poročal o poteku (%1).").arg(tool_text(out));
    }
}

// A failure on a full disk names the disk beside the engine's own lines (its error text
// when it flagged none), where the log and the boxes show them.
void tell_full_disk(BackupOutcome& out, const QString& folder, qint64 needed) {
    const QString full = full_disk_text(folder, needed);
    if (full.isEmpty()) return;
    if (!out.error_lines.isEmpty())
        out.error_lines << full;
    else
        out.error_text += (out.error_text.isEmpty() ? QString() : QStringLiteral("\r\n")) + full;
}

}  // namespace

void add_output_lines(BackupOutcome& out, const QString& text, bool restore) {
    for (QString line : text.split(u'\n')) {
        while (line.endsWith(u'\r')) line.chop(1);
        if (line.trimmed().isEmpty()) continue;
        out.lines << line;
        if (is_backup_error_line(line, restore)) out.error_lines << line;
    }
}

void write_backup_report(const QString& report_file, const QStringList& lines) { write_report(report_file, lines); }

bool is_backup_error_line(const QString& line, bool restore) {
    const QString u = line.toUpper();
    return u.contains(QLatin1String("ERROR:")) ||
           u.contains(restore ? QLatin1String("RESTORE FAILED") : QLatin1String("ARCHIVE FAILED"));
}

BackupOutcome run_backup(const BackupJob& job, const BackupLineSink& progress) {
    BackupOutcome out;
    if (!usable_path(job.database.path) || !usable_path(job.backup_file)) {
        out.error_text = QStringLiteral("Neveljavno ime baze ali arhiva: \"%1\", \"%2\"").arg(job.database.path, job.backup_file);
        return out;
    }
    const FileAccess access = job.file_access ? *job.file_access : access_like(job.database.local_path);
    AtomicFile published(job.backup_file);
    published.force_mode(access.file_mode, access.group);
    if (!published.is_open()) {
        out.error_text = QStringLiteral("V mapi %1 ni mogoče pisati: %2")
                             .arg(QFileInfo(job.backup_file).absolutePath(), system_error_text(published.error_code()));
        return out;
    }
    // The engine makes the file itself (a server as its own user).
    published.close_temp();
    const QString temp = published.temp_path();
    QFile::remove(temp);
    const QString server_target = job.server_backup_file.isEmpty() ? job.backup_file : job.server_backup_file;
    const QString server_temp = job.server_backup_file.isEmpty() ? temp : with_file_name(server_target, file_name_of(temp));
    stall_follow(temp);
    if (job.temp_file_started) job.temp_file_started(temp);

    if (job.engine == BackupEngine::Gbak) {
        // gbak works in the backup's folder: a file of ours is named whole.
        const QString database = job.database.server.trimmed().isEmpty() ? QFileInfo(job.database.path).absoluteFilePath()
                                                                          : job.database.connection_string();
        run_gbak(out, job.gbak, {QStringLiteral("-b"), QStringLiteral("-v"), database, temp}, job.user, job.password,
                 QFileInfo(job.backup_file).absolutePath(), job.timeout_ms, false, progress);
    } else if (job.database.server.trimmed().isEmpty()) {
        run_embedded_backup(out, job, temp, progress);
    } else {
        db::BackupOptions options;
        options.ignore_limbo = true;
        run_service(out, job.database.server, job.user, job.password, progress, false,
                    [&](db::ServiceManager& svc, const db::ServiceLineSink& sink) {
                        svc.backup(job.database.path, server_temp, options, sink);
                    });
    }
    write_report(job.report_file, out.lines, access);
    if (out.ok) {
        const QFileInfo written(temp);
        QString unreadable;
        if (!written.exists() || written.size() == 0)
            out.error_text = QStringLiteral("Arhiv %1 ni bil zapisan.").arg(job.backup_file);
        else if (!(unreadable = unreadable_reason(temp)).isEmpty())
            out.error_text = QStringLiteral("Arhiva %1 ni mogoče preveriti: %2").arg(job.backup_file, unreadable);
        else if (!backup_format_number(temp))
            out.error_text = QStringLiteral("Datoteka %1 ni arhiv baze.").arg(job.backup_file);
        else
            commit_backup(published, job, out);
        out.ok = out.error_text.isEmpty();
    }
    if (!out.ok) {
        QFile::remove(temp);  // also what a server wrote under the temporary name
        tell_full_disk(out, QFileInfo(job.backup_file).absolutePath(),
                       job.database.local_path.isEmpty() ? 0 : QFileInfo(job.database.local_path).size());
    }
    return out;
}

BackupOutcome run_restore(const RestoreJob& job, const BackupLineSink& progress) {
    BackupOutcome out;
    const DatabaseAddress& target = job.database;
    if (!usable_path(target.path) || !usable_path(job.backup_file)) {
        out.error_text = QStringLiteral("Neveljavno ime baze ali arhiva: \"%1\", \"%2\"").arg(target.path, job.backup_file);
        return out;
    }
    if (!QFileInfo(job.backup_file).isFile()) {
        out.error_text = QStringLiteral("Arhiva %1 ni.").arg(job.backup_file);
        return out;
    }
    if (!backup_format_number(job.backup_file)) {
        out.error_text = QStringLiteral("Datoteka %1 ni arhiv baze.").arg(job.backup_file);
        return out;
    }
    // The report tells the database's tables and rows: no wider than the backup.
    const FileAccess report_access = job.file_access ? *job.file_access : access_like(job.backup_file);
    const QString temp_name = u'.' + file_name_of(target.path) + QStringLiteral(".restore-") + random_tag();
    DatabaseAddress temp{target.server, with_file_name(target.path, temp_name),
                         target.local_path.isEmpty() ? QString() : with_file_name(target.local_path, temp_name)};
    if (!temp.local_path.isEmpty() && QFileInfo::exists(temp.local_path)) {
        out.error_text = QStringLiteral("Začasna baza %1 že obstaja.").arg(temp.local_path);
        return out;
    }

    if (!temp.local_path.isEmpty()) stall_follow(temp.local_path);
    out = restore_into(job, temp, false, progress);
    if (!out.ok) {
        // A damaged backup: the table where it went wrong.
        const QString table = table_of_first_unknown_line(out.lines);
        if (!table.isEmpty()) out.error_text = QStringLiteral("Arhiv je poškodovan (tabela %1): ").arg(table) + out.error_text;
    } else {
        // A damaged backup may restore without an error, rows missing.
        const QString unproved =
            restore_verification_failure(out.lines, job.expected_rows, temp.connection_string(), job.user, job.password);
        if (!unproved.isEmpty()) {
            out.ok = false;
            out.error_text = unproved;
        }
    }
    if (!out.ok) {
        write_report(job.report_file, out.lines, report_access);
        remove_partial(temp, job.user, job.password);
        // The restored database is wider than its backup.
        if (!temp.local_path.isEmpty())
            tell_full_disk(out, QFileInfo(temp.local_path).absolutePath(), QFileInfo(job.backup_file).size());
        return out;
    }
    const bool target_exists = target.local_path.isEmpty() || QFileInfo::exists(target.local_path);
    QString busy;
    if (target.server.isEmpty() && !target.local_path.isEmpty()) {
        // A file of this machine: an engine that has it open holds its lock; an attach
        // would rewrite the header page of a target that may stay.
        if (target_exists && database_file_held(target.local_path))
            busy = QStringLiteral("Baza %1 je v uporabi.").arg(target.local_path);
    } else if (target_exists) {
        busy = in_use_text(target.connection_string(), job.user, job.password);
    }
    if (!busy.isEmpty()) {
        out.ok = false;
        out.error_text = busy;
    } else if (!target.local_path.isEmpty()) {
        // The restored file is no wider than the one it replaces.
        restrict_file(temp.local_path, replacing_database_access(target_exists ? target.local_path : QString()));
        // One rename: the old database stays in place until the new one has taken its name.
        if (::rename(QFile::encodeName(temp.local_path).constData(), QFile::encodeName(target.local_path).constData()) != 0) {
            out.ok = false;
            out.error_text =
                QStringLiteral("Baze %1 ni mogoče zamenjati: %2").arg(target.local_path, system_error_text(errno));
        }
    } else {
        // The server's files are out of our reach: the backup has proved restorable, now
        // it replaces the target through the server.
        drop_partial_database(temp.connection_string(), job.user, job.password);
        const QStringList first = out.lines;
        out = restore_into(job, target, true, progress);
        out.lines = first + out.lines;
    }
    write_report(job.report_file, out.lines, report_access);
    if (!out.ok) remove_partial(temp, job.user, job.password);
    return out;
}

int remove_restore_leftovers(const QString& folder, const QStringList& database_names, bool even_held) {
    const auto ours = [&](const QString& entry, const QString& path) {
        for (const QString& name : database_names) {
            const QString prefix = u'.' + name + QStringLiteral(".restore-");
            bool hex = entry.startsWith(prefix) && entry.size() > prefix.size();
            for (const QChar c : entry.mid(prefix.size())) hex = hex && c.unicode() < 128 && c.isLetterOrNumber();
            if (hex) return even_held || !database_file_held(path);
        }
        return false;
    };
    // A server's restore leaves the server's file: only its name in this folder goes.
    return static_cast<int>(remove_own_leftover_files(folder, ours, true).size());
}

bool zip_backup_file(const QString& backup_file, const QString& zip_path, const FileAccess& access,
                     QString* error_text) {
    QString why;
    AtomicFile published(zip_path);
    published.force_mode(access.file_mode, access.group);
    bool ok = published.is_open();
    if (!ok) {
        why = QStringLiteral("%1: %2").arg(zip_path, system_error_text(published.error_code()));
    } else {
        published.close_temp();
        ok = write_zip_archive({{backup_file, QFileInfo(backup_file).fileName()}}, published.temp_path(), {}, &why);
        if (ok && !published.commit()) {
            ok = false;
            why = QStringLiteral("%1: %2").arg(zip_path, system_error_text(published.error_code()));
        }
    }
    if (error_text) *error_text = why;
    return ok;
}

}  // namespace zeter
