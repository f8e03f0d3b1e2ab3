/*
 * Writes bytes into a newly created file whose name comes from a stored name. create_temp_copy
 * reduces that name to its last part, then tries numbered variants until the system creates one
 * that did not exist. The caller owns the returned file and has to delete it; after an error no
 * file remains.
 */
#include "scanning/commands/temp_copies.h"

#include "core/files/temp_files.h"
#include "core/system/system_error_text.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zeter::scanning {

namespace {

// "scan.pdf" with 2 gives "scan (2).pdf". A name whose only dot is the first character, like
// ".profile", counts as having no extension.
QString candidate_name(const QString& base, int n) {
    if (n == 0) return base;
    const qsizetype dot = base.lastIndexOf(u'.');
    if (dot <= 0) return QStringLiteral("%1 (%2)").arg(base, QString::number(n));
    return QStringLiteral("%1 (%2)%3").arg(base.left(dot), QString::number(n), base.mid(dot));
}

bool write_all(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write may take only part of the bytes or be interrupted by a signal, so the loop goes on
        // from where it stopped.
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

}  // namespace

QString temp_copy_base_name(const QString& stored_name) {
    const QString name = stored_name.trimmed();
    qsizetype cut = -1;
    // The rightmost separator of the three wins: "C:\scan\a.pdf" gives "a.pdf". Without one, cut
    // stays -1 and the whole name is kept.
    for (QChar c : {QChar(u'/'), QChar(u'\\'), QChar(u':')}) cut = std::max(cut, name.lastIndexOf(c));
    const QString base = name.mid(cut + 1).trimmed();
    if (base.isEmpty() || base == u"." || base == u"..") return {};
    return base;
}

QString create_temp_copy(const QString& stored_name, const QByteArray& contents, QString* error,
                         const QString& folder) {
    const QString base = temp_copy_base_name(stored_name);
    // A null character would end the path early in open and create a file of another name.
    if (base.isEmpty() || base.contains(QChar(0))) {
        *error = QStringLiteral("Ime datoteke \"%1\" ni veljavno!").arg(stored_name);
        return {};
    }
    QString dir = folder.isEmpty() ? temp_folder() : folder;
    if (dir.isEmpty()) {
        *error = QStringLiteral("Začasne mape ni mogoče pripraviti!");
        return {};
    }
    if (!dir.endsWith(u'/')) dir += u'/';
    for (int n = 0; n < 10000; ++n) {
        const QString path = dir + candidate_name(base, n);
        const QByteArray native = QFile::encodeName(path);
        // O_EXCL makes the check and the creation one step, and it fails on a link too. Testing
        // for the file first would leave a gap between them.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Only a taken name is worth another try; an error such as a missing folder would
            // repeat for each number.
            if (errno == EEXIST) continue;
            *error = QStringLiteral("Datoteke %1 ni mogoče zapisati: %2").arg(path, system_error_text(errno));
            return {};
        }
        const bool written = write_all(fd, contents);
        // close may overwrite errno, so the reason of a failed write is kept before it.
        const int saved = errno;
        if (::close(fd) != 0 || !written) {
            ::unlink(native.constData());
            *error = QStringLiteral("Datoteke %1 ni mogoče zapisati: %2")
                         .arg(path, system_error_text(written ? errno : saved));
            return {};
        }
        return path;
    }
    *error = QStringLiteral("Za datoteko \"%1\" ni prostega imena v začasni mapi!").arg(base);
    return {};
}

}  // namespace zeter::scanning
