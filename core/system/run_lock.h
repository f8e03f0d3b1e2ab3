#pragma once
// One run at a time: a lock on a file that the run holds while it lives. The system
// releases it when the process ends, also when it is killed, so a stale lock file never
// blocks the next run. The holder writes what it does into the file, so that a second run
// can say which run holds it.

#include <QString>

#include <sys/types.h>

namespace zeter {

class RunLock {
public:
    RunLock() = default;
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // Takes the lock on the file (made when missing), waiting up to wait_ms for another
    // holder to end; what the run does goes into the file while it holds it. False with
    // the reason in error() when it cannot: busy() when another run held it all the time;
    // else the file could not be opened, or is no plain file (a link, a FIFO, a folder,
    // a file of more than one name), which is never waited on; a file this user may not
    // open is told with its owner and mode. A file of this user's gets the folder's group
    // and group write where the folder has group write (folder_group_file.h).
    bool acquire(const QString& lock_file, int wait_ms, const QString& what = {});
    bool held() const { return fd_ >= 0; }
    void release();
    QString error() const { return error_; }
    bool busy() const { return busy_; }
    // Whether the file under the lock's name is still the one held (nobody removed or
    // replaced it meanwhile).
    bool still_held() const;

    // What the run that holds the lock file wrote ("arhiviranje (proces 4242)"); empty
    // when the file says nothing or cannot be read without waiting.
    static QString holder(const QString& lock_file);

private:
    int fd_ = -1;
    bool writable_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool busy_ = false;
    QString path_;
    QString error_;
};

}  // namespace zeter
