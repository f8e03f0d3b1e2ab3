#include "core/db/database_claims.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeter::db {

namespace {

// Claims: one file per database and lock folder, "<device>-<inode>-<folder's digest>",
// held with a shared lock by every process of that folder that has the database open.
const char kClaims[] = "/tmp/zeter-firebird-claims";

struct Claim {
    int fd = -1;
    int owners = 0;
};
std::mutex g_claims_mutex;
std::map<QString, Claim> g_claims;         // claim file -> the process's hold on it
std::map<const void*, QString> g_owners;  // owner -> its claim file

// A folder everybody may add to and nobody may empty of another's files; empty when none.
QString claims_folder() {
    ::mkdir(kClaims, 01777);
    ::chmod(kClaims, 01777);  // only its owner can; for everybody else it must be so already
    struct stat st {};
    if (::lstat(kClaims, &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 01777) != 01777) return {};
    return QString::fromLatin1(kClaims);
}

QString lock_folder_digest() {
    const QByteArray folder = qgetenv("FIREBIRD_LOCK");
    return QString::fromLatin1(QCryptographicHash::hash(folder.isEmpty() ? QByteArray("-") : folder,
                                                        QCryptographicHash::Sha256)
                                   .toHex()
                                   .left(16));
}

// Claims are plain files; anything else put in the shared folder (a pipe that would block
// the open, a device) is no claim.
bool regular_file(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Holds a shared lock on the claim file at path, which still has that name; -1 when it cannot.
int hold_claim(const QByteArray& path) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        // Another user's claim of the same lock folder: a lock needs no write access.
        if (fd < 0 && errno == EACCES) fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return -1;
        if (!regular_file(fd)) {
            ::close(fd);
            return -1;
        }
        struct stat held {}, named {};
        if (::flock(fd, LOCK_SH) == 0 && ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev)
            return fd;
        ::close(fd);  // removed under us by its last holder: again
    }
    return -1;
}

// Another lock folder's claim on the database that some process holds.
bool claimed_elsewhere(const QString& folder, const QString& prefix, const QString& own) {
    for (const QString& name : QDir(folder).entryList({prefix + u'*'}, QDir::Files | QDir::Hidden)) {
        if (name == own) continue;
        const int fd =
            ::open(QFile::encodeName(folder + u'/' + name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        if (!regular_file(fd)) {
            ::close(fd);
            continue;
        }
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        if (held) return true;
    }
    return false;
}

void drop_claim(const QString& path);

void release_locked(const void* owner) {
    const auto it = g_owners.find(owner);
    if (it == g_owners.end()) return;
    const QString path = it->second;
    g_owners.erase(it);
    drop_claim(path);
}

void drop_claim(const QString& path) {
    auto it = g_claims.find(path);
    if (it == g_claims.end() || --it->second.owners > 0) return;
    // The last holder of this folder removes the file; one that opened it meanwhile sees
    // that its name is gone and makes it again.
    if (::flock(it->second.fd, LOCK_EX | LOCK_NB) == 0) ::unlink(QFile::encodeName(path).constData());
    ::close(it->second.fd);
    g_claims.erase(it);
}

}  // namespace

bool claim_database_file(const void* owner, const QString& database_file, QString* error) {
    struct stat st {};
    if (::stat(QFile::encodeName(database_file).constData(), &st) != 0) return true;
    const QString folder = claims_folder();
    if (folder.isEmpty()) return true;
    const QString prefix = QStringLiteral("%1-%2-").arg(qulonglong(st.st_dev)).arg(qulonglong(st.st_ino));
    const QString own = prefix + lock_folder_digest();
    const QString path = folder + u'/' + own;
    std::lock_guard<std::mutex> lock(g_claims_mutex);
    release_locked(owner);
    Claim& claim = g_claims[path];
    if (claim.owners == 0) claim.fd = hold_claim(QFile::encodeName(path));
    if (claim.fd < 0) {
        g_claims.erase(path);
        return true;  // no claim can be made: the engine's own checks alone
    }
    ++claim.owners;
    g_owners[owner] = path;
    // Checked with the own claim held: of two processes that come at once, one sees the other.
    if (!claimed_elsewhere(folder, prefix, own)) return true;
    g_owners.erase(owner);
    drop_claim(path);
    if (error)
        *error = QStringLiteral("Baza %1 je odprta v programu z drugo mapo zaklepov (FIREBIRD_LOCK), na primer drugega "
                                "uporabnika sistema; hkrati je ni mogoče odpreti.")
                     .arg(database_file);
    return false;
}

void release_database_file(const void* owner) {
    std::lock_guard<std::mutex> lock(g_claims_mutex);
    release_locked(owner);
}

}  // namespace zeter::db
