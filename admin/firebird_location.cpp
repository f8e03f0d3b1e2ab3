/*
 * Probes base folders for server installations and stores the chosen tools folder as a setting.
 * The search takes the versions in the table's order and, within one version, the folders in the
 * caller's order, so the result comes out newest first without sorting. An entry needs two finds:
 * the version's security database and a gbak to go with it. Searching and storing share no state.
 */
#include "admin/firebird_location.h"

#include "core/paths/folder_slash.h"
#include "core/settings/settings.h"

#include <QFileInfo>

namespace zeter {

namespace {

struct VersionFiles {
    const char* version;
    const char* security_database;
};

// The first row that matches a tools folder names its version, so newer versions must stay above
// older ones.
constexpr VersionFiles kVersions[] = {
    {"5.0", "security5.fdb"}, {"4.0", "security4.fdb"}, {"3.0", "security3.fdb"},
    {"2.5", "security2.fdb"}, {"2.1", "security2.fdb"}, {"2.0", "security2.fdb"}, {"1.5", "security.fdb"},
};

const QString kSection = QStringLiteral("Firebird");
const QString kName = QStringLiteral("MapaOrodij");

}  // namespace

QStringList default_firebird_base_folders() {
    return {QStringLiteral("/opt/firebird"), QStringLiteral("/usr/local/firebird"), QStringLiteral("/var/lib/firebird/3.0/system")};
}

std::vector<FirebirdInstallation> find_firebird_installations(const QStringList& base_folders) {
    std::vector<FirebirdInstallation> found;
    for (const VersionFiles& v : kVersions) {
        for (const QString& base : base_folders) {
            const QString folder = with_slash(base);
            if (!QFileInfo::exists(folder + QLatin1String(v.security_database))) continue;
            // Debian keeps the security database apart from the tools.
            const QString tools = QFileInfo::exists(folder + QStringLiteral("bin/gbak")) ? folder + QStringLiteral("bin/")
                                  : folder.startsWith(QLatin1String("/var/lib/firebird/")) && QFileInfo::exists(QStringLiteral("/usr/bin/gbak"))
                                      ? QStringLiteral("/usr/bin/")
                                      : QString();
            if (tools.isEmpty()) continue;
            // One security2.fdb stands for the newest 2.x only.
            bool known = false;
            // With security2.fdb in /opt/firebird the rows 2.5, 2.1 and 2.0 all match; the last
            // two find /opt/firebird/bin/ already listed. A base folder given twice is dropped the
            // same way.
            for (const FirebirdInstallation& f : found) known = known || f.tools_folder == tools;
            if (!known) found.push_back({QString::fromLatin1(v.version), tools});
        }
    }
    return found;
}

bool write_firebird_location(const QString& tools_folder, bool* changed) {
    if (changed) *changed = false;
    const QString folder = tools_folder.trimmed();
    const QString stored = read_setting(kSection, kName, QString(), true, RegistryRoot::Default, true).toString();
    // The comparison is by exact text: a stored path without its last slash counts as different
    // and is written again.
    if (folder.isEmpty() || folder == stored) return true;
    if (!write_setting(kSection, kName, folder, RegistryRoot::Default, true, true)) return false;
    if (changed) *changed = true;
    return true;
}

}  // namespace zeter
