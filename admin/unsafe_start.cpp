/*
 * Gives the reason, as text for the user, why the program should not start with its data folder
 * and settings files; an empty text means no objection. Running as root, it looks in turn at the
 * folder, the MERKO.INI files in it and the file named by INIFILE=, and the first one that another
 * user owns or that group or others may write supplies the text. Otherwise the answer comes from
 * settings_file_refusal(). Each status root checks here is read from an opened descriptor, so it
 * belongs to the very object that was opened.
 */
#include "admin/unsafe_start.h"

#include "core/settings/registry_store.h"
#include "core/system/file_status_text.h"
#include "core/system/journal_owner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace zeter {

namespace {

const QString& nightly_archive_remedy() {
    static const QString text = QStringLiteral(
        "Nočni arhiv in delo v taki mapi naj tečeta kot član skupine mape (crontab -u UPORABNIK -e ali systemd timer "
        "z User=UPORABNIK), po želji kot namenski sistemski uporabnik v tej skupini.");
    return text;
}

// Why root may not trust what a status shows: someone else owns it, or a group or others may write it.
QString foreign_or_open(const struct stat& st) {
    // The order picks the text: for root's own folder, mode 0777 is reported as open to every
    // user, 0775 as open to the group, and 0755 gives nothing.
    if (st.st_uid != 0) return QStringLiteral("je od uporabnika %1").arg(user_name_of(st.st_uid));
    if ((st.st_mode & S_IWOTH) != 0) return QStringLiteral("vanjo lahko piše vsak uporabnik");
    if ((st.st_mode & S_IWGRP) != 0) return QStringLiteral("vanjo lahko piše skupina");
    return {};
}

QString folder_reason(const QString& folder, const struct stat& st) {
    const QString why = foreign_or_open(st);
    if (why.isEmpty()) return {};
    // One arg() call fills all places in a single pass, so a folder name that contains "%2" is
    // shown as it is.
    return QStringLiteral(
               "Podatkovna mapa %1 (%2) %3, zato root v njej ne dela in ničesar ne spremeni: drug "
               "uporabnik bi lahko vanjo podtaknil datoteko ali povezavo, ki bi jo root odprl, spremenil "
               "ali zagnal. %4")
        .arg(folder, owner_group_mode_text(st), why, nightly_archive_remedy());
}

QString ini_reason(const QString& file, const struct stat& st) {
    const QString why = foreign_or_open(st);
    if (why.isEmpty()) return {};
    return QStringLiteral(
               "Datoteka %1 (%2) %3, zato je root ne bere in v podatkovni mapi ne dela: z njenimi "
               "nastavitvami bi drug uporabnik določal, katere datoteke root odpre. Naj bo od "
               "uporabnika root in nihče drug je ne sme pisati (chown root %1; chmod go-w %1), ali pa "
               "naj delo teče kot član skupine mape: %4")
        .arg(file, owner_group_mode_text(st), why, nightly_archive_remedy());
}

// The status of the file that a name opened at, following a link as merko.ini's readers do.
bool status_at(int dir, const QByteArray& name, struct stat* st) {
    // Without O_NONBLOCK, opening a named pipe would wait for a writer; without O_NOCTTY a
    // terminal could become the controlling one.
    const int fd = ::openat(dir, name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fstat(fd, st) == 0;
    ::close(fd);
    return ok;
}

// The reason about the data folder's merko.ini files (any case of the name).
QString data_folder_ini_reason(int dir, const QString& folder) {
    // fdopendir() takes over its descriptor and closedir() closes it, so a duplicate is used and
    // dir stays the caller's. Both share one read position, hence the rewind.
    const int listing = ::dup(dir);
    DIR* d = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!d) {
        if (listing >= 0) ::close(listing);
        return {};
    }
    ::rewinddir(d);
    QString reason;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        // Several spellings can exist side by side, so the loop goes on until one gives a reason.
        if (QFile::decodeName(name).toUpper() != QLatin1String("MERKO.INI")) continue;
        struct stat st {};
        if (status_at(dir, name, &st)) reason = ini_reason(folder + QFile::decodeName(name), st);
        if (!reason.isEmpty()) break;
    }
    ::closedir(d);
    return reason;
}

// The first INIFILE= of the command line that names an existing file, as the settings' readers take it.
QString given_ini_file(const QStringList& words) {
    for (const QString& w : words) {
        if (w.left(8).toUpper() != QLatin1String("INIFILE=")) continue;
        const QString file = w.mid(8).trimmed();
        // The first INIFILE= word decides: if it names no existing file, later words are not
        // looked at.
        return !file.isEmpty() && QFileInfo(file).isFile() ? QFileInfo(file).absoluteFilePath() : QString();
    }
    return {};
}

QString root_reason(const std::optional<QString>& local_start, const QStringList& words) {
    const QString folder = local_start ? QFileInfo(*local_start).absoluteFilePath() : QStringLiteral(".");
    // Held open over both checks, so they see the same folder even if its path changes meanwhile.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return {};
    QString shown = local_start ? folder : QDir::currentPath();
    // File names are appended directly, so "/srv/data" must become "/srv/data/" to show
    // "/srv/data/merko.ini".
    if (!shown.endsWith(u'/')) shown += u'/';
    struct stat st {};
    QString reason = ::fstat(dir, &st) == 0 ? folder_reason(shown, st) : QString();
    if (reason.isEmpty()) reason = data_folder_ini_reason(dir, shown);
    ::close(dir);
    if (!reason.isEmpty()) return reason;
    const QString given = given_ini_file(words);
    if (given.isEmpty()) return {};
    const int fd = ::open(QFile::encodeName(given).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    if (::fstat(fd, &st) == 0) reason = ini_reason(given, st);
    ::close(fd);
    return reason;
}

}  // namespace

QString unsafe_start_reason(const std::optional<QString>& local_start, const QStringList& words) {
    if (::geteuid() == 0)
        if (QString reason = root_reason(local_start, words); !reason.isEmpty()) return reason;
    return settings_file_refusal();
}

}  // namespace zeter
