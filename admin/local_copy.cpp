#include "admin/local_copy.h"

#include "admin/command_line.h"
#include "admin/program_globals.h"
#include "core/files/private_temp.h"
#include "core/paths/folder_slash.h"
#include "core/paths/merko_ini.h"
#include "core/state/company_state.h"
#include "core/system/process_runner.h"
#include "core/system/system_error_text.h"
#include "core/system/trusted_folders.h"
#include "core/ui/splash.h"

#include <QCryptographicHash>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace zeter {

namespace {

// The local folder must be on a disk of this machine, not a network share.
bool on_network(const QString& folder) {
    if (folder.contains(QLatin1String("\\\\")) || folder.startsWith(QLatin1String("//"))) return true;
    // The folder may not exist yet: its nearest existing parent tells the disk.
    QString existing = QFileInfo(folder).absoluteFilePath();
    while (!QFileInfo::exists(existing)) {
        const QString up = QFileInfo(existing).absolutePath();
        if (up == existing) break;
        existing = up;
    }
    const QByteArray type = QStorageInfo(existing).fileSystemType().toLower();
    for (const char* net : {"nfs", "cifs", "smb", "sshfs", "fuse.sshfs", "9p", "afs"})
        if (type.startsWith(net)) return true;
    return false;
}

// SHA-256 of the contents of the file open as fd, read from its start; empty when it cannot
// be read.
QByteArray digest_of(int fd) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buffer[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {};
        if (n == 0) break;
        hash.addData(QByteArrayView(buffer, n));
        at += n;
    }
    return hash.result();
}

QByteArray file_digest(const QString& file_name) {
    const int fd = ::open(QFile::encodeName(file_name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const QByteArray digest = digest_of(fd);
    ::close(fd);
    return digest;
}

// Writes everything of bytes; false on any failure or short write.
bool write_all(int fd, const char* bytes, ssize_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= n;
    }
    return true;
}

// The program's bytes into the file open as to, with its time stamp and its permissions
// but the group's and others' write, synced to the disk. Empty when done, else why not.
QString copy_program(const QString& program_file, int to, const QString& shown) {
    const auto why = [&](int code) {
        return QStringLiteral("Programa ni mogoče kopirati v %1: %2.").arg(shown, system_error_text(code));
    };
    const int from = ::open(QFile::encodeName(program_file).constData(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return QStringLiteral("Programa %1 ni mogoče prebrati: %2.").arg(program_file, system_error_text(errno));
    struct stat st {};
    int code = ::fstat(from, &st) == 0 ? 0 : errno;
    char buffer[65536];
    while (code == 0) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) code = errno;
        if (n <= 0) break;
        if (!write_all(to, buffer, n)) code = errno ? errno : EIO;
    }
    ::close(from);
    if (code != 0) return why(code);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::fchmod(to, st.st_mode & 0755) != 0 || ::futimens(to, times) != 0) return why(errno);
    // Not on the disk: the copy does not take the earlier one's place.
    if (::fsync(to) != 0)
        return QStringLiteral("Kopije programa %1 ni mogoče zapisati na disk: %2; prejšnja kopija ostane.")
            .arg(shown, system_error_text(errno));
    return {};
}

// Renames temporary onto name in the folder open as dir, the earlier copy first kept as old
// (a second name of it: the copy's name never goes missing). Empty when done; otherwise why
// not, the copy as it was.
QString put_copy_in_place(int dir, const QByteArray& temporary, const QByteArray& name, const QByteArray& old,
                          const QString& folder) {
    const QString target = folder + u'/' + QFile::decodeName(name);
    struct stat st {};
    if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        ::unlinkat(dir, old.constData(), 0);
        if (::linkat(dir, name.constData(), dir, old.constData(), 0) != 0)
            return QStringLiteral("Prejšnjega programa %1 ni mogoče shraniti kot %2: %3.")
                .arg(target, folder + u'/' + QFile::decodeName(old), system_error_text(errno));
    }
    if (::renameat(dir, temporary.constData(), dir, name.constData()) != 0) {
        const QString why = QStringLiteral("Programa ni mogoče kopirati v %1: %2; prejšnja kopija ostane.")
                                .arg(target, system_error_text(errno));
        ::unlinkat(dir, old.constData(), 0);
        return why;
    }
    if (::fsync(dir) != 0)
        return QStringLiteral("Mape %1 ni mogoče zapisati na disk: %2.").arg(folder, system_error_text(errno));
    return {};
}

