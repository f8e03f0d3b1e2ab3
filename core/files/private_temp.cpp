#include "core/files/private_temp.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace zeter {

QString private_temp_folder() {
    const QString path = QDir::tempPath() + QStringLiteral("/zeter-%1").arg(::getuid());
    const QByteArray native = QFile::encodeName(path);
    ::mkdir(native.constData(), 0700);
    struct stat st {};
    // Refuse a link, a foreign owner or a folder others can enter.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
    if ((st.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0) return {};
    return path;
}

}  // namespace zeter
