#pragma once
// A small file system of its own (tmpfs) over a folder, for the scope, where the machine
// lets a test mount one (as root): writes beyond its size fail with a full disk.

#include <QString>

#include <functional>

namespace zeter::test {

class SmallFolder {
public:
    SmallFolder(const QString& folder, qint64 bytes);
    ~SmallFolder();
    SmallFolder(const SmallFolder&) = delete;
    SmallFolder& operator=(const SmallFolder&) = delete;
    bool mounted() const { return mounted_; }

private:
    QString folder_;
    bool mounted_ = false;
};

// Runs work in a forked child that sees a tmpfs of the size over the folder, in a mount
// namespace of its own (and a user namespace when not root), so a non-privileged test
// meets a real full disk (ENOSPC) and nothing outside the child ever sees the mount. The
// child shares the parent's files, sockets and memory image, not its threads. Returns
// work's exit code (0..125), or -1 when the kernel allows no such file system here.
// Built with ThreadSanitizer, work runs in the calling process over a SmallFolder (as
// root; -1 otherwise), as that sanitizer follows no thread a forked child starts.
int run_with_small_folder(const QString& folder, qint64 bytes, const std::function<int()>& work);

}  // namespace zeter::test
