#include "core/system/run_lock.h"

#include "core/system/sleep.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zeter {

RunLock::~RunLock() { release(); }

void RunLock::release() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
    fd_ = -1;
}

bool RunLock::acquire(const QString& lock_file, int wait_ms) {
    release();
    busy_ = false;
    error_.clear();
    const QByteArray name = QFile::encodeName(lock_file);
    // Other users of the data folder lock it too; a file they may not write is locked read-only.
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660);
    if (fd < 0 && errno == EACCES) fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error_ = QStringLiteral("%1: %2").arg(lock_file, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return true;
        }
        const int e = errno;
        if ((e != EWOULDBLOCK && e != EINTR) || waited.elapsed() >= wait_ms) {
            busy_ = e == EWOULDBLOCK;
            error_ = QStringLiteral("%1: %2").arg(lock_file, QString::fromLocal8Bit(std::strerror(e)));
            ::close(fd);
            return false;
        }
        sleep_ms(50);
    }
}

}  // namespace zeter
