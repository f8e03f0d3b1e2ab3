#include "core/db/shared_engine.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeter::db {

namespace {

const char kModeLines[] = "\n# Zeter: the in-process engine shares each database with the program's other processes.\n"
                          "ServerMode = SuperClassic\n";

// The package's Firebird 3 folder (plugins, messages, character sets).
QString package_folder() {
    for (const QFileInfo& lib : QDir(QStringLiteral("/usr/lib")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString candidate = lib.absoluteFilePath() + QStringLiteral("/firebird/3.0");
        if (QFileInfo::exists(candidate + QStringLiteral("/plugins/libEngine12.so")) &&
            QFileInfo::exists(candidate + QStringLiteral("/intl/libfbintl.so")) &&
            QFileInfo::exists(candidate + QStringLiteral("/firebird.msg")))
            return candidate;
    }
    return {};
}

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write_new(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::NewOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// A folder of ours that nobody else can change.
bool own_private_folder(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 0022) == 0;
}

bool populate(const QString& root, const QString& package, const QByteArray& conf) {
    if (!write_new(root + QStringLiteral("/firebird.conf"), conf)) return false;
    for (const char* name : {"databases.conf", "plugins.conf"})
        if (!write_new(root + u'/' + QLatin1String(name), read_all(package + u'/' + QLatin1String(name)))) return false;
    if (!QFile::link(package + QStringLiteral("/plugins"), root + QStringLiteral("/plugins")) ||
        !QFile::link(package + QStringLiteral("/firebird.msg"), root + QStringLiteral("/firebird.msg")) ||
        !QDir().mkdir(root + QStringLiteral("/intl")))
        return false;
    for (const char* name : {"libfbintl.so", "fbintl.conf"}) {
        const QString target = root + QStringLiteral("/intl/") + QLatin1String(name);
        if (!QFile::copy(package + QStringLiteral("/intl/") + QLatin1String(name), target)) return false;
    }
    return true;
}

// Half-made roots of starts that were killed; an hour gives any start in progress its time.
void remove_stale_builds(const QString& folder) {
    const QDateTime limit = QDateTime::currentDateTime().addSecs(-3600);
    for (const QFileInfo& d : QDir(folder).entryInfoList({QStringLiteral(".firebird3-*")}, QDir::Dirs | QDir::Hidden))
        if (!d.isSymLink() && d.lastModified() < limit) QDir(d.absoluteFilePath()).removeRecursively();
}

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

// Holds a shared lock on the claim file at path, which still has that name; -1 when it cannot.
int hold_claim(const QByteArray& path) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return -1;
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
    for (const QString& name : QDir(folder).entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (name == own) continue;
        const int fd = ::open(QFile::encodeName(folder + u'/' + name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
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

QString shared_engine_root(const QString& private_folder) {
    if (private_folder.isEmpty() || !own_private_folder(private_folder)) return {};
    const QString package = package_folder();
    if (package.isEmpty()) return {};
    const QByteArray system_conf = read_all(package + QStringLiteral("/firebird.conf"));
    if (system_conf.isEmpty()) return {};
    const QByteArray conf = system_conf + kModeLines;
    // Named by what it holds: a changed system configuration gets a root of its own.
    const QString id = QString::fromLatin1(
        QCryptographicHash::hash(conf + QFile::encodeName(package), QCryptographicHash::Sha256).toHex().left(16));
    const QString root = private_folder + QStringLiteral("/firebird3-") + id;
    if (own_private_folder(root)) return root;
    remove_stale_builds(private_folder);
    QByteArray temp = QFile::encodeName(private_folder + QStringLiteral("/.firebird3-") + id + QStringLiteral(".XXXXXX"));
    if (!::mkdtemp(temp.data())) return {};
    const QString build = QFile::decodeName(temp);
    const bool made = populate(build, package, conf) &&
                      ::rename(temp.constData(), QFile::encodeName(root).constData()) == 0;
    if (!made) QDir(build).removeRecursively();
    // Another start may have put its own in place first.
    return own_private_folder(root) ? root : QString();
}

void share_embedded_databases(const QString& private_folder, char** argv) {
    // A root given from outside is kept where it can be read (a program started as another
    // user from one of ours makes its own).
    const QString given = QString::fromLocal8Bit(qgetenv("FIREBIRD"));
    if (!given.isEmpty() && QFileInfo(given + QStringLiteral("/firebird.conf")).isReadable()) return;
    const QString root = shared_engine_root(private_folder);
    if (root.isEmpty()) {
        std::fputs("Zeter: mape za skupno rabo podatkovnih baz ni mogoče pripraviti; vsak program odpre bazo sam zase.\n",
                   stderr);
        return;
    }
    if (::setenv("FIREBIRD", QFile::encodeName(root).constData(), 1) != 0) return;
    ::execv("/proc/self/exe", argv);
    const int error = errno;
    ::unsetenv("FIREBIRD");
    std::fprintf(stderr, "Zeter: ponovni zagon za skupno rabo podatkovnih baz ni uspel: %s\n", std::strerror(error));
}

}  // namespace zeter::db
