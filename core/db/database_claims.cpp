#include "core/db/database_claims.h"

#include <QFile>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace zeter::db {

namespace {

// A claim is a read lock of the open file description on one byte of the database file,
// far past any page the engine writes: the byte of the claimer's lock folder. The locks
// live with the file itself, so no shared folder is needed for them, and they go with the
// process that holds them.
constexpr off_t kClaimBase = off_t(1) << 62;
constexpr off_t kClaimSpan = off_t(1) << 32;

struct Claim {
    int fd = -1;
    int owners = 0;
};
std::mutex g_claims_mutex;
std::map<QString, Claim> g_claims;         // "<device>-<inode>" -> the process's hold on it
std::map<const void*, QString> g_owners;  // owner -> its claim

QString claim_errno_text(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// The byte of this process's lock folder, by the folder itself (not by how it is named).
off_t own_byte() {
    struct stat st {};
    const QByteArray folder = qgetenv("FIREBIRD_LOCK");
    const quint64 id = !folder.isEmpty() && ::stat(folder.constData(), &st) == 0
                           ? quint64(st.st_dev) * 0x9E3779B97F4A7C15ull ^ quint64(st.st_ino)
                           : quint64(qHash(folder));
    return kClaimBase + off_t((id ^ (id >> 32)) % quint64(kClaimSpan));
}

bool hold_byte(int fd, off_t byte) {
    struct flock l {};
    l.l_type = F_RDLCK;
    l.l_whence = SEEK_SET;
    l.l_start = byte;
    l.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// Whether a claim of another lock folder lies on the file; -1 with errno when it cannot be told.
int claimed_elsewhere(int fd, off_t own) {
    for (const auto& [start, length] : {std::pair{kClaimBase, own - kClaimBase},
                                        std::pair{own + 1, kClaimBase + kClaimSpan - own - 1}}) {
        if (length <= 0) continue;
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        l.l_start = start;
        l.l_len = length;
        if (::fcntl(fd, F_OFD_GETLK, &l) != 0) return -1;
        if (l.l_type != F_UNLCK) return 1;
    }
    return 0;
}

void release_locked(const void* owner) {
    const auto it = g_owners.find(owner);
    if (it == g_owners.end()) return;
    const auto claim = g_claims.find(it->second);
    g_owners.erase(it);
    if (claim == g_claims.end() || --claim->second.owners > 0) return;
    ::close(claim->second.fd);
    g_claims.erase(claim);
}

// The file opened and this folder's byte held; -1 with the reason when not.
int hold_claim(const QString& database_file, const struct stat& named, QString* error) {
    const int fd = ::open(QFile::encodeName(database_file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        *error = QStringLiteral("Baze %1 ni mogoče zakleniti: %2").arg(database_file, claim_errno_text(errno));
        if (fd >= 0) ::close(fd);
        return -1;
    }
    if (st.st_dev != named.st_dev || st.st_ino != named.st_ino) {
        ::close(fd);
        *error = QStringLiteral("Baza %1 je bila med odpiranjem zamenjana.").arg(database_file);
        return -1;
    }
    if (!hold_byte(fd, own_byte())) {
        *error = QStringLiteral("Baze %1 ni mogoče zakleniti: %2").arg(database_file, claim_errno_text(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool claim_database_file(const void* owner, const QString& database_file, QString* error) {
    QString why;
    const auto refuse = [&](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    struct stat st {};
    const QByteArray name = QFile::encodeName(database_file);
    // A file that is not there yet is made by the engine; one we may not read it does not open.
    if (::stat(name.constData(), &st) != 0) return true;
    if (!S_ISREG(st.st_mode))
        return refuse(QStringLiteral("Baza %1 ni navadna datoteka; ni je mogoče odpreti.").arg(database_file));
    if (::faccessat(AT_FDCWD, name.constData(), R_OK, AT_EACCESS) != 0 && errno == EACCES) return true;
    const QString key = QStringLiteral("%1-%2").arg(qulonglong(st.st_dev)).arg(qulonglong(st.st_ino));
    std::lock_guard<std::mutex> lock(g_claims_mutex);
    release_locked(owner);
    Claim& claim = g_claims[key];
    if (claim.owners == 0) {
        claim.fd = hold_claim(database_file, st, &why);
        if (claim.fd < 0) {
            g_claims.erase(key);
            return refuse(why);
        }
    }
    ++claim.owners;
    g_owners[owner] = key;
    // Checked with the own claim held: of two processes that come at once, one sees the other.
    const int elsewhere = claimed_elsewhere(claim.fd, own_byte());
    if (elsewhere == 0) return true;
    const int code = errno;
    release_locked(owner);
    if (elsewhere < 0) return refuse(QStringLiteral("Baze %1 ni mogoče zakleniti: %2").arg(database_file, claim_errno_text(code)));
    return refuse(QStringLiteral("Baza %1 je odprta v programu z drugo mapo zaklepov (FIREBIRD_LOCK), na primer drugega "
                                 "uporabnika sistema; hkrati je ni mogoče odpreti.")
                      .arg(database_file));
}

void release_database_file(const void* owner) {
    std::lock_guard<std::mutex> lock(g_claims_mutex);
    release_locked(owner);
}

}  // namespace zeter::db
