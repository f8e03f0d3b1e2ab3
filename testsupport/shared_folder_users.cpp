/*
 * Lets tests act as another system user, compare whole folder trees and time their steps by file
 * system events. run_as forks and hands back a result as an exit code, and tree_of turns a tree
 * into sorted lines. FolderWatch and OpenGate each poll a kernel descriptor together with a pipe,
 * so that a byte written to the pipe ends the wait from another thread.
 */
#include "testsupport/shared_folder_users.h"

#include "testsupport/child_process.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace zeter::test {

int run_as(uid_t uid, const std::function<int()>& body, std::chrono::milliseconds bound) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (uid != 0) {
            const gid_t groups[] = {kSharedGroup};
            // The groups come first, since setresuid gives up the root rights they need. Setting
            // the real, effective and saved ids leaves no way back to root. The primary group gets
            // the user's number; the shared group is the supplementary one. Exit code 98 reports a
            // failed switch, so body should not return it.
            if (::setgroups(1, groups) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
                ::_exit(98);
        }
        ::_exit(body());
    }
    const std::optional<int> status = wait_child(child, bound);
    if (!status) {
        ::kill(child, SIGKILL);
        // The killed child still has to be reaped, or it would stay as a zombie.
        wait_child(child, std::chrono::milliseconds(30000));
        return -1;
    }
    // An exit status carries eight bits, so body should return 0 to 255; death by a signal gives
    // -1.
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

QStringList tree_of(const QString& root) {
    QStringList lines;
    // Without the FollowSymlinks flag a link to a folder is listed but not entered; System brings
    // in broken links and special files.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        // lstat describes a link itself, not its target. An entry that vanished since it was
        // listed is left out.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
        QString what;
        if (S_ISLNK(st.st_mode)) {
            what = QStringLiteral("link -> ") + QFile::symLinkTarget(path);
        } else if (S_ISDIR(st.st_mode)) {
            what = QStringLiteral("folder");
        } else {
            QFile f(path);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            if (f.open(QIODevice::ReadOnly)) hash.addData(&f);
            what = QStringLiteral("file ") + QString::fromLatin1(hash.result().toHex().left(16));
        }
        // With a root given without a trailing slash, a member's file might read "/a.txt 0660
        // 61012:61010 file " and 16 hex digits, the first 64 bits of the hash.
        lines << QStringLiteral("%1 %2 %3:%4 %5")
                     .arg(path.mid(root.size()))
                     .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'))
                     .arg(st.st_uid)
                     .arg(st.st_gid)
                     .arg(what);
    }
    // Folders are read in no fixed order, so two trees compare equal only after sorting.
    lines.sort();
    return lines;
}

FolderWatch::FolderWatch(const QString& folder, unsigned mask) {
    // Non-blocking, because wait reads until the queue is empty and would hang on the last read
    // otherwise.
    fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd_ >= 0) watch_ = ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), mask);
    if (::pipe2(stop_, O_CLOEXEC) != 0) watch_ = -1;
}

FolderWatch::~FolderWatch() {
    for (const int fd : {fd_, stop_[0], stop_[1]})
        if (fd >= 0) ::close(fd);
}

// Nothing reads this byte, so the pipe stays readable and every later wait returns false as well.
void FolderWatch::stop() { (void)!::write(stop_[1], "x", 1); }

bool FolderWatch::wait(std::chrono::milliseconds bound) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(p, 2, static_cast<int>(bound.count())) < 1 || (p[1].revents & POLLIN) != 0) return false;
    char buffer[4096];
    // Empties the queue so that the next wait needs a new event; several changes close together
    // may count as one.
    while (::read(fd_, buffer, sizeof buffer) > 0) {
    }
    return true;
}

OpenGate::OpenGate(const QString& folder, const QString& name, std::function<void()> hook,
                   std::chrono::milliseconds bound)
    : name_(name), hook_(std::move(hook)) {
    // Permission events need a content class; a plain notification group cannot hold an open.
    fd_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (fd_ < 0 || ::pipe2(stop_, O_CLOEXEC) != 0) return;
    // Covers the folder itself and its direct children, not what lies deeper.
    marked_ = ::fanotify_mark(fd_, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD | FAN_ONDIR, AT_FDCWD,
                              QFile::encodeName(folder).constData()) == 0;
    if (marked_) server_ = std::thread([this, bound] { serve(bound); });
}

OpenGate::~OpenGate() {
    if (server_.joinable()) {
        (void)!::write(stop_[1], "x", 1);
        // The thread polls and answers on these descriptors, so it must end before they are
        // closed.
        server_.join();
    }
    // Closing the group lets any open still held go on.
    for (const int fd : {fd_, stop_[0], stop_[1]})
        if (fd >= 0) ::close(fd);
}

void OpenGate::serve(std::chrono::milliseconds bound) {
    // One deadline for the whole run: each round polls for the time left, so frequent opens do not
    // prolong the gate.
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd p[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(p, 2, static_cast<int>(left.count())) < 1 || (p[1].revents & POLLIN) != 0) return;
        alignas(fanotify_event_metadata) char buffer[4096];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) return;
        auto* m = reinterpret_cast<fanotify_event_metadata*>(buffer);
        for (ssize_t len = n; FAN_EVENT_OK(m, len); m = FAN_EVENT_NEXT(m, len)) {
            // An event without a descriptor, such as a queue overflow, has no opener to answer.
            if (m->fd < 0) continue;
            char path[4096];
            // readlink adds no terminating zero, hence the explicit length below.
            const ssize_t got = ::readlink(("/proc/self/fd/" + std::to_string(m->fd)).c_str(), path, sizeof path);
            const QString opened = got > 0 ? QFile::decodeName(QByteArray(path, static_cast<int>(got))) : QString();
            // The opener is blocked in the kernel until the answer is written, so hook finishes
            // first. Hook must not open anything directly in the watched folder: that open would
            // wait for this very thread.
            if (!opened_ && QFileInfo(opened).fileName() == name_) {
                opened_ = true;
                hook_();
            }
            const fanotify_response answer{m->fd, FAN_ALLOW};
            (void)!::write(fd_, &answer, sizeof answer);
            ::close(m->fd);
        }
    }
}

}  // namespace zeter::test
