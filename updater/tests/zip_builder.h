// Writes small ZIP archives for the updater's tests.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace upvane::test {

struct ZipMember {
    QString name;
    QByteArray data;
    bool stored = false;  // no compression, so the bytes can be found in the file
    bool link = false;    // a symbolic link whose target is data
};

void write_zip(const QString& path, const std::vector<ZipMember>& members);

}  // namespace upvane::test
