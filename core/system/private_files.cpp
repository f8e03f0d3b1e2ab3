#include "core/system/private_files.h"

#include "core/system/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeter {

FileAccess access_like(const QString& database_path) {
    FileAccess a;
    struct stat st {};
    if (database_path.isEmpty() || ::stat(QFile::encodeName(database_path).constData(), &st) != 0) return a;
    if (st.st_mode & 0060) {
        a.file_mode = 0640;
        a.folder_mode = 0750;
        a.group = st.st_gid;
    }
    return a;
}

FileAccess new_database_access() {
    FileAccess a;
    a.file_mode = default_new_file_mode() & 0660;
    return a;
}

FileAccess replacing_database_access(const QString& replaced_path) {
    struct stat st {};
    if (replaced_path.isEmpty() || ::stat(QFile::encodeName(replaced_path).constData(), &st) != 0)
        return new_database_access();
    FileAccess a;
    a.file_mode = st.st_mode & 0660;
    a.group = st.st_gid;
    return a;
}

namespace {

// The file or folder at name opened without following a link or blocking on a pipe; -1
// when it cannot be, or is of another kind.
int open_entry(const QByteArray& name, bool folder) {
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (folder ? O_DIRECTORY : 0);
    int fd = ::open(name.constData(), O_RDONLY | flags);
    // A file of ours that we may only write.
    if (fd < 0 && errno == EACCES && !folder) fd = ::open(name.constData(), O_WRONLY | flags);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))) return fd;
    if (fd >= 0) {
        ::close(fd);
        errno = EINVAL;
    }
    return -1;
}

// Mode and group set through the descriptor; the group given up (mode to the owner's
// part) when it cannot be had.
bool set_access(int fd, const struct stat& st, mode_t mode, gid_t group) {
    if (group != static_cast<gid_t>(-1) && st.st_gid != group && ::fchown(fd, static_cast<uid_t>(-1), group) != 0)
        mode &= 0700;
    return ::fchmod(fd, mode) == 0;
}

}  // namespace

bool restrict_file(const QString& path, const FileAccess& access, int* error_code) {
    auto fail = [&] {
        if (error_code) *error_code = errno;
        return false;
    };
    const int fd = open_entry(QFile::encodeName(path), false);
    if (fd < 0) {
        // A file we may not open (a server's, closed to us) is not ours to change.
        if (errno == EACCES) return true;
        return fail();
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && (st.st_uid == ::geteuid() || ::geteuid() == 0)) ok = set_access(fd, st, access.file_mode, access.group);
    const int code = errno;
    ::close(fd);
    errno = code;
    return ok ? true : fail();
}

bool make_private_folder(const QString& path, const FileAccess& access) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (QFileInfo(absolute).isDir()) return true;
    // The parents first, each one that is missing made with the folder mode.
    const QString parent = QFileInfo(absolute).absolutePath();
    if (parent != absolute && !make_private_folder(parent, access)) return false;
    const QByteArray name = QFile::encodeName(absolute);
    if (::mkdir(name.constData(), 0700) != 0) return errno == EEXIST && QFileInfo(absolute).isDir();
    return set_own_folder_mode(absolute, access.folder_mode, access.group);
}

bool set_own_folder_mode(const QString& path, mode_t mode, gid_t group) {
    const int fd = open_entry(QFile::encodeName(path), true);
    if (fd < 0) return false;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && set_access(fd, st, mode, group);
    ::close(fd);
    return ok;
}

}  // namespace zeter
