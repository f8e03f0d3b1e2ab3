#pragma once
// QSaveFile::commit() puts the file in place even when the disk refused its sync; this
// commit does not: the old file stays under its name unless the new one is on disk.

#include <QString>

class QSaveFile;

namespace zeter {

// Flushes and syncs file, then commits it. On any failure the writing is cancelled (the
// temporary removed, the target untouched), false is returned and *reason (when given)
// says why in the program's words.
bool commit_synced(QSaveFile& file, QString* reason = nullptr);

}  // namespace zeter
