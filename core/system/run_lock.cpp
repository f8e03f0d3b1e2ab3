#include "core/system/run_lock.h"

#include "core/system/folder_group_file.h"
#include "core/system/sleep.h"
#include "core/system/system_error_text.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeter {

namespace {

// What a holder may write and a reader takes of it.
constexpr qsizetype kHolderBytes = 256;
constexpr qsizetype kHolderChars = 120;

QString system_error(int code) {
    if (code == ELOOP) return QStringLiteral("na njenem mestu je simbolna povezava");
    if (code == EISDIR) return QStringLiteral("ni navadna datoteka, temveč mapa");
    return system_error_text(code);
}

// Opened without waiting for anything (a FIFO in its place): for writing, made when
// missing, or read-only where this user may not write it (the lock works either way).
int open_lock_file(const QByteArray& name, bool* writable) {
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | flags, 0660);
    *writable = fd >= 0;
    if (fd < 0 && errno == EACCES) fd = ::open(name.constData(), O_RDONLY | flags);
    return fd;
}

// Empty for a plain file of one name; else why it is no lock file of ours.
QString not_plain(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return QStringLiteral("ni navadna datoteka");
    if (st.st_nlink != 1) return QStringLiteral("datoteka ima več imen (trda povezava)");
    return {};
}

bool alive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

RunLock::~RunLock() { release(); }

void RunLock::release() {
    if (fd_ < 0) return;
    // What it said goes with it (a file that says nothing names no holder); closing drops
    // the lock.
    if (writable_ && still_held()) {
        [[maybe_unused]] const int cleared = ::ftruncate(fd_, 0);
    }
    ::close(fd_);
    fd_ = -1;
}

bool RunLock::still_held() const {
    if (fd_ < 0) return false;
    struct stat now {};
    return ::lstat(QFile::encodeName(path_).constData(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_;
}

bool RunLock::acquire(const QString& lock_file, int wait_ms, const QString& what) {
    release();
    busy_ = false;
    error_.clear();
    path_ = lock_file;
    const QByteArray name = QFile::encodeName(lock_file);
    const auto fail = [&](int fd, const QString& why) {
        if (fd >= 0) ::close(fd);
        error_ = lock_file + QStringLiteral(": ") + why;
        return false;
    };
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        bool writable = false;
        const int fd = open_lock_file(name, &writable);
        if (fd < 0) {
            const int code = errno;
            const QString hint = code == EACCES ? file_access_hint(lock_file) : QString();
            return fail(-1, system_error(code) + (hint.isEmpty() ? QString() : QStringLiteral("; ") + hint));
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) return fail(fd, system_error(errno));
        if (const QString why = not_plain(st); !why.isEmpty()) return fail(fd, why);
        // Every user of the folder's group takes the same lock.
        if (writable) share_with_folder_group(fd, lock_file);
        int e = 0;
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            e = errno;
            if ((e != EWOULDBLOCK && e != EINTR) || waited.elapsed() >= wait_ms) {
                busy_ = e == EWOULDBLOCK;
                return fail(fd, system_error(e));
            }
            sleep_ms(50);
        }
        fd_ = fd;
        writable_ = writable;
        device_ = st.st_dev;
        inode_ = st.st_ino;
        if (still_held()) break;
        // Removed or replaced while we waited: the lock of that file guards nothing.
        ::close(fd_);
        fd_ = -1;
        if (waited.elapsed() >= wait_ms) return fail(-1, QStringLiteral("datoteka se med zaklepanjem menja"));
    }
    // Who holds it, for a second run to tell; a file that cannot say it still locks.
    if (writable_) {
        const QByteArray text = QByteArray::number(qint64(::getpid())) + ' ' + what.left(kHolderChars).toUtf8() + '\n';
        if (::ftruncate(fd_, 0) == 0) {
            [[maybe_unused]] const ssize_t written = ::pwrite(fd_, text.constData(), std::size_t(text.size()), 0);
        }
    }
    return true;
}

QString RunLock::holder(const QString& lock_file) {
    const int fd = ::open(QFile::encodeName(lock_file).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return {};
    struct stat st {};
    char bytes[kHolderBytes];
    const ssize_t n = ::fstat(fd, &st) == 0 && not_plain(st).isEmpty() ? ::pread(fd, bytes, sizeof bytes, 0) : -1;
    ::close(fd);
    if (n <= 0) return {};
    const QString text = QString::fromUtf8(bytes, n).section(u'\n', 0, 0);
    const pid_t pid = pid_t(text.section(u' ', 0, 0).toLongLong());
    if (!alive(pid)) return {};
    QString what;
    for (const QChar c : text.section(u' ', 1).left(kHolderChars))
        if (c.isPrint()) what += c;
    what = what.trimmed();
    const QString process = QStringLiteral("proces ") + QString::number(pid);
    return what.isEmpty() ? process : what + QStringLiteral(" (") + process + u')';
}

}  // namespace zeter
