#include "core/files/private_temp.h"

#include "core/system/open_with_program.h"
#include "core/system/system_error_text.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QMutex>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeter {

namespace {

struct RunFolder {
    QMutex mutex;
    QString base;    // the temporary folder it was made in
    QString folder;  // empty when it could not be made
    QString error;
    QList<QByteArray> at_exit;  // the folders this run made, removed at exit
};

RunFolder& run_folder() {
    static RunFolder* f = new RunFolder;  // left alone at exit: the exit handler reads it
    return *f;
}

QString run_prefix() { return QStringLiteral("zeter-%1.").arg(::getuid()); }

int remove_entry(const char* path, const struct stat*, int type, struct FTW*) {
    if (type == FTW_DP) ::rmdir(path);
    else ::unlink(path);
    return 0;
}

// Removes a folder with everything in it; links are removed, never followed.
void remove_tree(const QByteArray& path) { ::nftw(path.constData(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

void remove_at_exit() {
    RunFolder& f = run_folder();
    if (handed_local_files()) return;
    for (const QByteArray& folder : f.at_exit) remove_tree(folder);
}

// The folders of earlier runs of this user whose process has ended.
void remove_ended_runs(const QString& base) {
    const QString prefix = run_prefix();
    const QStringList names = QDir(base).entryList({prefix + '*'}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        bool number = false;
        const pid_t pid = name.mid(prefix.size()).section(u'.', 0, 0).toInt(&number);
        if (!number || pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        const QByteArray path = QFile::encodeName(base + u'/' + name);
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) remove_tree(path);
    }
}

bool make_run_folder(RunFolder& f, const QString& base) {
    // Qt gives no temporary folder at all when $TMPDIR names none.
    if (base.isEmpty()) {
        f.error = QStringLiteral("Zasebne začasne mape ni mogoče narediti: mapa %1 ne obstaja.")
                      .arg(QDir::toNativeSeparators(qEnvironmentVariable("TMPDIR")));
        return false;
    }
    QByteArray name = QFile::encodeName(base + u'/' + run_prefix() + QString::number(::getpid()) + ".XXXXXX");
    if (::mkdtemp(name.data()) == nullptr) {
        f.error = QStringLiteral("Zasebne začasne mape ni mogoče narediti v mapi %1: %2")
                      .arg(QDir::toNativeSeparators(base), system_error_text(errno));
        return false;
    }
    f.folder = QFile::decodeName(name);
    f.error.clear();
    if (f.at_exit.isEmpty()) std::atexit(remove_at_exit);
    f.at_exit.append(name);
    remove_ended_runs(base);
    return true;
}

}  // namespace

QString private_temp_folder() {
    RunFolder& f = run_folder();
    const QMutexLocker lock(&f.mutex);
    const QString base = QDir::tempPath();
    if (base == f.base && !f.folder.isEmpty() && QDir(f.folder).exists()) return f.folder;
    f.base = base;
    f.folder.clear();
    if (make_run_folder(f, base)) return f.folder;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString first_error = f.error;
    if (!runtime.isEmpty() && make_run_folder(f, runtime)) return f.folder;
    f.error = first_error;
    return {};
}

QString private_temp_error() {
    RunFolder& f = run_folder();
    const QMutexLocker lock(&f.mutex);
    return f.error;
}

QString user_temp_folder() {
    const QString base = QDir::tempPath();
    if (base.isEmpty()) return {};
    const QString path = base + QStringLiteral("/zeter-%1").arg(::getuid());
    const QByteArray native = QFile::encodeName(path);
    ::mkdir(native.constData(), 0700);
    // Refuse a link, a foreign owner or a folder others can enter; its mode is set through
    // the folder opened, never by name.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    const bool ours = fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::getuid() &&
                      ((st.st_mode & 0077) == 0 || ::fchmod(fd, 0700) == 0);
    if (fd >= 0) ::close(fd);
    return ours ? path : QString();
}

}  // namespace zeter
