/*
 * Answers questions about files and removes or renames them, each function working from the path
 * alone with no shared state. The in-use test probes for locks and keeps none. Deletion picks the
 * trash or permanent removal beforehand, so a failed move to the trash returns false and deletes
 * nothing.
 */
#include "core/files/file_helpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeter {

bool file_in_use(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return true;
    bool in_use = false;
    // LOCK_NB turns a lock held elsewhere into an immediate failure instead of a wait.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        in_use = true;
    } else {
        ::flock(fd, LOCK_UN);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 0;
        probe.l_len = 0;
        // F_GETLK takes no lock: it sets l_type to F_UNLCK when the write lock could be had, else
        // describes the conflicting one. Length 0 reaches to the end of the file.
        in_use = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    }
    ::close(fd);
    return in_use;
}

qint64 file_size(const QString& path) {
    const QFileInfo info(path);
    if (!info.fileName().contains(u'*') && !info.fileName().contains(u'?'))
        return info.exists() ? info.size() : 0;
    QDir dir = info.dir();
    const QFileInfoList matches =
        dir.entryInfoList({info.fileName()}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // Sorted by name, so of a1.log and a2.log the size of a1.log is returned.
    return matches.isEmpty() ? 0 : matches.first().size();
}

namespace {

// The user's trash (freedesktop): used only when it exists and lies on the same device,
// so that a move never turns into a copy.
bool trash_serves(const QString& path) {
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    struct stat t {}, p {};
    if (::stat(QFile::encodeName(trash).constData(), &t) != 0 || !S_ISDIR(t.st_mode)) return false;
    // lstat judges a link by the device it lies on, not by its target's.
    if (::lstat(QFile::encodeName(path).constData(), &p) != 0) return false;
    return t.st_dev == p.st_dev;
}

}  // namespace

bool rename_over(const QString& from, const QString& to) {
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool shell_delete(const QString& path) {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    // exists() follows links, so a dangling link is recognised only by the second test.
    if (!info.exists() && !info.isSymLink()) return false;
    if (trash_serves(path)) return QFile::moveToTrash(path);
    if (info.isDir() && !info.isSymLink()) return QDir(path).removeRecursively();
    return QFile::remove(path);
}

}  // namespace zeter
