/*
 * Builds the moves' folder paths and name prefixes as plain text and asks the system about write
 * access, without changing a file. Installation folder, DBPath and DBEXT are read anew at each
 * call, so results follow the current settings.
 */
#include "admin/moves/move_paths.h"

#include "admin/program_globals.h"
#include "core/paths/folder_slash.h"
#include "core/paths/ini_values.h"
#include "core/state/company_state.h"
#include "core/system/system_error_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace zeter {

QString company_folder(int company) { return installation_folder() + QString::number(company) + u'/'; }

QString hidden_data_folder() { return hidden_folder_of(current_company().DBPath); }

QString hidden_folder_of(const QString& db_path) {
    QString path = db_path.trimmed();
    if (path.isEmpty()) return {};
    const qsizetype colon = path.indexOf(u':');
    // A colon at index 1 belongs to a drive, so "C:\DATA" stays whole, while "srv:/data" is cut to
    // "/data".
    if (colon > 1) path = path.mid(colon + 1);
    return with_slash(QDir::fromNativeSeparators(path));
}

// Four digits are a minimum: 7 gives "V0007_", 12345 gives "V12345_".
QString hidden_name_prefix(int company) { return QStringLiteral("V%1_").arg(company, 4, 10, QLatin1Char('0')); }

bool is_database_file_name(const QString& file_name) {
    QString ext = current_company().dbExt.trimmed();
    if (ext.startsWith(u'.')) ext = ext.mid(1);
    const QString suffix = QFileInfo(file_name).suffix();
    // Without the empty check, a blank DBEXT would match files that have no extension.
    return suffix.compare(QLatin1String("fdb"), Qt::CaseInsensitive) == 0 ||
           (!ext.isEmpty() && suffix.compare(ext, Qt::CaseInsensitive) == 0);
}

QString ini_unwritable_text(const QString& ini_file) {
    const QString folder = QFileInfo(ini_file).absolutePath();
    QString refused;
    int error = 0;
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0) {
        // Taken at once, before another call can overwrite errno.
        error = errno;
        refused = folder;
    } else if (QFileInfo::exists(ini_file) && ::access(QFile::encodeName(ini_file).constData(), W_OK) != 0) {
        error = errno;
        refused = ini_file;
    }
    if (refused.isEmpty()) return {};
    const QString reason = QStringLiteral("%1: %2").arg(refused, system_error_text(error));
    return ini_write_failure_text(ini_file, IniFileError(reason.toStdString()));
}

}  // namespace zeter
