#include "core/db/database_claims.h"

#include "core/system/system_error_text.h"

#include <QFile>
#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace zeter::db {

namespace {

// A claim is a write lock of the open file description on one byte of the database file,
// far past any page the engine writes: in the slot of the claimer's lock folder, the byte
// of the claimer's process. Only who may write the file can take a write lock on it (a
// descriptor open for writing), so a user who may only read it cannot fake one; the
// probes ask for a read lock, which a reader's read locks do not stand in the way of. The
// locks live with the file itself, so no shared folder is needed for them, and they go
// with the process that holds them.
constexpr off_t kClaimBase = off_t(1) << 62;
constexpr off_t kSlotBits = 22;  // the kernel's largest process number is below 1 << 22
constexpr off_t kSlotSpan = off_t(1) << kSlotBits;
constexpr quint64 kSlots = quint64(1) << 32;
constexpr off_t kClaimEnd = kClaimBase + off_t(kSlots) * kSlotSpan;

struct Claim {
    int fd = -1;
    int owners = 0;
};
std::mutex g_claims_mutex;
std::map<QString, Claim> g_claims;         // "<device>-<inode>" -> the process's hold on it
std::map<const void*, QString> g_owners;  // owner -> its claim

// The first byte of this process's lock folder's slot, by the folder itself (not by how it
// is named).
off_t own_slot() {
    struct stat st {};
    const QByteArray folder = qgetenv("FIREBIRD_LOCK");
    const quint64 id = !folder.isEmpty() && ::stat(folder.constData(), &st) == 0
                           ? quint64(st.st_dev) * 0x9E3779B97F4A7C15ull ^ quint64(st.st_ino)
                           : quint64(qHash(folder));
    return kClaimBase + off_t((id ^ (id >> 32)) % kSlots) * kSlotSpan;
}

off_t own_byte() { return own_slot() + off_t(::getpid()) % kSlotSpan; }

struct flock byte_range(short type, off_t start, off_t length) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = start;
    l.l_len = length;
    return l;
}

bool hold_byte(int fd, off_t byte) {
    struct flock l = byte_range(F_WRLCK, byte, 1);
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// Whether a claim of another lock folder lies on the file; -1 with errno when it cannot be told.
int claimed_elsewhere(int fd, off_t slot) {
    for (const auto& [start, length] :
         {std::pair{kClaimBase, slot - kClaimBase}, std::pair{slot + kSlotSpan, kClaimEnd - slot - kSlotSpan}}) {
        if (length <= 0) continue;
        struct flock l = byte_range(F_RDLCK, start, length);
        if (::fcntl(fd, F_OFD_GETLK, &l) != 0) return -1;
        if (l.l_type != F_UNLCK) return 1;
    }
    return 0;
}

// Whether the own byte is held by read locks only (no claim can stand in their way).
bool only_read_locked(int fd, off_t byte) {
    struct flock l = byte_range(F_RDLCK, byte, 1);
    return ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type == F_UNLCK;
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

// The file opened for writing and this process's byte held; -1 with the reason when not
// (the reason empty: this user may not write the file).
int hold_claim(const QString& database_file, const struct stat& named, QString* error) {
    const int fd = ::open(QFile::encodeName(database_file).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) return -1;
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        *error = QStringLiteral("Baze %1 ni mogoče zakleniti: %2.").arg(database_file, system_error_text(errno));
        if (fd >= 0) ::close(fd);
        return -1;
    }
    if (st.st_dev != named.st_dev || st.st_ino != named.st_ino) {
        ::close(fd);
        *error = QStringLiteral("Baza %1 je bila med odpiranjem zamenjana.").arg(database_file);
        return -1;
    }
    const off_t byte = own_byte();
    if (!hold_byte(fd, byte)) {
        const int code = errno;
        *error = (code == EAGAIN || code == EACCES) && only_read_locked(fd, byte)
                     ? QStringLiteral(
                           "Baze %1 ni mogoče zakleniti: bralni zaklep (fcntl) procesa, ki bazo le bere, "
                           "zapira njen del za zahteve programov; ta proces naj se konča.")
                           .arg(database_file)
                     : QStringLiteral("Baze %1 ni mogoče zakleniti: %2.").arg(database_file, system_error_text(code));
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
    // A file that is not there yet is made by the engine.
    if (::stat(name.constData(), &st) != 0) return true;
    if (!S_ISREG(st.st_mode))
        return refuse(QStringLiteral("Baza %1 ni navadna datoteka; ni je mogoče odpreti.").arg(database_file));
    const QString key = QStringLiteral("%1-%2").arg(qulonglong(st.st_dev)).arg(qulonglong(st.st_ino));
    std::lock_guard<std::mutex> lock(g_claims_mutex);
    release_locked(owner);
    Claim& claim = g_claims[key];
    if (claim.owners == 0) {
        claim.fd = hold_claim(database_file, st, &why);
        if (claim.fd < 0) {
            g_claims.erase(key);
            // The engine cannot write a file this user may not write, nor damage it.
            return why.isEmpty() || refuse(why);
        }
    }
    ++claim.owners;
    g_owners[owner] = key;
    // Checked with the own claim held: of two processes that come at once, one sees the other.
    const int elsewhere = claimed_elsewhere(claim.fd, own_slot());
    if (elsewhere == 0) return true;
    const int code = errno;
    release_locked(owner);
    if (elsewhere < 0)
        return refuse(QStringLiteral("Baze %1 ni mogoče zakleniti: %2.").arg(database_file, system_error_text(code)));
    return refuse(QStringLiteral("Baza %1 je odprta v programu z drugo mapo zaklepov (FIREBIRD_LOCK), na primer drugega "
                                 "uporabnika sistema; hkrati je ni mogoče odpreti.")
                      .arg(database_file));
}

void release_database_file(const void* owner) {
    std::lock_guard<std::mutex> lock(g_claims_mutex);
    release_locked(owner);
}

}  // namespace zeter::db
