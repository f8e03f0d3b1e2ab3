#include "core/db/engine_lock_folder.h"

#include "core/system/system_error_text.h"
#include "core/system/trusted_folders.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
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
        *error = QStringLiteral("mape %1 ni: %2").arg(path, system_error_text(errno));
        return {};
    }
    const QString result = QFile::decodeName(real);
    std::free(real);
    return result;
}

// Why a folder with this status may not hold the locks: it must be this user's (or root's)
// folder that nobody else may write.
QString folder_problem(const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) return QStringLiteral("ni mapa");
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return QStringLiteral("lastnik je uporabnik %1").arg(user_name(st.st_uid));
    if (st.st_mode & S_IWOTH) return QStringLiteral("vanjo lahko piše vsak uporabnik");
    if (st.st_mode & S_IWGRP) return QStringLiteral("vanjo lahko piše skupina %1").arg(group_name(st.st_gid));
    return {};
}

// A folder of this user's alone at name in the folder at, made when missing; -1 with the
// reason. One that is there must be this user's and written by nobody else.
int private_folder_at(int at, const char* name, const QString& shown, QString* error) {
    if (::mkdirat(at, name, 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("Mape zaklepov %1 ni mogoče narediti: %2").arg(shown, system_error_text(errno));
        return -1;
    }
    const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        *error = QStringLiteral("Mape zaklepov %1 ni mogoče odpreti: %2")
                     .arg(shown, code == ELOOP || code == ENOTDIR ? QStringLiteral("ni mapa (povezava ali datoteka)")
                                                                  : system_error_text(code));
        return -1;
    }
    struct stat st {};
    QString problem = ::fstat(fd, &st) != 0 ? system_error_text(errno) : QString();
    if (problem.isEmpty() && st.st_uid != ::geteuid())
        problem = QStringLiteral("lastnik je uporabnik %1").arg(user_name(st.st_uid));
    if (problem.isEmpty()) problem = folder_problem(st);
    if (!problem.isEmpty()) {
        *error = QStringLiteral(
                     "Mapa zaklepov %1 ni varna: %2. Ko baz ne odpira noben program, jo odstranite (rm -r); "
                     "program naredi novo, le svojo.")
                     .arg(shown, problem);
        ::close(fd);
        return -1;
    }
    return fd;
}

// The name of a data folder's own lock folder under a folder of the user's: by the data
// folder's path.
QString data_folder_id(const QString& data) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QFile::encodeName(data), QCryptographicHash::Sha256).toHex().left(16));
}

// The lock folder <base>/zeter-firebird/<id> for the data folder, both folders this user's
// alone; empty with the reason.
QString private_lock_folder(const QString& base, const QString& data, QString* error) {
    const QString top = base + QStringLiteral("/zeter-firebird");
    const QString id = data_folder_id(data);
    // Reached only through folders nobody else may write.
    QString why;
    const QString real = canonical_path(base, &why);
    const FolderDescriptor at(real.isEmpty() ? -1 : open_trusted_folder(real, false, &why));
    if (at.get() < 0) {
        if (error) *error = QStringLiteral("Mape %1 ni mogoče uporabiti za zaklepe baz: %2.").arg(base, why);
        return {};
    }
    const FolderDescriptor own_top(private_folder_at(at.get(), "zeter-firebird", top, &why));
    const FolderDescriptor own(
        own_top.get() < 0 ? -1
                          : private_folder_at(own_top.get(), QFile::encodeName(id).constData(), top + u'/' + id, &why));
    if (own.get() < 0) {
        if (error) *error = why;
        return {};
    }
    return top + u'/' + id;
}

// Where this user keeps the lock folders of data folders of others: root in /run, which
// only root writes; a user in the session's own folder /run/user/<uid> while it is there,
// else in the home folder.
QString user_lock_base() {
    if (::geteuid() == 0) return QStringLiteral("/run");
    const QString session = QStringLiteral("/run/user/") + QString::number(::geteuid());
    struct stat st {};
    if (::lstat(QFile::encodeName(session).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 0077) == 0)
        return session;
    QString home = qEnvironmentVariable("HOME");
    if (!home.startsWith(u'/')) {
        const passwd* p = ::getpwuid(::geteuid());
        home = p ? QFile::decodeName(p->pw_dir) : QString();
    }
    if (home.isEmpty()) return {};
    // The usual folder of a user's kept files; made as the desktop makes it.
    ::mkdir(QFile::encodeName(home + QStringLiteral("/.cache")).constData(), 0700);
    return home + QStringLiteral("/.cache");
}

