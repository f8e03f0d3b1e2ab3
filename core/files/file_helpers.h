#pragma once
// Small file helpers: in-use test, size, rename over a file, delete to the desktop trash.

#include <QString>

namespace zeter {

// True when the file exists and cannot be had exclusively: it cannot be opened for
// reading and writing, or another open holds a lock on it (flock or fcntl).
bool file_in_use(const QString& path);

// Size of the first file that matches the path (wildcards allowed in the name part);
// 0 when none exists.
qint64 file_size(const QString& path);

// One rename over whatever stands under `to` (atomic, within one file system); false with
// errno set when it failed.
bool rename_over(const QString& from, const QString& to);

// Moves a file or folder to the desktop trash when the user has one on the same file
// system, otherwise deletes it (a folder with its contents). True on success.
bool shell_delete(const QString& path);

}  // namespace zeter
