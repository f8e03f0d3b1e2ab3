/*
 * Splits and judges stored member names as plain text, without looking at the disk; each function
 * first turns backslashes into slashes.
 */
#include "core/files/zip_member_names.h"

#include <QStringList>

namespace zeter {

namespace {

QString with_slashes(const QString& stored) { return QString(stored).replace(u'\\', u'/'); }

}  // namespace

QString zip_member_bare_name(const QString& stored) {
    return with_slashes(stored).section(u'/', -1, -1, QString::SectionSkipEmpty);
}

bool zip_member_is_folder(const QString& stored) { return with_slashes(stored).endsWith(u'/'); }

std::optional<QString> zip_member_relative_path(const QString& stored) {
    const QString name = with_slashes(stored);
    if (name.startsWith(u'/')) return std::nullopt;
    if (name.size() >= 2 && name.at(1) == u':') return std::nullopt;  // drive letter
    QStringList parts;
    for (const QString& part : name.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) return std::nullopt;
        if (part == QLatin1String(".")) continue;
        parts << part;
    }
    // Empty parts are gone as well, so a//./b/ gives a/b. A name of nothing but "." parts gives an
    // empty path, which is not the same as none.
    return parts.join(u'/');
}

}  // namespace zeter
