#pragma once
// One run at a time: a lock on a file that the run holds while it lives. The system
// releases it when the process ends, also when it is killed, so a stale lock file never
// blocks the next run.

#include <QString>

namespace zeter {

class RunLock {
public:
    RunLock() = default;
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // Takes the lock on the file (made when missing), waiting up to wait_ms for another
    // holder to end. False with the reason in error() when it cannot.
    bool acquire(const QString& lock_file, int wait_ms);
    bool held() const { return fd_ >= 0; }
    void release();
    QString error() const { return error_; }
    bool busy() const { return busy_; }  // another run held it all the time

private:
    int fd_ = -1;
    bool busy_ = false;
    QString error_;
};

}  // namespace zeter
