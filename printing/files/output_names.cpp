/*
 * Finds a name an output can be written under by deleting the file that stands there, and turns to
 * numbered names when that fails.
 */
#include "printing/files/output_names.h"

#include "core/files/file_helpers.h"

#include <QFile>
#include <QFileInfo>

namespace zeter {

namespace {

// Free after the attempt: not there, or deleted (a file another program holds is left).
bool make_free(const QString& path) {
    // exists() follows a link, so a link to nothing needs a test of its own.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return true;
    if (file_in_use(path)) return false;
    return QFile::remove(path) || !QFileInfo::exists(path);
}

}  // namespace

bool free_output_name(QString& name) {
    if (make_free(name)) return true;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    // A dot in a folder name is no extension: /a.b/list becomes /a.b/list(1), list.pdf becomes
    // list(1).pdf.
    const bool has_extension = dot > slash;
    const QString base = has_extension ? name.left(dot) : name;
    const QString extension = has_extension ? name.mid(dot) : QString();
    for (int n = 1; n <= 20; ++n) {
        const QString candidate = base + QStringLiteral("(%1)").arg(n) + extension;
        if (make_free(candidate)) {
            name = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace zeter
