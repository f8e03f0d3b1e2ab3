#pragma once
// Files that have just lost their name to a newer one, deleted on a thread of their own:
// freeing the blocks of a large file keeps the file system busy for a while, and the next
// step need not wait for it.

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace zeter {

class LaterRemovals {
public:
    LaterRemovals() = default;
    ~LaterRemovals();  // waits until every file given is deleted
    LaterRemovals(const LaterRemovals&) = delete;
    LaterRemovals& operator=(const LaterRemovals&) = delete;

    // Gives the regular file at path a second, hidden name beside it (".<name>.XXXXXX", the
    // naming of the atomic writer's temporaries, which the clean-up of a later run removes),
    // so that the file outlives the replacement of path. Empty when there is no such file
    // or it cannot be linked.
    static QString set_aside(const QString& path);
    // Deletes the file on the thread.
    void remove(const QString& path);
    // Until every file given so far is deleted.
    void wait();

private:
    void work();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QByteArray> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace zeter
