#pragma once
// A write that failed for want of room: the folder whose disk is full, what it has free and
// what the work needed, told beside the failure's own lines.

#include <QString>

namespace zeter {

// "Disk mape <folder> je poln: prostih je <free> KiB, potrebnih do <needed> KiB." when the
// folder's disk has less room than needed (needed 0: unknown, then less than 64 KiB); else
// empty, as for a folder whose disk cannot be asked.
QString full_disk_text(const QString& folder, qint64 needed_bytes);

}  // namespace zeter
