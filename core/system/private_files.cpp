#include "core/system/private_files.h"

#include "core/system/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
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

bool restrict_file(const QString& path, const FileAccess& access, int* error_code) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    auto fail = [&] {
        if (error_code) *error_code = errno;
        return false;
    };
    if (::lstat(name.constData(), &st) != 0) return fail();
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return fail();
    }
    if (st.st_uid != ::geteuid() && ::geteuid() != 0) return true;
    mode_t mode = access.file_mode;
    if (access.group != static_cast<gid_t>(-1) && st.st_gid != access.group &&
        ::chown(name.constData(), static_cast<uid_t>(-1), access.group) != 0)
        mode &= 0700;
    if (::chmod(name.constData(), mode) != 0) return fail();
    return true;
}

bool make_private_folder(const QString& path, const FileAccess& access) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (QFileInfo(absolute).isDir()) return true;
    // The parents first, each one that is missing made with the folder mode.
    const QString parent = QFileInfo(absolute).absolutePath();
    if (parent != absolute && !make_private_folder(parent, access)) return false;
    const QByteArray name = QFile::encodeName(absolute);
    if (::mkdir(name.constData(), 0700) != 0) return errno == EEXIST && QFileInfo(absolute).isDir();
    mode_t mode = access.folder_mode;
    if (access.group != static_cast<gid_t>(-1) && ::chown(name.constData(), static_cast<uid_t>(-1), access.group) != 0)
        mode &= 0700;
    return ::chmod(name.constData(), mode) == 0;
}

}  // namespace zeter
