#pragma once
// ZIP archives built byte by byte, for the layouts a ZIP library does not write to a file
// it can seek in: sizes and CRC in a data descriptor after the data, data before the first
// member, flags set by hand.

#include <QByteArray>
#include <QString>

#include <vector>

namespace zeter::test {

struct ZipBytesMember {
    QString name;
    QByteArray data;
    bool deflate = true;
    bool descriptor = false;  // sizes and CRC after the data (general flag bit 3)
    bool unix_link = false;   // made on Unix as a symbolic link
};

// The whole archive: local headers and data, the central directory and its end record.
QByteArray zip_bytes(const std::vector<ZipBytesMember>& members);

}  // namespace zeter::test
