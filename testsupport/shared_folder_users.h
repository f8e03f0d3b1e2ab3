#pragma once
// Tests of a data folder that several system users share: a run as another user in a child
// of the test, the whole tree of a folder as names, modes, owners and bytes, and a watch on
// a folder's changes that a member's move waits for (inotify, no sleeps).

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace zeter::test {

// Two members of one group (no entry in the user database needed) and the group.
inline constexpr uid_t kMemberA = 61012, kMemberB = 61013;
inline constexpr gid_t kSharedGroup = 61010;

// The exit code of body run in a child of the test as uid (root: as it is), its group the
// shared group; -1 when it did not end within the bound (it is killed) or died.
int run_as(uid_t uid, const std::function<int()>& body,
           std::chrono::milliseconds bound = std::chrono::milliseconds(120000));

// Every entry under root, sorted, one line each: its path below root, type, mode, owner,
// group and its bytes' SHA-256 (a link: where it leads). Links are never followed.
QStringList tree_of(const QString& root);

// Waits for inotify events on one folder.
class FolderWatch {
public:
    FolderWatch(const QString& folder, unsigned mask);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    bool valid() const { return watch_ >= 0; }
    // True once an event came, false when none came within the bound or stop was called.
    bool wait(std::chrono::milliseconds bound);
    // Ends a wait of another thread, now or when it begins.
    void stop();

private:
    int fd_ = -1;
    int watch_ = -1;
    int stop_[2] = {-1, -1};
};

// Holds the first open of a file or folder named name in folder (by anyone, a run in a child too)
// until hook has run, then lets it and every other open there go on (fanotify permission
// events: needs root). A move made in hook is in place before the opener goes on, with no
// race. Every other open waits only for the answer; the gate ends within its bound.
class OpenGate {
public:
    OpenGate(const QString& folder, const QString& name, std::function<void()> hook,
             std::chrono::milliseconds bound = std::chrono::milliseconds(120000));
    ~OpenGate();
    OpenGate(const OpenGate&) = delete;
    OpenGate& operator=(const OpenGate&) = delete;
    bool valid() const { return marked_; }
    // Whether hook ran.
    bool opened() const { return opened_; }

private:
    void serve(std::chrono::milliseconds bound);
    int fd_ = -1;
    int stop_[2] = {-1, -1};
    bool marked_ = false;
    std::atomic<bool> opened_{false};
    QString name_;
    std::function<void()> hook_;
    std::thread server_;
};

}  // namespace zeter::test
