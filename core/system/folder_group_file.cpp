/*
 * Gives a file the group and group access of the folder that holds it, and words a hint for a user
 * who cannot write one. Both jobs depend on the folder having group write. Sharing changes the
 * file through the caller's open descriptor, while the hint changes nothing and only suggests
 * commands.
 */
#include "core/system/folder_group_file.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeter {

namespace {

// The status of the folder that holds path; false when it cannot be read.
bool folder_status(const QString& path, struct stat* st) {
    const int fd =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fstat(fd, st) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

QString user_name(uid_t uid) {
    const passwd* p = ::getpwuid(uid);
    return p ? QString::fromLocal8Bit(p->pw_name) : QString::number(uid);
}

QString group_name(gid_t gid) {
    const group* g = ::getgrgid(gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(gid);
}

// The mask drops the file type bits, so a regular file's 0100640 reads "0640".
QString octal_mode(mode_t mode) { return QStringLiteral("%1").arg(uint(mode & 07777), 4, 8, QLatin1Char('0')); }

}  // namespace

void share_with_folder_group(int fd, const QString& path) {
    struct stat folder {};
    struct stat file {};
    if (!folder_status(path, &folder) || !(folder.st_mode & S_IWGRP) || ::fstat(fd, &file) != 0 ||
        !S_ISREG(file.st_mode) || file.st_uid != ::geteuid())
        return;
    // The group is changed before the mode: group write granted first would open the file to its
    // old group for a moment. An owner of -1 leaves the owner as it is.
    if (file.st_gid != folder.st_gid && ::fchown(fd, uid_t(-1), folder.st_gid) != 0) return;
    // Execute, set-id and sticky bits are dropped: 0600 becomes 0660, 0755 becomes 0664.
    const mode_t wanted = (file.st_mode & 0666) | S_IRGRP | S_IWGRP;
    if ((file.st_mode & 07777) != wanted) ::fchmod(fd, wanted);
}

QString file_access_hint(const QString& path) {
    struct stat st {};
    // lstat describes a link itself, not the file it points to.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
    QString hint = QStringLiteral("datoteka je uporabnika %1 in skupine %2, dovoljenja %3")
                       .arg(user_name(st.st_uid), group_name(st.st_gid), octal_mode(st.st_mode));
    struct stat folder {};
    if (!folder_status(path, &folder) || !(folder.st_mode & S_IWGRP))
        return hint + QStringLiteral("; pisati vanjo sme le njen lastnik");
    const QString quoted = u'\'' + path + u'\'';
    return hint + QStringLiteral(
                      "; njen lastnik ali root naj ji da skupino podatkovne mape in pisanje za skupino "
                      "(chgrp %1 %2 && chmod g+rw %2)")
                      .arg(group_name(folder.st_gid), quoted);
}

}  // namespace zeter
