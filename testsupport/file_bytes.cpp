/*
 * Reads and writes whole files through QFile without text translation.
 */
#include "testsupport/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace zeter::test {

QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write_bytes(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    // A failed assertion leaves only this function; the caller goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void put_file(const QString& path, const QByteArray& bytes) {
    // Its result is not checked: a folder that is missing shows up when write_bytes opens the
    // file.
    QDir().mkpath(QFileInfo(path).absolutePath());
    write_bytes(path, bytes);
}

}  // namespace zeter::test
