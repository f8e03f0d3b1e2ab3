#include "core/system/log_file.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeter {

namespace {

bool refuse_log_open(QString* error, const QString& path, const QString& why) {
    if (error)
        *error = QStringLiteral("Datoteke %1 ni mogoče odpreti za pisanje: %2").arg(QDir::toNativeSeparators(path), why);
    return false;
}

}  // namespace

bool open_log_file(QFile& file, const QString& path, LogOpen how, QString* error, mode_t mode) {
    if (file.isOpen()) file.close();
    file.setFileName(path);
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
                      (how == LogOpen::Append ? O_APPEND : 0);
    // Non-blocking only for the open itself: a FIFO in the log's place must not stall us.
    const int fd = ::open(QFile::encodeName(path).constData(), flags, mode);
    if (fd < 0) {
        const int e = errno;
        return refuse_log_open(error, path,
                      e == ELOOP ? QStringLiteral("na njenem mestu je simbolna povezava.") : QString::fromLocal8Bit(std::strerror(e)));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse_log_open(error, path, QStringLiteral("ni navadna datoteka."));
    }
    if (::fcntl(fd, F_SETFL, how == LogOpen::Append ? O_APPEND : 0) != 0 ||
        (how == LogOpen::Truncate && ::ftruncate(fd, 0) != 0)) {
        const int e = errno;
        ::close(fd);
        return refuse_log_open(error, path, QString::fromLocal8Bit(std::strerror(e)));
    }
    const QIODevice::OpenMode open_mode =
        QIODevice::WriteOnly | (how == LogOpen::Append ? QIODevice::Append : QIODevice::OpenModeFlag::NotOpen);
    if (!file.open(fd, open_mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse_log_open(error, path, file.errorString());
    }
    return true;
}

}  // namespace zeter
