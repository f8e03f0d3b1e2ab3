/*
 * Deletes files and folder trees by name, relative to the descriptor of the folder that holds
 * them. Functions given a path open it with open_folder_from_parent and close it again; those
 * given a descriptor leave it open for the caller. A tree is emptied from the bottom up, and
 * device and inode are compared before a folder is entered and again before it is removed. What
 * could not be removed shows as false, or as a name absent from the returned list.
 */
#include "core/system/leftover_trees.h"

#include "core/system/journal_owner.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zeter {

namespace {

// Deeper than any leftover we make: a deeper tree stays rather than use up descriptors.
constexpr int kDeepest = 64;

// The names of the folder open as fd (which stays open).
bool names_of(int fd, std::vector<std::string>* names) {
    // closedir also closes the descriptor behind the stream, so the stream gets a duplicate. Both
    // share one read position, hence the rewind before reading.
    const int copy = ::dup(fd);
    if (copy < 0) return false;
    DIR* d = ::fdopendir(copy);
    if (!d) {
        ::close(copy);
        return false;
    }
    ::rewinddir(d);
    // The list is complete before the callers delete anything, so no deletion disturbs the
    // reading.
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names->emplace_back(e->d_name);
    ::closedir(d);
    return true;
}

// Removes one entry, a folder after its contents. A name already gone counts as success. device
// stays that of the starting folder throughout, so a file system mounted inside the tree is not
// entered.
bool remove_at(int parent, const char* name, dev_t device, int depth) {
    struct stat st {};
    if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    // A file or link of one of our folders: only its name goes.
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(parent, name, 0) == 0 || errno == ENOENT;
    // The top folder has depth 0, so one 64 levels below it is still entered and one at 65 is not.
    if (st.st_dev != device || st.st_uid != ::geteuid() || depth > kDeepest) return false;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened {};
    // The name may have been turned to another folder between fstatat and openat; only the folder
    // that was judged is emptied.
    bool whole = ::fstat(fd, &opened) == 0 && opened.st_ino == st.st_ino && opened.st_dev == st.st_dev;
    std::vector<std::string> names;
    whole = whole && names_of(fd, &names);
    // What may go goes, also beside what stays.
    for (const std::string& n : names) whole = remove_at(fd, n.c_str(), device, depth + 1) && whole;
    ::close(fd);
    if (!whole) return false;
    // Only the folder emptied: a name turned elsewhere meanwhile stays.
    struct stat now {};
    if (::fstatat(parent, name, &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev)
        return false;
    // The call fails on a folder that is not empty, so an entry added meanwhile keeps the folder
    // in place.
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

}  // namespace

int open_folder_from_parent(const QString& path) {
    QByteArray native = QFile::encodeName(path);
    while (native.size() > 1 && native.endsWith('/')) native.chop(1);
    // "/srv/tmp" splits into "/srv" and "tmp", "/tmp" into "/" and "tmp", and a bare "tmp" is
    // looked up in ".".
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray parent = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : native.left(slash);
    const QByteArray last = native.mid(slash + 1);
    // "/" leaves no last part to open from a parent, and ".." would lead out of the parent just
    // judged.
    if (last.isEmpty() || last == "..") {
        errno = EINVAL;
        return -1;
    }
    const int up = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (up < 0) return -1;
    struct stat ps {};
    // When the status cannot be read, the parent counts as one others may write, and a link is
    // refused.
    const bool mine = ::fstat(up, &ps) == 0 && folder_private(ps);
    const int fd = ::openat(up, last.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (mine ? 0 : O_NOFOLLOW));
    // Callers read errno after a -1, so close must not replace it.
    const int error = errno;
    ::close(up);
    errno = error;
    return fd;
}

bool remove_file_at(int folder, const QString& name) {
    const QByteArray bare = QFile::encodeName(name);
    // The name must be a single part: with a slash in it, unlinkat would reach into another
    // folder.
    if (bare.isEmpty() || bare.contains('/') || bare == "." || bare == "..") return false;
    struct stat st {};
    if (::fstatat(folder, bare.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) return false;
    return ::unlinkat(folder, bare.constData(), 0) == 0 || errno == ENOENT;
}

bool remove_file_in(const QString& folder, const QString& name) {
    const int fd = open_folder_from_parent(folder);
    if (fd < 0) return false;
    const bool gone = remove_file_at(fd, name);
    ::close(fd);
    return gone;
}

bool remove_own_tree_at(int parent, const QString& name) {
    struct stat ps {};
    if (::fstat(parent, &ps) != 0) return false;
    const QByteArray bare = QFile::encodeName(name);
    if (bare.isEmpty() || bare.contains('/') || bare == "." || bare == "..") return false;
    struct stat st {};
    // Unlike remove_file_at, a folder that is not there gives false.
    if (::fstatat(parent, bare.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return false;
    return remove_at(parent, bare.constData(), ps.st_dev, 0);
}

QStringList remove_own_leftover_folders(const QString& folder, const QString& prefix) {
    QStringList removed;
    const int fd = open_folder_from_parent(folder);
    if (fd < 0) return removed;
    std::vector<std::string> names;
    // The result needs no check: on failure the list is empty and nothing is removed.
    names_of(fd, &names);
    const QByteArray start = QFile::encodeName(prefix);
    for (const std::string& n : names) {
        // An empty prefix matches every name, and so every folder of this user's here.
        if (n.compare(0, static_cast<size_t>(start.size()), start.constData()) != 0) continue;
        struct stat st {};
        if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const QString name = QFile::decodeName(QByteArray::fromStdString(n));
        if (remove_own_tree_at(fd, name)) removed << name;
    }
    ::close(fd);
    return removed;
}

QStringList remove_own_leftover_files_at(int folder, const QString& shown_folder,
                                         const std::function<bool(const QString& name, const QString& path)>& wanted,
                                         bool any_owner) {
    QStringList removed;
    std::vector<std::string> names;
    names_of(folder, &names);
    // "/srv" and "/srv/" both show a file as "/srv/x". This path is only for wanted; the deletion
    // goes through the descriptor.
    const QString shown = shown_folder.endsWith(u'/') ? shown_folder : shown_folder + u'/';
    for (const std::string& n : names) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(n));
        struct stat st {};
        if (::fstatat(folder, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            (!any_owner && st.st_uid != ::geteuid()))
            continue;
        // wanted sees only files that passed the type and owner tests. The unlink uses the name's
        // raw bytes, so a name that does not decode cleanly still reaches its own file.
        if (wanted(name, shown + name) && ::unlinkat(folder, n.c_str(), 0) == 0) removed << name;
    }
    return removed;
}

QStringList remove_own_leftover_files(const QString& folder,
                                      const std::function<bool(const QString& name, const QString& path)>& wanted,
                                      bool any_owner) {
    const int fd = open_folder_from_parent(folder);
    if (fd < 0) return {};
    const QStringList removed = remove_own_leftover_files_at(fd, folder, wanted, any_owner);
    ::close(fd);
    return removed;
}

}  // namespace zeter
