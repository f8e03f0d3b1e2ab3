#include "admin/local_copy.h"

#include "admin/program_globals.h"
#include "core/files/private_temp.h"
#include "core/paths/merko_ini.h"
#include "core/state/company_state.h"
#include "core/ui/splash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>
#include <QUuid>

#include <cstdio>

namespace zeter {

namespace {

QString with_slash(QString folder) {
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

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

}  // namespace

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

bool refresh_local_copy(const QString& program_file, const QString& target) {
    const QFileInfo source(program_file);
    const QFileInfo existing(target);
    const bool same = existing.exists() && existing.lastModified() == source.lastModified() &&
                      (existing.size() == 0 || source.size() == 0 || existing.size() == source.size());
    if (same) return true;
    const QString folder = existing.absolutePath();
    if (!QDir().mkpath(folder)) return false;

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
        ok = ok && QFile::setPermissions(temporary, source.permissions());
    }
    if (ok && existing.exists()) {
        const QString old = folder + QStringLiteral("/OldLocal") + existing.fileName();
        QFile::remove(old);
        QFile::rename(target, old);
    }
    ok = ok && ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) == 0;
    if (!ok) QFile::remove(temporary);
    splash.Done();
    return ok;
}

bool start_local_copy(const QString& program_file, const QStringList& arguments) {
    const TPodatkiPodjetja& cc = current_company();
    if (!cc.local_exe_dir.isEmpty() || !cc.server_exe_dir.isEmpty()) return false;
    const QString ini = merko_ini_file(installation_folder());
    const std::optional<QString> target =
        local_copy_target(program_file, read_ini_value(ini, QStringLiteral("LOCALSTART")), private_temp_folder());
    if (!target || !refresh_local_copy(program_file, *target)) return false;
    // The copy works on this data folder; the process's own folder stays as it is.
    QStringList args = arguments;
    args << QStringLiteral("LocalStart=") + installation_folder();
    return QProcess::startDetached(*target, args, installation_folder());
}

}  // namespace zeter
