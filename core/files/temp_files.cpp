/*
 * Makes uniquely named files and folders inside the run's private folder, and gives an empty text
 * when that folder or the new entry cannot be made.
 */
#include "core/files/temp_files.h"

#include "core/files/private_temp.h"

#include <QFile>

#include <cstdlib>
#include <unistd.h>

namespace zeter {

QString temp_folder() {
    const QString folder = private_temp_folder();
    return folder.isEmpty() ? QString() : folder + u'/';
}

QString temp_file_name(bool /*long_names*/) {
    const QString folder = private_temp_folder();
    if (folder.isEmpty()) return {};
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/MQ_XXXXXX.tmp"));
    // The 4 is the length of ".tmp"; mkstemps fills in the X's before it within name's own buffer.
    // The file exists from here on, so the name stays taken after the close.
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) return {};
    ::close(fd);
    return QFile::decodeName(name);
}

QString create_temp_folder(bool /*long_names*/) {
    const QString folder = private_temp_folder();
    if (folder.isEmpty()) return {};
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/MQ_XXXXXX"));
    if (!::mkdtemp(name.data())) return {};
    return QFile::decodeName(name);
}

}  // namespace zeter
