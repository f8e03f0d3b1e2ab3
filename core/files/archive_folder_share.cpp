#include "core/files/archive_folder_share.h"

#include "core/system/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zeter {

namespace {

int open_folder(const QFileInfo& archive) {
    return ::open(QFile::encodeName(archive.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Only while the folder's lock is held alone.
void remove_leftovers(const QFileInfo& archive) {
    const QDir dir(archive.absolutePath());
    remove_atomic_leftovers(dir.path(), {archive.fileName()});
    for (const QString& entry : dir.entryList({u'.' + archive.fileName() + QStringLiteral(".??????.??????")},
                                              QDir::Files | QDir::Hidden | QDir::System)) {
        if (!QFileInfo(dir.filePath(entry)).isSymLink()) QFile::remove(dir.filePath(entry));
    }
}

}  // namespace

ArchiveFolderShare::ArchiveFolderShare(const QString& archive) {
    const QFileInfo f(archive);
    fd_ = open_folder(f);
    if (fd_ < 0) return;
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        remove_leftovers(f);
        ::flock(fd_, LOCK_SH);
        return;
    }
    // Another run works there: this one only shares, waiting a bounded while for a
    // cleaning run's short hold to end (and going on unshared after it).
    for (int i = 0; i < 500 && ::flock(fd_, LOCK_SH | LOCK_NB) != 0; ++i) ::usleep(10000);
}

ArchiveFolderShare::~ArchiveFolderShare() {
    if (fd_ >= 0) ::close(fd_);
}

bool remove_archive_leftovers(const QString& archive) {
    const QFileInfo f(archive);
    const int fd = open_folder(f);
    if (fd < 0) return false;
    const bool alone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (alone) remove_leftovers(f);
    ::close(fd);
    return alone;
}

}  // namespace zeter
