/*
 * Opens a file for writing in stages, so that its old content is untouched until the file has been
 * judged. It is opened without truncation, checked through the descriptor for kind and number of
 * names, shared with the folder's group if asked, and only then cut to zero length. The descriptor
 * finally passes to the QFile.
 */
#include "core/system/log_file.h"

#include "core/system/folder_group_file.h"
#include "core/system/system_error_text.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeter {

namespace {

// Returns false in every case, so a caller can report and leave in one statement.
bool refuse_log_open(QString* error, const QString& path, const QString& why) {
    if (error)
        *error = QStringLiteral("Datoteke %1 ni mogoče odpreti za pisanje: %2").arg(QDir::toNativeSeparators(path), why);
    return false;
}

}  // namespace

bool open_log_file(QFile& file, const QString& path, LogOpen how, QString* error, mode_t mode, LogSharing sharing) {
    if (file.isOpen()) file.close();
    file.setFileName(path);
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
                      (how == LogOpen::Append ? O_APPEND : 0);
    // Non-blocking only for the open itself: a FIFO in the log's place must not stall us.
    const int fd = ::open(QFile::encodeName(path).constData(), flags, mode);
    if (fd < 0) {
        // Saved at once, because building the texts below may change errno.
        const int e = errno;
        // O_NOFOLLOW makes the open fail with ELOOP when the last part is a link.
        if (e == ELOOP) return refuse_log_open(error, path, QStringLiteral("na njenem mestu je simbolna povezava."));
        const QString hint = e == EACCES ? file_access_hint(path) : QString();
        return refuse_log_open(
            error, path, system_error_text(e) + (hint.isEmpty() ? QString() : QStringLiteral("; ") + hint) + u'.');
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse_log_open(error, path, QStringLiteral("ni navadna datoteka."));
    }
    // Another name of the file could be anywhere on the disk, the file another user's.
    if (st.st_nlink != 1) {
        ::close(fd);
        return refuse_log_open(error, path, QStringLiteral("datoteka ima več imen (trda povezava)."));
    }
    if (sharing == LogSharing::FolderGroup) share_with_folder_group(fd, path);
    // F_SETFL replaces the status flags as a whole: that clears O_NONBLOCK, and O_APPEND has to be
    // named again or appending would be lost.
    if (::fcntl(fd, F_SETFL, how == LogOpen::Append ? O_APPEND : 0) != 0 ||
        (how == LogOpen::Truncate && ::ftruncate(fd, 0) != 0)) {
        const int e = errno;
        ::close(fd);
        return refuse_log_open(error, path, system_error_text(e) + u'.');
    }
    const QIODevice::OpenMode open_mode =
        QIODevice::WriteOnly | (how == LogOpen::Append ? QIODevice::Append : QIODevice::OpenModeFlag::NotOpen);
    // From here the QFile closes the descriptor; if it does not take it over, it is closed here.
    if (!file.open(fd, open_mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse_log_open(error, path, file.errorString());
    }
    return true;
}

}  // namespace zeter
