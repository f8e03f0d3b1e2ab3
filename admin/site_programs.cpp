/*
 * Lists the installation folder once, then looks up the family code of each program number among
 * the file names found.
 */
#include "admin/site_programs.h"

#include "admin/family_codes.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace zeter {

SitePrograms read_site_programs(const QString& installation_folder) {
    SitePrograms programs;
    // Set before the folder is checked: an empty folder name also gives a loaded table, with no
    // program present.
    programs.loaded = true;
    if (installation_folder.isEmpty()) return programs;
    QSet<QString> files;
    for (const QFileInfo& f : QDir(installation_folder).entryInfoList(QDir::Files)) {
        QString name = f.fileName().toUpper();
        // Works on the upper-case name, so "abc.exe" and "ABC" both become "ABC".
        if (name.endsWith(QLatin1String(".EXE"))) name.chop(4);
        files.insert(name);
    }
    for (int n = 1; n <= kMaxSitePrograms; ++n) {
        const QString code = program_family_code(n);
        programs.present[std::size_t(n)] = !code.isEmpty() && files.contains(code);
    }
    return programs;
}

}  // namespace zeter
