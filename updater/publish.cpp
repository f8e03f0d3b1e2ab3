/*
 * Writes a new file beside its target and swaps it in with one rename. A TempFile starts without a
 * name where possible, the caller writes through fd(), and publish_as flushes, names, closes and
 * renames it, in that order. After a failure the destructor removes whatever name was created.
 */
#include "updater/publish.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace upvane {
namespace {

bool sync_folder_of(const QString& path) {
    QString dir = path.left(path.lastIndexOf('/'));
    if (dir.isEmpty())
        dir = QStringLiteral("/");
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

TempFile::TempFile(const QString& dir) : dir_(dir) {
    fd_ = ::open(QFile::encodeName(dir).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    // These two errors mean that O_TMPFILE is not supported. Others, such as a missing folder,
    // leave fd_ at -1 without a second try.
    if (fd_ >= 0 || (errno != EOPNOTSUPP && errno != EISDIR))
        return;
    QByteArray name = QFile::encodeName(dir + QStringLiteral("/.upvane-XXXXXX"));
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ >= 0)
        path_ = QFile::decodeName(name);
}

TempFile::~TempFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!path_.isEmpty() && !published_)
        ::unlink(QFile::encodeName(path_).constData());
}

// Works once: fd_ is -1 after the close. The target must be on the file system of dir_, since
// rename cannot cross over.
bool TempFile::publish_as(const QString& target, mode_t mode) {
    if (fd_ < 0)
        return false;
    // The data must be on disk before the rename, or a crash could leave the target's name on an
    // incomplete file.
    if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0)
        return false;
    if (path_.isEmpty()) {
        // Give the complete file a hidden name beside the target; linkat cannot
        // replace an existing file, the rename below does.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
        // linkat needs the descriptor still open. Only a name already taken is worth another
        // random one.
        for (int attempt = 0; attempt < 100 && path_.isEmpty(); ++attempt) {
            const QByteArray name = QFile::encodeName(
                dir_ + QStringLiteral("/.upvane-") +
                QString::number(QRandomGenerator::global()->generate64(), 36));
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
                path_ = QFile::decodeName(name);
            else if (errno != EEXIST)
                return false;
        }
        if (path_.isEmpty())
            return false;
    }
    const bool closed = ::close(fd_) == 0;
    // Cleared even when close fails, so that the destructor does not close the number again.
    fd_ = -1;
    if (!closed)
        return false;
    if (::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    published_ = true;
    sync_folder_of(target);  // the rename stands; a failed folder flush changes nothing now
    return true;
}

// Set-user-ID, set-group-ID and sticky bits are not carried over. With a umask of 022, a new
// program gets 0755 and another file 0644.
mode_t mode_for(const QString& path, bool program) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 0777;
    // The umask can only be read by setting it, so it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return (program ? 0777 : 0666) & ~mask;
}

}  // namespace upvane
