/*
 * Keeps unpacked files in a private folder inside the target, then renames them into place while
 * recording enough to undo it. A successful open() comes first; files are then created under a
 * number and later placed by that same number. Paths below the target are walked folder by folder
 * through descriptors, refusing links. Replaced files wait in the staging folder, so roll_back()
 * must run before close_all(), which deletes them.
 */
#include "core/files/unzip_staging.h"

#include "core/system/system_error_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeter::zipdetail {

namespace {

QByteArray native(const QString& name) { return QFile::encodeName(name); }

// O_NOFOLLOW makes the open fail when the name is a link, so a walk cannot be led out of the
// parent folder.
int open_child_folder(int parent, const QString& name) {
    return ::openat(parent, native(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool is_link_at(int parent, const QString& name) {
    struct stat st {};
    return ::fstatat(parent, native(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// "a/b/c.txt" splits into "a/b" and "c.txt"; a name without "/" has an empty parent, which
// open_folder takes as the target itself.
QString parent_of(const QString& relative) { return relative.contains(u'/') ? relative.section(u'/', 0, -2) : QString(); }
QString leaf_of(const QString& relative) { return relative.section(u'/', -1); }

}  // namespace

QString errno_text(int error_number) { return system_error_text(error_number); }

// write may take fewer bytes than asked, so the rest is sent again from where it stopped. On
// failure errno is left for the caller to read.
bool write_all(int fd, const char* data, long long size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

void set_file_time(int fd, std::time_t mtime) {
    if (mtime <= 0) return;
    // The first entry is the access time, set to now; the second is the modification time from the
    // archive.
    const struct timespec times[2] = {{0, UTIME_NOW}, {mtime, 0}};
    ::futimens(fd, times);
}

UnzipStaging::~UnzipStaging() { close_all(); }

// May be called twice: the descriptors are set to -1, so the destructor finds nothing left to do
// after roll_back() has called it.
void UnzipStaging::close_all() {
    if (staging_fd_ >= 0) {
        // closedir closes the descriptor it was given, so it gets a copy; staging_fd_ is still
        // needed for the deletions. The names are gathered first so that the folder does not
        // change while it is read.
        if (DIR* d = ::fdopendir(::dup(staging_fd_))) {
            QStringList names;
            while (const dirent* e = ::readdir(d)) {
                const QString name = QFile::decodeName(e->d_name);
                if (name != QLatin1String(".") && name != QLatin1String("..")) names << name;
            }
            ::closedir(d);
            for (const QString& name : names) ::unlinkat(staging_fd_, native(name).constData(), 0);
        }
        // Only the folder emptied: a name turned elsewhere meanwhile stays.
        struct stat own {};
        struct stat named {};
        if (::fstat(staging_fd_, &own) == 0 &&
            ::fstatat(target_fd_, native(staging_name_).constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_ino == own.st_ino && named.st_dev == own.st_dev)
            ::unlinkat(target_fd_, native(staging_name_).constData(), AT_REMOVEDIR);
        ::close(staging_fd_);
        staging_fd_ = -1;
    }
    if (target_fd_ >= 0) ::close(target_fd_);
    target_fd_ = -1;
}

bool UnzipStaging::open(const QString& target, QString* error) {
    target_ = target;
    // Must be asked before mkpath, after which the folder exists either way; roll_back() removes
    // the target only when this is true.
    created_target_ = !QFileInfo::exists(target);
    if (!QDir().mkpath(target)) {
        *error = QStringLiteral("ciljne mape %1 ni mogoče ustvariti").arg(target);
        return false;
    }
    // The target's own path is the caller's choice and may hold links; below it none.
    target_fd_ = ::open(native(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (target_fd_ < 0) {
        *error = QStringLiteral("ciljne mape %1 ni mogoče odpreti: %2").arg(target, errno_text(errno));
        return false;
    }
    // Only a name already taken is worth another try. Any other error ends the loop, and its errno
    // goes into the message below.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral(".unzip-%1").arg(QRandomGenerator::system()->generate64(), 0, 36);
        if (::mkdirat(target_fd_, native(name).constData(), 0700) == 0) {
            staging_name_ = name;
            staging_fd_ = open_child_folder(target_fd_, name);
            if (staging_fd_ >= 0) return true;
            break;
        }
        if (errno != EEXIST) break;
    }
    *error = QStringLiteral("v ciljni mapi %1 ni mogoče pisati: %2").arg(target, errno_text(errno));
    return false;
}

int UnzipStaging::create_file(int n, QString* error) {
    // The file keeps these rights when it is moved into the target, so it gets those of an
    // ordinary new file, 0666 less the umask; until then the 0700 folder shields it. O_EXCL makes
    // a number used twice fail.
    const int fd = ::openat(staging_fd_, QByteArray::number(n).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) *error = QStringLiteral("začasne datoteke ni mogoče zapisati: %1").arg(errno_text(errno));
    return fd;
}

// Opens the folder at relative one part at a time, each from the descriptor of the one before, and
// returns a descriptor the caller must close, or -1. With create, missing parts are made and
// recorded: for "a/b" with neither present, "a" and then "a/b". error may be null.
int UnzipStaging::open_folder(const QString& relative, bool create, QString* error) {
    // A copy, because the loop closes each folder once its child is open and target_fd_ must stay
    // open.
    int fd = ::dup(target_fd_);
    QString walked;
    for (const QString& part : relative.split(u'/', Qt::SkipEmptyParts)) {
        walked += (walked.isEmpty() ? QString() : QStringLiteral("/")) + part;
        int child = open_child_folder(fd, part);
        if (child < 0 && errno == ENOENT && create) {
            if (::mkdirat(fd, native(part).constData(), 0777) == 0) {
                created_folders_.push_back(walked);
                child = open_child_folder(fd, part);
            }
        }
        if (child < 0) {
            // Saved at once, since the link check below makes a system call that can change errno.
            const int why = errno;
            if (error) {
                *error = is_link_at(fd, part)
                             ? QStringLiteral("%1 v ciljni mapi je povezava, skozi katero se ne piše").arg(walked)
                             : QStringLiteral("mape %1 ni mogoče ustvariti: %2").arg(walked, errno_text(why));
            }
            ::close(fd);
            return -1;
        }
        ::close(fd);
        fd = child;
    }
    return fd;
}

bool UnzipStaging::place_folder(const QString& relative, QString* error) {
    const int fd = open_folder(relative, true, error);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Moves staged file n to its place in two renames: whatever file or link holds the name goes into
// the staging folder as "old-n", then the new file takes the name. Renaming acts on a link itself,
// not on what it points to.
bool UnzipStaging::place_file(int n, const QString& relative, QString* error) {
    const QString folder = parent_of(relative);
    const QString name = leaf_of(relative);
    const int fd = open_folder(folder, true, error);
    if (fd < 0) return false;
    const QByteArray leaf = native(name);
    const QByteArray staged = QByteArray::number(n);
    Placed placed{folder, name, QString()};
    struct stat st {};
    bool ok = true;
    if (::fstatat(fd, leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // An existing file (or link) is kept aside until the whole archive is in place.
        const QByteArray backup = "old-" + staged;
        if (S_ISDIR(st.st_mode)) {
            *error = QStringLiteral("na mestu datoteke %1 je mapa").arg(relative);
            ok = false;
        } else if (::renameat(fd, leaf.constData(), staging_fd_, backup.constData()) != 0) {
            *error = QStringLiteral("datoteke %1 ni mogoče zamenjati: %2").arg(relative, errno_text(errno));
            ok = false;
        } else {
            placed.backup = QString::fromLatin1(backup);
        }
    }
    if (ok && ::renameat(staging_fd_, staged.constData(), fd, leaf.constData()) != 0) {
        *error = QStringLiteral("datoteke %1 ni mogoče zapisati: %2").arg(relative, errno_text(errno));
        // Put back here, because a file that was not placed is not recorded and roll_back() would
        // miss it.
        if (!placed.backup.isEmpty()) ::renameat(staging_fd_, native(placed.backup).constData(), fd, leaf.constData());
        ok = false;
    }
    ::close(fd);
    if (ok) placed_.push_back(placed);
    return ok;
}

// Undoes the placements from the last to the first. If items 0 and 1 both went to "x", "old-1"
// holds item 0's file: it is put back first, then removed, and then "old-0", if there is one,
// returns as the original.
void UnzipStaging::roll_back() {
    for (auto it = placed_.rbegin(); it != placed_.rend(); ++it) {
        const int fd = open_folder(it->folder, false, nullptr);
        // A folder that can no longer be opened is passed over so that the rest is still undone.
        if (fd < 0) continue;
        const QByteArray leaf = native(it->name);
        ::unlinkat(fd, leaf.constData(), 0);
        if (!it->backup.isEmpty()) ::renameat(staging_fd_, native(it->backup).constData(), fd, leaf.constData());
        ::close(fd);
    }
    placed_.clear();
    // Parents were recorded before their children, so going backwards empties "a" of "a/b" before
    // "a" is removed. A folder that holds anything else stays, as AT_REMOVEDIR takes only empty
    // ones.
    for (auto it = created_folders_.rbegin(); it != created_folders_.rend(); ++it) {
        const int fd = open_folder(parent_of(*it), false, nullptr);
        if (fd < 0) continue;
        ::unlinkat(fd, native(leaf_of(*it)).constData(), AT_REMOVEDIR);
        ::close(fd);
    }
    created_folders_.clear();
    // The staging folder lies inside the target, so close_all() has to delete it before rmdir can
    // succeed.
    if (created_target_) {
        // A target folder made for this archive goes too (it is empty again).
        close_all();
        ::rmdir(native(target_).constData());
    }
}

}  // namespace zeter::zipdetail
