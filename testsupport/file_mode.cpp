/*
 * Asks stat for a file's properties, following symbolic links.
 */
#include "testsupport/file_mode.h"

#include <QFile>

#include <sys/stat.h>

namespace zeter::test {

mode_t file_mode(const QString& path) {
    struct stat st {};
    // The mask drops the file type: 0100644 becomes 0644.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

ino_t file_inode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace zeter::test
