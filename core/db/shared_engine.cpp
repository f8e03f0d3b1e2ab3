#include "core/db/shared_engine.h"

#include "core/system/leftover_trees.h"
#include "core/system/system_error_text.h"

#include "core/files/private_temp.h"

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
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    for (const QFileInfo& d : QDir(folder).entryInfoList({QStringLiteral(".firebird3-*")}, QDir::Dirs | QDir::Hidden))
        if (!d.isSymLink() && d.lastModified() < limit) remove_own_tree_at(fd, d.fileName());
    ::close(fd);
}

}  // namespace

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

void share_embedded_databases(const QString& private_folder) {
    // A root given from outside is kept where it can be read (a program started as another
    // user from one of ours makes its own).
    const QString given = QString::fromLocal8Bit(qgetenv("FIREBIRD"));
    if (!given.isEmpty() && QFileInfo(given + QStringLiteral("/firebird.conf")).isReadable()) return;
    QString root = shared_engine_root(private_folder);
    // Where the user's folder is not to be had (another user made it first), this run's own.
    if (root.isEmpty()) root = shared_engine_root(private_temp_folder());
    if (root.isEmpty()) {
        std::fputs("Zeter: mape za skupno rabo podatkovnih baz ni mogoče pripraviti; vsak program odpre bazo sam zase.\n",
                   stderr);
        return;
    }
    if (::setenv("FIREBIRD", QFile::encodeName(root).constData(), 1) != 0)
        std::fprintf(stderr, "Zeter: mape za skupno rabo podatkovnih baz ni mogoče nastaviti: %s.\n",
                     system_error_text(errno).toLocal8Bit().constData());
}

}  // namespace zeter::db
