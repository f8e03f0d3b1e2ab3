// Files are published atomically: written under a temporary name in the target's
// folder, flushed, then renamed over the target. Until the rename the old file stays.
#pragma once

#include <QString>

#include <sys/types.h>

namespace upvane {

class TempFile {
public:
    // Creates a file without a name in dir (O_TMPFILE), so that nothing is left behind
    // when the process dies; where the file system lacks it, a hidden ".upvane-XXXXXX".
    // ok() tells whether that worked.
    explicit TempFile(const QString& dir);
    ~TempFile();  // removes the file unless it was published
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Flushes to disk, sets the mode, closes and renames over target.
    bool publish_as(const QString& target, mode_t mode);

private:
    QString dir_;
    QString path_;  // empty while the file has no name
    int fd_ = -1;
    bool published_ = false;
};

// Permission bits for a file that replaces path: those of the existing file, else
// the defaults of the umask (with the execute bits for a program).
mode_t mode_for(const QString& path, bool program);

}  // namespace upvane
