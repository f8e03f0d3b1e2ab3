#include "backup/auto_archive/archive_rotation.h"

#include "core/paths/folder_slash.h"
#include "core/system/atomic_file.h"
#include "core/system/leftover_trees.h"
#include "core/system/sealed_journal.h"
#include "core/system/system_error_text.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>
#include <vector>

namespace zeter {

namespace {

// The renames of a rotation in progress, one "from\tto" line each (file names only),
// published before the first rename and removed after the last step.
QString journal_path(const QString& folder, int company) {
    return with_slash(folder) + QStringLiteral(".mq_%1_rotation").arg(archive_company_code(company));
}

using Renames = std::vector<std::pair<QString, QString>>;

// when as the access and modification times of utimensat.
void as_times(const QDateTime& when, struct timespec times[2]) {
    const qint64 ms = when.toMSecsSinceEpoch();
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(ms / 1000);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
}

// The folder of the archives, opened once (open_folder_from_parent): every name of a run is
// judged, renamed and removed through it, its journal written and read through it, so a
// folder swapped for a link meanwhile changes nothing of what the run reaches.
class ArchiveFolder {
public:
    explicit ArchiveFolder(const QString& folder) : fd_(open_folder_from_parent(folder)), error_(errno) {}
    ~ArchiveFolder() {
        if (fd_ >= 0) ::close(fd_);
    }
    ArchiveFolder(const ArchiveFolder&) = delete;
    ArchiveFolder& operator=(const ArchiveFolder&) = delete;
    bool valid() const { return fd_ >= 0; }
    int error() const { return error_; }

