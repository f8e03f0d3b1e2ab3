#pragma once
// A file's permission bits and inode as the tests check them.

#include <QString>

#include <sys/types.h>

namespace zeter::test {

// The mode bits (07777) of path; 0 when it cannot be read.
mode_t file_mode(const QString& path);
// The inode of path (a rename keeps it, a copy does not); 0 when it cannot be read.
ino_t file_inode(const QString& path);

}  // namespace zeter::test
