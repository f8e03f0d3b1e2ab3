#pragma once
// Files the tests write and read back byte for byte.

#include <QByteArray>
#include <QString>

namespace zeter::test {

// The file's bytes; empty when it cannot be read.
QByteArray file_bytes(const QString& path);
// Writes the bytes over the file; the test fails when it cannot be opened.
void write_bytes(const QString& file, const QByteArray& bytes);
// write_bytes, making the missing folders first.
void put_file(const QString& path, const QByteArray& bytes);

}  // namespace zeter::test