    bool stat(const QString& path, struct stat* st) const {
        return ::fstatat(fd_, bare(path).constData(), st, AT_SYMLINK_NOFOLLOW) == 0;
    }
    bool exists(const QString& path) const {
        struct stat st {};
        return stat(path, &st);
    }
    // A name there that is no folder (a file, or a link in its place).
    bool holds_file(const QString& path) const {
        struct stat st {};
        return stat(path, &st) && !S_ISDIR(st.st_mode);
    }
    QDate day(const QString& path) const {
        struct stat st {};
        if (!stat(path, &st)) return {};
        return QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec).date();
    }
    bool set_time(const QString& path, const QDateTime& when) const {
        struct timespec times[2];
        as_times(when, times);
        return ::utimensat(fd_, bare(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
    }
    bool rename(const QString& from, const QString& to) const {
        return ::renameat(fd_, bare(from).constData(), fd_, bare(to).constData()) == 0;
    }
    void remove(const QString& path) const { remove_file_at(fd_, QFileInfo(path).fileName()); }
    // The journal of path's name there (sealed_journal.h), written and read through the folder.
    bool write_journal(const QString& path, const QByteArray& body, int* error) const {
        return write_sealed_journal_at(fd_, QFileInfo(path).fileName(), body, 0600, error);
    }
    JournalRead read_journal(const QString& path, qint64 limit) const {
        return read_sealed_journal_at(fd_, path, limit);
    }
    // Removes this user's temporaries of the given names that a killed run left there.
    void remove_leftovers(const QStringList& names) const { remove_atomic_leftovers_at(fd_, names); }
    // The file and the folder's entries on disk.
    bool sync(const QString& path) const {
        const int fd = ::openat(fd_, bare(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return false;
        const bool synced = ::fsync(fd) == 0;
        ::close(fd);
        return synced && ::fsync(fd_) == 0;
    }

private:
    static QByteArray bare(const QString& path) { return QFile::encodeName(QFileInfo(path).fileName()); }
    int fd_;
    int error_;
};

QString rename_error(const QString& from, const QString& to) {
    return QStringLiteral("%1 -> %2: %3").arg(from, to, system_error_text(errno));
}

// Empty when written; else the system's reason.
QString write_journal(const ArchiveFolder& dir, const QString& path, const Renames& renames) {
    QByteArray text;
    for (const auto& r : renames) text += QFileInfo(r.first).fileName().toUtf8() + '\t' + QFileInfo(r.second).fileName().toUtf8() + '\n';
    int error = 0;
    if (dir.write_journal(path, text, &error)) return {};
    return system_error_text(error ? error : EIO);
}

// The renames of a whole journal; nullopt when it does not prove itself whole (cut,
// changed, or without its end line: a list cut at a line's end would look whole too), or
// when this user does not obey it (why in *refused).
std::optional<Renames> read_journal(const ArchiveFolder& dir, const QString& folder, const QString& path,
                                    QString* refused) {
    const JournalRead read = dir.read_journal(path, 64 * 1024);
    *refused = read.refused;
    if (!read.whole()) return std::nullopt;
    Renames renames;
    for (const QByteArray& line : read.body.split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty() || parts[0].contains('/') || parts[1].contains('/'))
            continue;
        renames.emplace_back(folder + QString::fromUtf8(parts[0]), folder + QString::fromUtf8(parts[1]));
    }
    return renames;
}

// Puts back what was renamed, newest first: a file is moved back only when it is under
// its new name and its old name is free.
void undo(const ArchiveFolder& dir, const Renames& renames) {
    for (auto it = renames.rbegin(); it != renames.rend(); ++it)
        if (dir.exists(it->second) && !dir.exists(it->first)) dir.rename(it->second, it->first);
}

QString folder_error(const QString& folder, const ArchiveFolder& dir) {
    return QStringLiteral("%1: %2").arg(folder, system_error_text(dir.error()));
}

bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

QString archive_company_code(int company) { return QStringLiteral("%1").arg(company, 2, 10, QLatin1Char('0')); }

QString daily_archive_name(int company, const QDate& day) {
    // Qt counts Monday as 1 and Sunday as 7; the names count Sunday as 1.
    const int weekday = day.dayOfWeek() % 7 + 1;
    return QStringLiteral("mq_%1_d%2.zip").arg(archive_company_code(company)).arg(weekday);
}

QString weekly_archive_name(int company, const QDate& daily_date) {
    return QStringLiteral("mq_%1_t%2.zip").arg(archive_company_code(company)).arg((daily_date.day() + 6) / 7);
}

QString monthly_archive_name(int company, const QDate& weekly_date) {
    return QStringLiteral("mq_%1_m%2.zip").arg(archive_company_code(company)).arg(weekly_date.month());
}

QDate file_day(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return {};
    return info.lastModified().date();
}

bool set_file_time(const QString& path, const QDateTime& when) {
    struct timespec times[2];
    as_times(when, times);
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

QString pending_archive_path(const QString& folder, int company) {
    return with_slash(folder) + QStringLiteral(".mq_%1_new.zip").arg(archive_company_code(company));
}

bool publish_daily_archive(const QString& folder_in, int company, const QDateTime& now, bool rewrite, QString* error) {
    const QString folder = with_slash(folder_in);
    const QString new_zip = pending_archive_path(folder, company);
    const QString daily = folder + daily_archive_name(company, now.date());
    const QString journal = journal_path(folder, company);
    const ArchiveFolder dir(folder);
    if (!dir.valid()) return fail(error, folder_error(folder, dir));
    auto give_up = [&](const QString& why) {
        dir.remove(new_zip);
        return fail(error, why);
    };
    if (!dir.exists(new_zip)) return fail(error, QStringLiteral("%1 ne obstaja").arg(new_zip));
    // A journal still there is one that no recovery could apply: the archives stay as they are.
    if (dir.holds_file(journal)) return give_up(QStringLiteral("%1 ostaja nerešen").arg(journal));
    if (!dir.set_time(new_zip, now)) return give_up(QStringLiteral("%1: datuma ni mogoče nastaviti").arg(new_zip));

    // The plan: monthly aside, weekly to monthly, daily to weekly; then the new daily.
    Renames plan;
    QString kept;
    if (!rewrite && dir.exists(daily)) {
        const QString weekly = folder + weekly_archive_name(company, dir.day(daily));
        if (dir.exists(weekly)) {
            const QString monthly = folder + monthly_archive_name(company, dir.day(weekly));
            if (dir.exists(monthly)) {
                kept = folder + u'.' + QFileInfo(monthly).fileName() + QStringLiteral(".old");
                plan.emplace_back(monthly, kept);
            }
            plan.emplace_back(weekly, monthly);
        }
        plan.emplace_back(daily, weekly);
    }
    if (!plan.empty()) {
        const QString why = write_journal(dir, journal, plan);
        if (!why.isEmpty()) return give_up(QStringLiteral("%1 ni mogoče zapisati: %2").arg(journal, why));
    }
    Renames done;
    for (const auto& step : plan) {
        QString why;
        if (dir.exists(step.second))
            why = QStringLiteral("%1 že obstaja").arg(step.second);
        else if (!dir.rename(step.first, step.second))
            why = rename_error(step.first, step.second);
        if (!why.isEmpty()) {
            undo(dir, done);
            dir.remove(journal);
            return give_up(why);
        }
        done.push_back(step);
    }
    // With rewrite the day's archive is replaced in one step: the old one stays until then.
    if (!dir.rename(new_zip, daily)) {
        const QString why = rename_error(new_zip, daily);
        undo(dir, done);
        dir.remove(journal);
        return give_up(why);
    }
    // The replaced monthly file goes only once the renames are on disk; otherwise the
    // journal stays and the next run lets it go.
    if (!kept.isEmpty() && !dir.sync(daily)) return true;
    if (!kept.isEmpty()) dir.remove(kept);
    dir.remove(journal);
    return true;
}

QStringList archive_leftover_names(int company) {
    const QString code = archive_company_code(company);
    // libzip's own temporary of the pending archive is "<pending>.XXXXXX", which is the
    // atomic writer's naming of "mq_NN_new.zip".
    return {QStringLiteral("mq_%1_new.zip").arg(code), QStringLiteral(".mq_%1_rotation").arg(code)};
}

QString recover_interrupted_archive(const QString& folder_in, int company) {
    const QString folder = with_slash(folder_in);
    const QString pending = pending_archive_path(folder, company);
    const QString journal = journal_path(folder, company);
    const ArchiveFolder dir(folder);
    // No folder of the archives (yet): nothing was left there.
    if (!dir.valid()) return dir.error() == ENOENT ? QString() : folder_error(folder, dir);
    // Something else under the journal's name (a folder) is no journal of ours: left alone,
    // the run's write of its journal fails on it.
    if (dir.holds_file(journal)) {
        QString refused;
        const std::optional<Renames> plan = read_journal(dir, folder, journal, &refused);
        // Another user's, or one others may write: nothing of the folder changes.
        if (!refused.isEmpty()) return refused;
        // Not whole: nothing of it is applied, every archive stays under the name it has.
        if (!plan)
            return QStringLiteral("Dnevnik prestavljanja arhivov %1 ni cel (prekinjen ali poškodovan zapis), zato ga "
                                  "program ne uporabi: arhivi ostanejo pod imeni, ki jih imajo, nov arhiv ni narejen. "
                                  "Preverite arhive in pobrišite dnevnik.")
                .arg(journal);
        if (dir.exists(pending)) {
            // Stopped before the new daily file was in place: the old set comes back.
            undo(dir, *plan);
        } else {
            // The new set is complete; only the replaced monthly file is left to drop.
            for (const auto& step : *plan)
                if (step.second.endsWith(QLatin1String(".old"))) dir.remove(step.second);
        }
        dir.remove(journal);
    }
    dir.remove(pending);
    dir.remove_leftovers(archive_leftover_names(company));
    return {};
}

}  // namespace zeter
