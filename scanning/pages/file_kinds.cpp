/*
 * Tells a document's kind from its file name alone, and clears files matching a wildcard out of a
 * folder. The two functions share no state.
 */
#include "scanning/pages/file_kinds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zeter::scanning {

int document_file_kind(const QString& file_name) {
    const QString name = file_name.trimmed();
    if (name.isEmpty()) return 0;
    const QString base = QFileInfo(name).fileName();
    const qsizetype dot = base.lastIndexOf(u'.');
    if (dot < 0) return 0;
    // The extension starts at the last dot, dot included, and is upper-cased: "a.b.jpeg" gives
    // ".JPEG" and so 1.
    const QString ext = base.mid(dot).toUpper();
    if (ext == QLatin1String(".JPG") || ext == QLatin1String(".JPEG")) return 1;
    // Only the first five characters count in the last test: ".tif@2" is a TIFF, while ".tifx"
    // falls through to 0.
    if (ext == QLatin1String(".TIF") || ext == QLatin1String(".TIFF") || ext.left(5) == QLatin1String(".TIF@")) return 2;
    if (ext == QLatin1String(".XML")) return 3;
    if (ext == QLatin1String(".HTM") || ext == QLatin1String(".HTML")) return 4;
    if (ext == QLatin1String(".DOC") || ext == QLatin1String(".DOCX") || ext == QLatin1String(".RTF")) return 5;
    if (ext == QLatin1String(".BMP")) return 6;
    if (ext == QLatin1String(".GIF")) return 7;
    if (ext == QLatin1String(".PNG")) return 8;
    if (ext == QLatin1String(".PDF")) return 9;
    if (ext == QLatin1String(".TXT")) return 10;
    return 0;
}

void delete_files_by_mask(const QString& folder, const QString& mask) {
    // A blank folder must stop here: QDir takes an empty path as the current directory, whose
    // files would then be deleted.
    if (folder.trimmed().isEmpty()) return;
    QDir dir(folder);
    const QString pattern = mask.trimmed().isEmpty() ? QStringLiteral("*.*") : mask.trimmed();
    // "*.*" matches every file on Windows, names without a dot too.
    const QStringList filters{pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern};
    const QFileInfoList files = dir.entryInfoList(filters, QDir::Files | QDir::Hidden | QDir::System);
    // A link is removed itself; what it points at stays.
    for (const QFileInfo& f : files) QFile::remove(f.absoluteFilePath());
}

}  // namespace zeter::scanning
