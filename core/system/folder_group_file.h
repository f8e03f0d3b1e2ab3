#pragma once
// Files that every user of a data folder's group must write (the run lock, the logs of the
// runs): they get the folder's group and group write where the folder has group write,
// whatever the umask or the group rules of the user who made them.

#include <QString>

namespace zeter {

// Gives the file open at fd, named path, its folder's group and group read and write when
// the folder has group write and this user owns the file (and may give it that group).
// Nothing otherwise: the file keeps what it has.
void share_with_folder_group(int fd, const QString& path);

// What stands in the way of this user writing the file at path, for a message: its owner,
// group and mode, and what to change. Empty when there is no such file.
QString file_access_hint(const QString& path);

}  // namespace zeter
