#pragma once
// A file's or folder's owner, group and mode as the program's messages name them.

#include <QString>

#include <sys/stat.h>

namespace zeter {

// "lastnik ana, skupina zeter, način 2770" (the ids where they have no name).
QString owner_group_mode_text(const struct stat& st);

// Whether only this user (or root) may change what a folder of this status holds: owned
// by either, and no group or other user may write it unless the sticky bit keeps their
// hands off the entries they do not own.
bool folder_entries_safe(const struct stat& st);

}  // namespace zeter
