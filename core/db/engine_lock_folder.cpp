#include "core/db/engine_lock_folder.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeter::db {

namespace {

// No folder can have this name: a tool started without a usable lock folder fails.
const char kNowhere[] = "/dev/null/firebird-lock";

QString g_refusal;

QString lock_errno_text(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

QString user_name(uid_t uid) {
    const passwd* p = ::getpwuid(uid);
    return p ? QString::fromLocal8Bit(p->pw_name) : QString::number(uid);
}

QString group_name(gid_t gid) {
    const group* g = ::getgrgid(gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(gid);
}

class FolderDescriptor {
public:
    explicit FolderDescriptor(int fd) : fd_(fd) {}
    ~FolderDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderDescriptor(const FolderDescriptor&) = delete;
    FolderDescriptor& operator=(const FolderDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The path with every link resolved; empty with the reason when it does not exist.
QString canonical_path(const QString& path, QString* error) {
    char* real = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!real) {
        *error = QStringLiteral("mape %1 ni: %2").arg(path, lock_errno_text(errno));
        return {};
    }
    const QString result = QFile::decodeName(real);
    std::free(real);
    return result;
}

// Why a folder with this status may not hold the locks; owner: who besides this user and
// root may own it; writers: the group that may write in it (none: -1).
QString folder_problem(const struct stat& st, uid_t owner, gid_t writers) {
    if (!S_ISDIR(st.st_mode)) return QStringLiteral("ni mapa");
    if (st.st_uid != ::geteuid() && st.st_uid != 0 && st.st_uid != owner)
        return QStringLiteral("lastnik je uporabnik %1").arg(user_name(st.st_uid));
    if (st.st_mode & S_IWOTH) return QStringLiteral("vanjo lahko piše vsak uporabnik");
    if ((st.st_mode & S_IWGRP) && st.st_gid != writers)
        return QStringLiteral("vanjo lahko piše skupina %1").arg(group_name(st.st_gid));
    return {};
}

// The new lock folder given the data folder's owner (root's run) and group, and the mode
// its writers need; through its descriptor, once it is ours.
void adopt_new_folder(int fd, const struct stat& data) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) return;
    const bool group_writes = (data.st_mode & S_IWGRP) != 0;
    // A member of the group may give it the group; root also the owner.
    if (::fchown(fd, ::geteuid() == 0 ? data.st_uid : uid_t(-1), data.st_gid) != 0 && group_writes) {
        ::fchmod(fd, 0700);
        return;
    }
    ::fchmod(fd, group_writes ? 02770 : 0700);
}

// Root's engine hands the files it makes in a lock folder to the user and group "firebird"
// (where there is one): the users of a data folder of another group could not open them
// afterwards. Root then keeps a lock folder of its own for that data folder.
bool root_keeps_apart(const struct stat& data) {
    if (::geteuid() != 0 || !::getpwnam("firebird")) return false;
    const group* engine = ::getgrnam("firebird");
    const bool only_root_writes = data.st_uid == 0 && !(data.st_mode & S_IWGRP);
    return !only_root_writes && (!engine || data.st_gid != engine->gr_gid);
}

// A folder of root's alone at name in the folder at, made when missing; -1 with the reason.
int root_folder_at(int at, const char* name, const QString& shown, QString* error) {
    if (::mkdirat(at, name, 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("Mape zaklepov %1 ni mogoče narediti: %2").arg(shown, lock_errno_text(errno));
        return -1;
    }
    const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_uid != 0 || (st.st_mode & 0077) != 0) {
        *error = QStringLiteral("Mapa zaklepov %1 ni varna: ni mapa, ki bi jo lahko pisal le root.").arg(shown);
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

// Root's lock folder for the data folder: in /run, which only root writes, named by the
// data folder's path.
QString root_lock_folder(const QString& data, QString* error) {
    const QString base = QStringLiteral("/run/zeter-firebird");
    const QString id = QString::fromLatin1(
        QCryptographicHash::hash(QFile::encodeName(data), QCryptographicHash::Sha256).toHex().left(16));
    const FolderDescriptor run(::open("/run", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QString why;
    const FolderDescriptor top(run.get() < 0 ? -1 : root_folder_at(run.get(), "zeter-firebird", base, &why));
    const FolderDescriptor own(top.get() < 0 ? -1 : root_folder_at(top.get(), QFile::encodeName(id).constData(), base + u'/' + id, &why));
    if (own.get() < 0) {
        if (error) *error = why.isEmpty() ? QStringLiteral("Mape /run ni mogoče odpreti: ") + lock_errno_text(errno) : why;
        return {};
    }
    return base + u'/' + id;
}

}  // namespace

QString given_lock_folder_problem(const QString& folder, QString* canonical) {
    const QByteArray name = QFile::encodeName(folder);
    const FolderDescriptor fd(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
        return errno == ELOOP || errno == ENOTDIR ? QStringLiteral("ni mapa (povezava ali datoteka)") : lock_errno_text(errno);
    const QString problem = folder_problem(st, ::geteuid(), st.st_gid);
    if (!problem.isEmpty()) return problem;
    QString error;
    const QString real = canonical_path(folder, &error);
    if (real.isEmpty()) return error;
    if (canonical) *canonical = real;
    return {};
}

QString data_lock_folder(const QString& data_folder, QString* error) {
    QString why;
    const QString data = canonical_path(data_folder, &why);
    const auto fail = [&](const QString& reason) {
        if (error) *error = reason;
        return QString();
    };
    if (data.isEmpty()) return fail(QStringLiteral("Podatkovne ") + why);
    const FolderDescriptor dir(::open(QFile::encodeName(data).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat ds {};
    if (dir.get() < 0 || ::fstat(dir.get(), &ds) != 0)
        return fail(QStringLiteral("Podatkovne mape %1 ni mogoče odpreti: %2").arg(data, lock_errno_text(errno)));
    // Where everybody may make names, anybody could make the lock folder first.
    if (ds.st_mode & S_IWOTH) return fail(QStringLiteral("V podatkovno mapo %1 lahko piše vsak uporabnik.").arg(data));
    if (root_keeps_apart(ds)) return root_lock_folder(data, error);
    const QString path = data + u'/' + QLatin1String(kEngineLockFolderName);
    int fd = ::openat(dir.get(), kEngineLockFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        if (::mkdirat(dir.get(), kEngineLockFolderName, 0700) != 0 && errno != EEXIST)
            return fail(QStringLiteral("Mape zaklepov %1 ni mogoče narediti: %2").arg(path, lock_errno_text(errno)));
        fd = ::openat(dir.get(), kEngineLockFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) adopt_new_folder(fd, ds);
    }
    const FolderDescriptor lock(fd);
    struct stat ls {};
    if (fd < 0 || ::fstat(fd, &ls) != 0) {
        const int code = errno;
        return fail(QStringLiteral("Mape zaklepov %1 ni mogoče odpreti: %2")
                        .arg(path, code == ELOOP || code == ENOTDIR ? QStringLiteral("ni mapa (povezava ali datoteka)")
                                                                    : lock_errno_text(code)));
    }
    // Only the group that may write the data may write in it.
    const QString problem = folder_problem(ls, ds.st_uid, (ds.st_mode & S_IWGRP) ? ds.st_gid : gid_t(-1));
    if (!problem.isEmpty()) return fail(QStringLiteral("Mapa zaklepov %1 ni varna: %2.").arg(path, problem));
    return path;
}

QString set_engine_lock_folder(const QString& data_folder) {
    const QString given = qEnvironmentVariable("FIREBIRD_LOCK");
    QString folder;
    // A program of ours that found none gives its children the folder that cannot exist:
    // they look for themselves, and say why.
    if (!given.isEmpty() && given != QLatin1String(kNowhere)) {
        const QString problem = given_lock_folder_problem(given, &folder);
        if (!problem.isEmpty())
            g_refusal = QStringLiteral("Mapa zaklepov FIREBIRD_LOCK %1 ni varna: %2.").arg(given, problem);
    } else {
        folder = data_lock_folder(data_folder, &g_refusal);
    }
    if (!g_refusal.isEmpty()) {
        g_refusal += QStringLiteral(" Baz v tem programu ni mogoče odpreti brez strežnika.");
        folder = QString::fromLatin1(kNowhere);
    }
    ::setenv("FIREBIRD_LOCK", QFile::encodeName(folder).constData(), 1);
    return g_refusal;
}

QString embedded_engine_refusal() { return g_refusal; }

}  // namespace zeter::db
