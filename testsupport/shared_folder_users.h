#pragma once
// Tests of a data folder that several system users share: a run as another user in a child
// of the test, the whole tree of a folder as names, modes, owners and bytes, and a watch on
// a folder's changes that a member's move waits for (inotify, no sleeps).

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <chrono>
#include <functional>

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

}  // namespace zeter::test
