/*
 * Builds one masked line per error and appends it as UTF-8 to DBErr.log, first in the data folder,
 * then in the temporary folder if that fails. log_connection_error takes folder and program from
 * the current company and passes them to log_error_to, which does not read that state itself. If
 * both writes fail, the line is dropped silently.
 */
#include "core/sql/db_error_log.h"

#include "core/files/private_temp.h"
#include "core/sql/secret_masking.h"
#include "core/state/company_state.h"
#include "core/system/log_file.h"
#include "core/system/workstation.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace zeter {

namespace {

bool append_line(const QString& path, const QByteArray& line) {
    QFile f;
    if (!open_log_file(f, path)) return false;
    // A short write counts as a failure too, so log_error_to goes on to its fallback.
    return f.write(line) == line.size();
}

}  // namespace

QString db_error_line(const QString& class_name, const QString& message, const QDateTime& when,
                      const QString& program) {
    // One line per error: the server's multi-line texts are joined.
    QString msg = mask_secrets(message);
    // The pair goes first, so a Windows line break becomes one blank, not two.
    msg.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace('\n', ' ').replace('\r', ' ');
    return when.toString(QStringLiteral("dd.MM.yyyy H:mm:ss")) + " - Postaja: " + station_name() +
           " Program: " + program + " - " + class_name + ": " + msg;
}

QString db_error_line(const QString& class_name, const QString& message, const QDateTime& when) {
    return db_error_line(class_name, message, when, current_company().ime_programa);
}

QString db_error_fallback_path() {
    const QString root = user_temp_folder();
    if (root.isEmpty()) return {};
    const QString folder = root + "/Merko";
    const QFile::Permissions owner_only = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // mkdir also returns false for a folder that already exists; its permissions are then set to
    // the owner's alone.
    if (!QDir().mkdir(folder, owner_only)) QFile::setPermissions(folder, owner_only);
    return folder + "/DBErr.log";
}

void log_connection_error(const QString& class_name, const QString& message) {
    const TPodatkiPodjetja& cc = current_company();
    log_error_to(cc.direktorij, cc.ime_programa, class_name, message);
}

void log_error_to(const QString& data_folder, const QString& program, const QString& class_name,
                  const QString& message) {
    const QByteArray line =
        (db_error_line(class_name, message, QDateTime::currentDateTime(), program) + "\r\n").toUtf8();
    QString folder = data_folder;
    if (!folder.isEmpty() && !folder.endsWith('/') && !folder.endsWith('\\')) folder += '/';
    // An empty data folder skips this try, as the bare file name would land in the working
    // directory.
    if (!folder.isEmpty() && append_line(folder + "DBErr.log", line)) return;
    const QString fallback = db_error_fallback_path();
    if (!fallback.isEmpty()) append_line(fallback, line);
}

}  // namespace zeter
