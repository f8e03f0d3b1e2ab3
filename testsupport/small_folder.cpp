#include "testsupport/small_folder.h"

#include "testsupport/child_process.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace zeter::test {

SmallFolder::SmallFolder(const QString& folder, qint64 bytes) : folder_(folder) {
    QDir().mkpath(folder);
    mounted_ = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                       QStringLiteral("size=%1").arg(bytes).toLatin1().constData()) == 0;
}

SmallFolder::~SmallFolder() {
    if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

namespace {

constexpr int kNoSmallFolder = 126;

bool write_proc(const char* file, const std::string& text) {
    const int fd = ::open(file, O_WRONLY);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// In the child: a private mount namespace (a user namespace first when not root) and
// the tmpfs over the folder.
bool enter_small_folder(const QByteArray& folder, qint64 bytes) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        if (!write_proc("/proc/self/setgroups", "deny") ||
            !write_proc("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !write_proc("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return false;
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    const std::string options = "size=" + std::to_string(bytes) + ",uid=" + std::to_string(uid) +
                                ",gid=" + std::to_string(gid) + ",mode=0700";
    return ::mount("tmpfs", folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

}  // namespace

int run_with_small_folder(const QString& folder, qint64 bytes, const std::function<int()>& work) {
    QDir().mkpath(folder);
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer cannot follow a thread started in a forked child of a threaded
    // process: the work runs here, over a file system mounted for it (only root may).
    const SmallFolder small(folder, bytes);
    if (!small.mounted()) return -1;
    const int done = work();
    return done < 0 || done > 125 ? 125 : done;
#endif
    const QByteArray path = QFile::encodeName(folder);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (!enter_small_folder(path, bytes)) ::_exit(kNoSmallFolder);
        const int code = work();
        std::fflush(nullptr);
        ::_exit(code < 0 || code > 125 ? 125 : code);
    }
    // The bound only guards against a child that never ends.
    const std::optional<int> status = wait_child(pid, std::chrono::minutes(3));
    if (!status) {
        ::kill(pid, SIGKILL);
        wait_child(pid, std::chrono::seconds(10));
        return 125;
    }
    if (!WIFEXITED(*status)) return 125;
    const int code = WEXITSTATUS(*status);
    return code == kNoSmallFolder ? -1 : code;
}

}  // namespace zeter::test