// Why a copy of this status in a folder checked as trusted may not be run; empty when it may.
QString copy_problem(const struct stat& st, const QString& shown) {
    if (S_ISLNK(st.st_mode)) return QStringLiteral("%1 je povezava.").arg(shown);
    if (!S_ISREG(st.st_mode)) return QStringLiteral("%1 ni datoteka.").arg(shown);
    if (st.st_uid != ::geteuid()) return QStringLiteral("%1 ni last tega uporabnika.").arg(shown);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("V %1 lahko pišejo tudi drugi uporabniki.").arg(shown);
    return {};
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

QString folder_refusal(const QString& folder, const QString& why) {
    return QStringLiteral("Mape %1 ni mogoče uporabiti za lokalno kopijo programa: %2.").arg(folder, why);
}

}  // namespace

QString local_copy_refusal(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    struct stat st {};
    if (::lstat(QFile::encodeName(absolute).constData(), &st) != 0) return {};
    QString why;
    if (S_ISDIR(st.st_mode)) {
        const Descriptor folder(open_trusted_folder(absolute, false, &why));
        return folder.get() < 0 ? folder_refusal(absolute, why) : QString();
    }
    const QString parent = QFileInfo(absolute).absolutePath();
    const Descriptor folder(open_trusted_folder(parent, false, &why));
    if (folder.get() < 0) return folder_refusal(parent, why);
    if (::fstatat(folder.get(), QFile::encodeName(QFileInfo(absolute).fileName()).constData(), &st,
                  AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    return copy_problem(st, absolute);
}

std::optional<QString> local_copy_target(const QString& program_file, const QString& local_start, const QString& temp_folder) {
    const QString value = local_start.trimmed();
    if (value.isEmpty()) return std::nullopt;
    const QString name = QFileInfo(program_file).fileName();
    const QString source = QFileInfo(program_file).absoluteFilePath().toUpper();
    QString folder;
    if (value.compare(QLatin1String("LOCALTEMPDIR"), Qt::CaseInsensitive) == 0) {
        folder = with_slash(temp_folder);
    } else {
        if (on_network(value)) return std::nullopt;
        folder = with_slash(QDir::cleanPath(value));
    }
    if (folder.isEmpty() || source.contains(folder.toUpper())) return std::nullopt;
    return folder + name;
}

bool refresh_local_copy(const QString& program_file, const QString& target, QString* refusal, int* copy_fd) {
    const auto refuse = [refusal](const QString& why) {
        if (refusal) *refusal = why;
        return false;
    };
    const QFileInfo existing(target);
    const QString folder = existing.absolutePath();
    const QByteArray name = QFile::encodeName(existing.fileName());
    // Another user who could write a folder on the way, or the copy, could plant the
    // program this user runs: every folder from / is judged and then used by descriptor.
    QString why;
    const Descriptor dir(open_trusted_folder(folder, true, &why));
    if (dir.get() < 0) return refuse(folder_refusal(folder, why));
    const QByteArray wanted = file_digest(program_file);
    if (wanted.isEmpty()) return refuse(QStringLiteral("Programa %1 ni mogoče prebrati.").arg(program_file));
    struct stat st {};
    if (::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (const QString problem = copy_problem(st, target); !problem.isEmpty()) return refuse(problem);
        // The copy is run only when its contents are the program's.
        Descriptor copy(::openat(dir.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened {};
        if (copy.get() >= 0 && ::fstat(copy.get(), &opened) == 0 && opened.st_ino == st.st_ino &&
            copy_problem(opened, target).isEmpty() && digest_of(copy.get()) == wanted) {
            if (copy_fd) *copy_fd = copy.release();
            return true;
        }
    }

    TSplash splash;
    splash.Init(QStringLiteral("Kopiranje programa (LocalTempDir)..."));
    // Written beside the copy, then renamed over it: a running copy keeps its own file.
    const QByteArray temporary =
        "." + name + '.' + QUuid::createUuid().toString(QUuid::Id128).left(12).toLatin1() + ".tmp";
    Descriptor written(
        ::openat(dir.get(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    Descriptor copy;
    why = written.get() < 0
              ? QStringLiteral("Programa ni mogoče kopirati v %1: %2.").arg(target, system_error_text(errno))
              : copy_program(program_file, written.get(), target);
    if (why.isEmpty()) {
        // Read back as it will be run: a copy whose bytes are not the program's is never run.
        copy.reset(::openat(dir.get(), temporary.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        written.reset();
        if (copy.get() < 0 || digest_of(copy.get()) != wanted)
            why = QStringLiteral("Kopija programa v %1 ni enaka programu %2; prejšnja kopija ostane.")
                      .arg(target, program_file);
    }
    written.reset();
    if (why.isEmpty()) why = put_copy_in_place(dir.get(), temporary, name, "OldLocal" + name, folder);
    ::unlinkat(dir.get(), temporary.constData(), 0);
    splash.Done();
    if (!why.isEmpty()) return refuse(why);
    if (copy_fd) *copy_fd = copy.release();
    return true;
}

std::optional<int> run_local_copy(const QString& program_file, const QString& target, const QStringList& arguments,
                                  const QString& data_folder, bool wait, QString* refusal) {
    QString why;
    int copy_fd = -1;
    if (!refresh_local_copy(program_file, target, &why, &copy_fd)) {
        if (refusal) *refusal = why;
        return std::nullopt;
    }
    // The copy works on this data folder; the process's own folder stays as it is.
    QStringList args = arguments;
    args << QStringLiteral("LocalStart=") + data_folder;
    const Descriptor copy(copy_fd);
    RunOptions options;
    options.working_folder = data_folder;
    // The file checked and read back, not whatever its name leads to by now.
    options.program_fd = copy.get();
    if (!wait) {
        options.wait = false;
        const RunResult started = run_and_wait(target, args, options);
        if (!started.started && refusal) *refusal = started.error_text;
        return started.started ? std::optional<int>(kExitSuccess) : std::nullopt;
    }
    // A batch word's exit code is the copy's: the caller (a scheduler) sees a failed run.
    options.process_messages = false;
    options.forward_output = true;
    const RunResult r = run_and_wait(target, args, options);
    if (!r.started) {
        if (refusal) *refusal = r.error_text;
        return std::nullopt;
    }
    return r.finished && !r.crashed ? r.exit_code : kExitFailure;
}

std::optional<int> start_local_copy(const QString& program_file, const QStringList& arguments) {
    const TPodatkiPodjetja& cc = current_company();
    if (!cc.local_exe_dir.isEmpty() || !cc.server_exe_dir.isEmpty()) return std::nullopt;
    const QString ini = merko_ini_file(installation_folder());
    const std::optional<QString> target =
        local_copy_target(program_file, read_ini_value(ini, QStringLiteral("LOCALSTART")), user_temp_folder());
    if (!target) return std::nullopt;
    QString refusal;
    const std::optional<int> code =
        run_local_copy(program_file, *target, arguments, installation_folder(), runs_unattended(arguments), &refusal);
    if (!code) {
        // The program then runs from where it was started.
        std::fputs(QStringLiteral("Zeter: LOCALSTART: %1\n").arg(refusal).toUtf8().constData(), stderr);
        std::fflush(stderr);
    }
    return code;
}

}  // namespace zeter
