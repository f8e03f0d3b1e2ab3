#include "admin/data_folder.h"

#include "admin/program_globals.h"
#include "core/paths/merko_ini.h"

#include <QFileInfo>

namespace zeter {

QString settings_ini_path(const QStringList& arguments) {
    for (const QString& a : arguments) {
        if (a.left(8).toUpper() != QLatin1String("INIFILE=")) continue;
        // Only the first one counts; the path keeps its case (file names are case-sensitive).
        const QString file = a.mid(8).trimmed();
        if (!file.isEmpty() && QFileInfo(file).isFile()) return QFileInfo(file).absoluteFilePath();
        break;
    }
    const QString found = merko_ini_file(installation_folder());
    return found.isEmpty() ? installation_folder() + QStringLiteral("merko.ini") : found;
}

QString settings_ini_path() { return settings_ini_path(program_globals().arguments); }

}  // namespace zeter
