/*
 * Compares what the folder's disk has available with the need and words a message only when it
 * falls short; otherwise the text is empty.
 */
#include "backup/disk_space.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace zeter {

QString full_disk_text(const QString& folder, qint64 needed_bytes) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return {};
    const QStorageInfo disk(folder);
    if (!disk.isValid()) return {};
    const qint64 free = disk.bytesAvailable();
    constexpr qint64 kUnknownNeed = 64 * 1024;
    if (free < 0 || free >= (needed_bytes > 0 ? needed_bytes : kUnknownNeed)) return {};
    // Rounds up to whole KiB, so 1 byte shows as 1 and 1025 bytes as 2.
    const auto kib = [](qint64 bytes) { return QString::number((bytes + 1023) / 1024); };
    QString text = QStringLiteral("Disk mape %1 je poln: prostih je %2 KiB").arg(QDir::cleanPath(folder), kib(free));
    if (needed_bytes > 0) text += QStringLiteral(", potrebnih do %1 KiB").arg(kib(needed_bytes));
    return text + u'.';
}

}  // namespace zeter