// The data folder's own lock folder, for its owner: made private when missing.
QString owner_lock_folder(int data_fd, const QString& data, QString* error) {
    const QString path = data + u'/' + QLatin1String(kEngineLockFolderName);
    int fd = ::openat(data_fd, kEngineLockFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        if (::mkdirat(data_fd, kEngineLockFolderName, 0700) != 0 && errno != EEXIST) {
            *error = QStringLiteral("Mape zaklepov %1 ni mogoče narediti: %2").arg(path, system_error_text(errno));
            return {};
        }
        fd = ::openat(data_fd, kEngineLockFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        // Whatever the umask; a folder somebody else made in the meantime is judged below.
        if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid()) ::fchmod(fd, 0700);
    }
    const FolderDescriptor lock(fd);
    struct stat ls {};
    if (fd < 0 || ::fstat(fd, &ls) != 0) {
        const int code = errno;
        *error = QStringLiteral("Mape zaklepov %1 ni mogoče odpreti: %2")
                     .arg(path, code == ELOOP || code == ENOTDIR ? QStringLiteral("ni mapa (povezava ali datoteka)")
                                                                 : system_error_text(code));
        return {};
    }
    QString problem = folder_problem(ls);
    if (problem.isEmpty() && ls.st_uid != ::geteuid())
        problem = QStringLiteral("lastnik je uporabnik %1").arg(user_name(ls.st_uid));
    if (!problem.isEmpty()) {
        *error = QStringLiteral("Mapa zaklepov %1 ni varna: %2.").arg(path, problem);
        if (S_ISDIR(ls.st_mode) && ls.st_uid == ::geteuid())
            *error += QStringLiteral(
                " Ko baz te mape ne odpira noben program, jo odstranite (rm -r); program naredi novo, "
                "le svojo.");
        return {};
    }
    return path;
}

}  // namespace

QString given_lock_folder_problem(const QString& folder, QString* canonical) {
    const QByteArray name = QFile::encodeName(folder);
    const FolderDescriptor fd(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
        return errno == ELOOP || errno == ENOTDIR ? QStringLiteral("ni mapa (povezava ali datoteka)")
                                                  : system_error_text(errno);
    const QString problem = folder_problem(st);
    if (!problem.isEmpty()) return problem;
    QString error;
    const QString real = canonical_path(folder, &error);
    if (real.isEmpty()) return error;
    // Every folder on its way: one that others may write could have its name turned.
    const FolderDescriptor reached(open_trusted_folder(real, false, &error));
    struct stat rs {};
    if (reached.get() < 0) return error;
    if (::fstat(reached.get(), &rs) != 0 || rs.st_ino != st.st_ino || rs.st_dev != st.st_dev)
        return QStringLiteral("pot %1 se je med preverjanjem spremenila").arg(real);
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
        return fail(QStringLiteral("Podatkovne mape %1 ni mogoče odpreti: %2").arg(data, system_error_text(errno)));
    // Where everybody may make names, anybody could make the lock folder first.
    if (ds.st_mode & S_IWOTH) return fail(QStringLiteral("V podatkovno mapo %1 lahko piše vsak uporabnik.").arg(data));
    // Where the group may write the data folder, a member could turn the name of a lock
    // folder inside it: the owner's, too, is then a folder of its own elsewhere.
    if (ds.st_uid == ::geteuid() && (ds.st_mode & S_IWGRP) == 0) {
        const QString own = owner_lock_folder(dir.get(), data, &why);
        return own.isEmpty() ? fail(why) : own;
    }
    // The data folder of another user: a lock folder of this user's alone, elsewhere.
    const QString base = user_lock_base();
    if (base.isEmpty()) return fail(QStringLiteral("Mape za zaklepe baz ni: uporabnik nima domače mape."));
    return private_lock_folder(base, data, error);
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
        if (!g_refusal.endsWith(u'.')) g_refusal += u'.';
        g_refusal += QStringLiteral(" Baz v tem programu ni mogoče odpreti brez strežnika.");
        folder = QString::fromLatin1(kNowhere);
    }
    ::setenv("FIREBIRD_LOCK", QFile::encodeName(folder).constData(), 1);
    return g_refusal;
}

QString embedded_engine_refusal() { return g_refusal; }

}  // namespace zeter::db
