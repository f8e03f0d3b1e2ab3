/*
 * Decides whether an administrator's working folder entries can be accepted, and moves one
 * company's loose files out of its program subfolder. The check rewrites its argument in place, so
 * after an accepted check the caller stores and uses the cleaned values, not the typed ones. The
 * move relies on that: it takes an already checked folder and handles a single company per call,
 * leaving the loop over the range to the caller.
 */
#include "admin/working_folder.h"

#include "core/paths/folder_slash.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

#include <unistd.h>

namespace zeter {

namespace {

// The mount point of the file system that holds the path or, when it does not exist
// yet, its nearest existing parent.
QString file_system_of(const QString& path) {
    QString existing = QFileInfo(path).absoluteFilePath();
    // Climbs one level at a time: for /srv/a/b with only /srv present it ends at /srv. The root is
    // its own parent, which ends the loop.
    while (!QFileInfo::exists(existing)) {
        const QString up = QFileInfo(existing).absolutePath();
        if (up == existing) break;
        existing = up;
    }
    return QStorageInfo(existing).rootPath();
}

}  // namespace

bool is_safety_archive_name(const QString& file_name) {
    // Anchored at both ends: "MQ_07_D3.ZIP" matches, "mq_07_x.zip" and "old_podw.zip" do not.
    static const QRegularExpression pattern(QStringLiteral("^(mq_\\d+_[dtm].*\\.zip|podw\\.zip)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(file_name).hasMatch();
}

// The first failing check wins. Clearing skips the folder checks but still needs the password.
WorkingFolderCheck check_working_folder_input(WorkingFolderInput& input) {
    const QString exe_dir = with_slash(current_company().exe_dir);
    input.password = input.password.trimmed().toUpper();
    input.folder = with_slash(input.folder.trimmed());
    if (!input.clear && input.folder.toUpper() == exe_dir.toUpper())
        return {QStringLiteral("Izbrana mapa je enaka direktoriju programa (exe-dir)!"), WorkingFolderField::Folder};
    // Inside a company folder the working subfolders (and the kept databases of a deleted
    // company) would go with that company's folder.
    if (!input.clear && QDir::cleanPath(input.folder).toUpper().startsWith(exe_dir.toUpper())) {
        // With exe_dir "/opt/z/" (7 characters) and folder "/opt/z/12/x/", the rest is "12/x" and
        // its first part "12" is a number, so it is refused; "/opt/z/work/" passes. cleanPath
        // resolves ".." first, so "/opt/z/a/../12" is caught too.
        const QString first = QDir::cleanPath(input.folder).mid(exe_dir.size()).section(u'/', 0, 0);
        bool number = false;
        first.toInt(&number);
        if (number)
            return {QStringLiteral("Izbrana mapa je v mapi podjetja ") + exe_dir + first + QStringLiteral("!"),
                    WorkingFolderField::Folder};
    }
    // A folder that is not there would be stored and fail every program that uses it.
    if (!input.clear && !QFileInfo(input.folder).isDir())
        return {QStringLiteral("Izbrana mapa \"") + input.folder + QStringLiteral("\" ne obstaja!"),
                WorkingFolderField::Folder};
    if (!input.clear && file_system_of(input.folder) != file_system_of(exe_dir))
        return {QStringLiteral("Izbrana mapa mora biti v istem datotečnem sistemu (na isti napravi) kot program, ki je "
                               "priklopljen na \"") +
                    file_system_of(exe_dir) + QStringLiteral("\"!"),
                WorkingFolderField::Folder};
    // Making a file in a folder takes both write and search permission on it.
    if (!input.clear && ::access(QFile::encodeName(input.folder).constData(), W_OK | X_OK) != 0)
        return {QStringLiteral("V izbrano mapo \"") + input.folder + QStringLiteral("\" ni mogoče pisati!"),
                WorkingFolderField::Folder};
    // A "to" of 0 means no upper limit, so 5 to 0 passes here and becomes 5 to 5000 below, while 5
    // to 3 is refused.
    if (input.move_files && input.to > 0 && input.to < input.from)
        return {QStringLiteral("Prva številka podjetja večja od druge!"), WorkingFolderField::To};
    if (!input.password.isEmpty() && !is_admin_password(input.password))
        return {admin_password_refusal(), WorkingFolderField::Password};
    if (input.password.isEmpty()) return {QStringLiteral("Vnesite geslo uporabnika Admin!"), WorkingFolderField::Password};
    // The caller stores the emptied folder as "not set"; with no target left there is nothing to
    // move to.
    if (input.clear) {
        input.folder.clear();
        input.move_files = false;
    }
    if (input.move_files) {
        if (input.from < 1) input.from = 1;
        if (input.to < 1 || input.to > 5000) input.to = 5000;
    }
    return {};
}

int move_company_files_to_working_folder(int company, const QString& working_folder) {
    const QString source = with_slash(current_company().exe_dir) + QString::number(company) + u'/';
    // Tested before mkpath, so a company without a folder leaves no empty working subfolder
    // behind.
    if (!QFileInfo(source).isDir()) return 0;
    const QString target = with_slash(working_folder) + QString::number(company) + u'/';
    if (!QDir().mkpath(target)) {
        show_warning(QStringLiteral("Ne morem kreirati delovne mape \"") + target + QStringLiteral("\"!"));
        return -1;
    }
    int moved = 0;
    // The list is complete before the first rename, so moving files does not disturb the walk.
    // Without Hidden, dot files would stay behind.
    for (const QFileInfo& f : QDir(source).entryInfoList(QDir::Files | QDir::Hidden)) {
        // Only the part after the last dot counts: "a.fdb" stays, "a.fdb.bak" is moved.
        const QString ext = f.suffix().toUpper();
        if (ext == QLatin1String("FDB") || ext == QLatin1String("GDB")) continue;
        // The safety archives stay where the archive writes and the restore reads them.
        if (is_safety_archive_name(f.fileName())) continue;
        // QFile::rename never replaces a file that is already there.
        if (QFile::rename(f.absoluteFilePath(), target + f.fileName())) ++moved;
    }
    return moved;
}

}  // namespace zeter
