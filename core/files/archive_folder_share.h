#pragma once
// The folder lock of the runs that write an archive: while they work they hold a shared
// lock on the archive's folder itself, so that what killed writers left there is removed
// only while no live writer can own it.

#include <QString>

namespace zeter {

// Held for the time an archive is written. One that gets the folder alone first removes
// the leftovers of its archive (see remove_archive_leftovers). No lock file is left
// behind; the system drops the lock with the run.
class ArchiveFolderShare {
public:
    explicit ArchiveFolderShare(const QString& archive);
    ~ArchiveFolderShare();
    ArchiveFolderShare(const ArchiveFolderShare&) = delete;
    ArchiveFolderShare& operator=(const ArchiveFolderShare&) = delete;

private:
    int fd_ = -1;
};

// Removes what killed writes of the archive left beside it (".<name>.XXXXXX" and the ZIP
// library's ".<name>.XXXXXX.XXXXXX", regular files only) while it has the folder lock
// alone; false, removing nothing, when another run holds it.
bool remove_archive_leftovers(const QString& archive);

}  // namespace zeter
