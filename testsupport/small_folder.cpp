#include "testsupport/small_folder.h"

#include <QDir>
#include <QFile>

#include <sys/mount.h>

namespace zeter::test {

SmallFolder::SmallFolder(const QString& folder, qint64 bytes) : folder_(folder) {
    QDir().mkpath(folder);
    mounted_ = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                       QStringLiteral("size=%1").arg(bytes).toLatin1().constData()) == 0;
}

SmallFolder::~SmallFolder() {
    if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

}  // namespace zeter::test
