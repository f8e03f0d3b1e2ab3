/*
 * Decodes the whole file at once, so no character is split between reads.
 */
#include "testsupport/file_text.h"

#include <QFile>

namespace zeter::test {

QString read_text(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace zeter::test
