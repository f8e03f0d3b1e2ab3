#include "core/system/atomic_file.h"

#include "core/system/leftover_trees.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeter {

namespace {

// Read without changing it (umask() would, for a moment, for every thread).
mode_t current_umask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("Umask:")) continue;
            bool ok = false;
            const uint v = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok) return static_cast<mode_t>(v);
        }
    }
    return 022;
}

}  // namespace

bool sync_folder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

mode_t default_new_file_mode() { return 0666 & ~current_umask(); }

AtomicFile::AtomicFile(const QString& target, mode_t new_mode)
    : target_(QFileInfo(target).absoluteFilePath()), new_mode_(new_mode) {
    const QFileInfo info(target_);
    QByteArray name = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                        QStringLiteral(".XXXXXX"));
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    temp_ = QFile::decodeName(name);
}

AtomicFile::~AtomicFile() {
    close_temp();
    if (!temp_.isEmpty()) ::unlink(QFile::encodeName(temp_).constData());
}

void AtomicFile::force_mode(mode_t mode, gid_t group) {
    forced_ = true;
    new_mode_ = mode & 07777;
    group_ = group;
}

void AtomicFile::close_temp() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool AtomicFile::failed(int error) {
    error_ = error;
    close_temp();
    if (!temp_.isEmpty()) ::unlink(QFile::encodeName(temp_).constData());
    temp_.clear();
    return false;
}

bool AtomicFile::write(const QByteArray& data) { return write(data.constData(), data.size()); }

bool AtomicFile::write(const char* data, qint64 size) {
    if (temp_.isEmpty()) return false;
    if (fd_ < 0) return failed(EBADF);
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failed(n < 0 ? errno : EIO);
        data += n;
        size -= n;
    }
    return true;
}

bool AtomicFile::commit() {
    if (temp_.isEmpty()) return false;
    const QByteArray temp = QFile::encodeName(temp_);
    const QByteArray target = QFile::encodeName(target_);
    // The temporary may have been replaced by name since it was made (by a library or a
    // server as its own user); sync what is there now. fsync needs no write access.
    close_temp();
    fd_ = ::open(temp.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) return failed(errno);
    struct stat own {};
    if (::fstat(fd_, &own) != 0) return failed(errno);
    if (!S_ISREG(own.st_mode)) return failed(EINVAL);
    struct stat st {};
    const bool replaces = !forced_ && ::stat(target.constData(), &st) == 0;
    const mode_t mode = replaces ? (st.st_mode & 07777) : new_mode_;
    // A replaced file keeps its group with its mode: the users of that group still reach it.
    const gid_t group = forced_ ? group_ : replaces ? st.st_gid : static_cast<gid_t>(-1);
    // Only the owner (or root) may change the mode; a file a server wrote keeps its own.
    const bool owner = own.st_uid == ::geteuid() || ::geteuid() == 0;
    if (owner) {
        mode_t applied = mode;
        // Not a member of the group: the file stays private to its owner.
        if (group != static_cast<gid_t>(-1) && own.st_gid != group && ::fchown(fd_, static_cast<uid_t>(-1), group) != 0)
            applied = mode & 0700;
        if (::fchmod(fd_, applied) != 0) return failed(errno);
    }
    if (::fsync(fd_) != 0) return failed(errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) return failed(errno);
    if (::rename(temp.constData(), target.constData()) != 0) return failed(errno);
    temp_.clear();
    // The rename is durable only with the folder; the new file is in place either way.
    if (!sync_folder(QFileInfo(target_).absolutePath())) error_ = errno;
    return true;
}

bool sync_file_and_folder(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!synced) {
        errno = error;
        return false;
    }
    return sync_folder(QFileInfo(path).absolutePath());
}

void start_writing_out(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
}

namespace {

// Whether name is a temporary ".<target>.XXXXXX" of one of target_names.
bool atomic_leftover(const QString& entry, const QStringList& target_names) {
    for (const QString& name : target_names) {
        const QString prefix = u'.' + name + u'.';
        if (!entry.startsWith(prefix)) continue;
        const QString tail = entry.mid(prefix.size());
        bool ok = tail.size() == 6;
        for (const QChar c : tail) ok = ok && c.unicode() < 128 && c.isLetterOrNumber();
        if (ok) return true;
    }
    return false;
}

}  // namespace

int remove_atomic_leftovers(const QString& folder, const QStringList& target_names) {
    const auto ours = [&target_names](const QString& entry, const QString&) {
        return atomic_leftover(entry, target_names);
    };
    return static_cast<int>(remove_own_leftover_files(folder, ours).size());
}

int remove_atomic_leftovers_at(int folder, const QStringList& target_names) {
    const auto ours = [&target_names](const QString& entry, const QString&) {
        return atomic_leftover(entry, target_names);
    };
    return static_cast<int>(remove_own_leftover_files_at(folder, QString(), ours).size());
}

bool write_file_atomically(const QString& target, const QByteArray& content, mode_t new_mode, int* error_code) {
    AtomicFile file(target, new_mode);
    const bool ok = file.write(content) && file.commit();
    if (error_code) *error_code = ok ? 0 : file.error_code();
    return ok;
}

}  // namespace zeter
