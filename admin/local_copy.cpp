#include "admin/local_copy.h"

#include "admin/command_line.h"
#include "admin/program_globals.h"
#include "core/files/private_temp.h"
#include "core/paths/folder_slash.h"
#include "core/paths/merko_ini.h"
#include "core/state/company_state.h"
#include "core/system/process_runner.h"
#include "core/system/system_error_text.h"
#include "core/ui/splash.h"

#include <QCryptographicHash>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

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

// SHA-256 of a file's contents; empty when it cannot be read.
QByteArray file_digest(const QString& file_name) {
    QFile f(file_name);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) return {};
    return hash.result();
}

// Renames temporary onto target, the earlier target first kept as old (a second name of
// it: the target's name never goes missing). Empty when done; otherwise why not, the
// target as it was.
QString put_copy_in_place(const QString& temporary, const QString& target, const QString& old) {
    const QByteArray target_name = QFile::encodeName(target);
    const QByteArray old_name = QFile::encodeName(old);
    if (QFileInfo::exists(target)) {
        QFile::remove(old);
        if (::link(target_name.constData(), old_name.constData()) != 0)
            return QStringLiteral("Prejšnjega programa %1 ni mogoče shraniti kot %2: %3.")
                .arg(target, old, system_error_text(errno));
    }
    if (::rename(QFile::encodeName(temporary).constData(), target_name.constData()) == 0) return {};
    const QString why = QStringLiteral("Programa ni mogoče kopirati v %1: %2.").arg(target, system_error_text(errno));
    QFile::remove(old);
    return why;
}

}  // namespace

QString local_copy_refusal(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode)) return QStringLiteral("%1 je povezava.").arg(path);
    if (st.st_uid != ::geteuid()) return QStringLiteral("%1 ni last tega uporabnika.").arg(path);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("V %1 lahko pišejo tudi drugi uporabniki.").arg(path);
    return {};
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

bool refresh_local_copy(const QString& program_file, const QString& target, QString* refusal) {
    const auto refuse = [refusal](const QString& why) {
        if (refusal) *refusal = why;
        return false;
    };
    const QFileInfo source(program_file);
    const QFileInfo existing(target);
    const QString folder = existing.absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder)) return refuse(QStringLiteral("Mape %1 ni mogoče narediti.").arg(folder));
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
    }
    // Another user who can write the folder or the copy could plant the program this user runs.
    for (const QString& path : {folder, target})
        if (const QString why = local_copy_refusal(path); !why.isEmpty()) return refuse(why);
    const QByteArray wanted = file_digest(program_file);
    if (wanted.isEmpty()) return refuse(QStringLiteral("Programa %1 ni mogoče prebrati.").arg(program_file));
    // The copy is run only when its contents are the program's.
    if (existing.exists() && file_digest(target) == wanted) return true;

    TSplash splash;
    splash.Init(QStringLiteral("Kopiranje programa (LocalTempDir)..."));
    // Written beside the target, then renamed over it: a running copy keeps its own file.
    const QString temporary = folder + QStringLiteral("/.") + existing.fileName() + u'.' +
                              QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".tmp");
    bool ok = QFile::copy(program_file, temporary);
    if (ok) {
        QFile copy(temporary);
        ok = copy.open(QIODevice::ReadWrite) && copy.setFileTime(source.lastModified(), QFileDevice::FileModificationTime);
        copy.close();
        ok = ok && QFile::setPermissions(temporary, source.permissions() & ~(QFileDevice::WriteGroup | QFileDevice::WriteOther));
        ok = ok && file_digest(temporary) == wanted;
    }
    QString why = ok ? QString() : QStringLiteral("Programa ni mogoče kopirati v %1.").arg(target);
    if (ok) why = put_copy_in_place(temporary, target, folder + QStringLiteral("/OldLocal") + existing.fileName());
    if (!why.isEmpty()) QFile::remove(temporary);
    splash.Done();
    if (!why.isEmpty()) return refuse(why);
    return true;
}

std::optional<int> start_local_copy(const QString& program_file, const QStringList& arguments) {
    const TPodatkiPodjetja& cc = current_company();
    if (!cc.local_exe_dir.isEmpty() || !cc.server_exe_dir.isEmpty()) return std::nullopt;
    const QString ini = merko_ini_file(installation_folder());
    const std::optional<QString> target =
        local_copy_target(program_file, read_ini_value(ini, QStringLiteral("LOCALSTART")), user_temp_folder());
    if (!target) return std::nullopt;
    QString refusal;
    if (!refresh_local_copy(program_file, *target, &refusal)) {
        // The program then runs from where it was started.
        std::fputs(QStringLiteral("Zeter: LOCALSTART: %1\n").arg(refusal).toUtf8().constData(), stderr);
        std::fflush(stderr);
        return std::nullopt;
    }
    // The copy works on this data folder; the process's own folder stays as it is.
    QStringList args = arguments;
    args << QStringLiteral("LocalStart=") + installation_folder();
    RunOptions options;
    options.working_folder = installation_folder();
    if (!runs_unattended(arguments)) {
        options.wait = false;
        const RunResult started = run_and_wait(*target, args, options);
        return started.started ? std::optional<int>(kExitSuccess) : std::nullopt;
    }
    // A batch word's exit code is the copy's: the caller (a scheduler) sees a failed run.
    options.process_messages = false;
    options.forward_output = true;
    const RunResult r = run_and_wait(*target, args, options);
    if (!r.started) return std::nullopt;
    return r.finished && !r.crashed ? r.exit_code : kExitFailure;
}

}  // namespace zeter
