/*
 * Looks up files whatever the case of their names and screens archive names before they are used.
 */
#include "versions/version_files.h"

#include <QDir>
#include <QFileInfo>

namespace zeter::versions {

QString find_file_any_case(const QString& folder, const QString& name) {
    const QDir dir(folder);
    // An exact match wins, so of two names differing only in case the requested one is returned.
    if (QFileInfo(dir.filePath(name)).isFile()) return name;
    for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (f.compare(name, Qt::CaseInsensitive) == 0) return f;
    return {};
}

bool valid_archive_name(const QString& name) {
    // The length test rejects a bare ".zip".
    if (name.size() <= 4 || !name.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)) return false;
    if (name.contains(u'/') || name.contains(u'\\') || name.contains(QStringLiteral(".."))) return false;
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    return true;
}

}  // namespace zeter::versions
