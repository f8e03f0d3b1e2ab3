#pragma once
// Folders that nobody but this user (or root) may write, reached from / without a link.
// Every part of the path is judged under the descriptor of its folder (fstatat without
// following a link) and opened from it (O_NOFOLLOW): once a folder is open, nothing done to
// the names above it changes what is reached. A folder others may write counts only when
// it is sticky and the entry in it is this user's or root's (as /tmp).

#include <QString>

#include <sys/stat.h>

namespace zeter {

// Why an entry of this status may not be trusted in a folder of that status; empty when it
// may. shown names the entry in the text.
QString untrusted_entry_problem(const struct stat& folder, const struct stat& entry, const QString& shown);

// The folder at path opened (O_RDONLY | O_DIRECTORY | O_CLOEXEC) when every folder on its
// way and the folder itself are trusted; -1 with the reason in *why. With make, missing
// folders are made (mode 0755, whatever the umask). path must be absolute, with no "."
// or ".." part.
int open_trusted_folder(const QString& path, bool make, QString* why);

}  // namespace zeter
