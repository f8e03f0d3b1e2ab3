#pragma once
// Whether the program and its databases lie on this computer's own disks: statfs of the
// path in place of Windows drive types. Network file systems (NFS, SMB/CIFS, AFS, Ceph,
// 9p, FUSE mounts such as sshfs) and optical media are not fixed disks; a path that
// does not exist yet is judged by its nearest existing parent; a relative or Windows
// path ("D:\Data") is never on a disk of this computer.

#include <QString>

namespace zeter {

// The kind of a file system by its statfs magic number.
bool file_system_is_fixed_disk(long f_type);
bool is_on_fixed_disk(const QString& path);

// This computer's host name up to its first "." (as Windows names a computer), trimmed;
// the workstation name when the system gives none.
QString computer_name();

// True when current_company().DBPath is set or its map is empty; otherwise the path and
// the map's data (a server part naming this computer) must be on fixed disks.
bool data_on_local_disk(const QString& path);

// True when current_company().DBPath is empty, or the program's folder and the hidden
// data folder (ServerPath) are on this computer's fixed disks; else false, with a warning
// box when show_messages is set.
bool check_local_installation(const QString& path, const QString& caption, bool show_messages);

}  // namespace zeter
