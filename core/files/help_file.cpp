/*
 * Chooses the resource and the target name by whether a resource name was given, reads the
 * resource whole and writes it through a save file committed last.
 */
#include "core/files/help_file.h"

#include "core/state/company_state.h"
#include "core/system/synced_save_file.h"

#include <QFile>

namespace zeter {

void extract_help_file(const QString& file_name, const QString& resource_name) {
    QString folder = current_company().exe_dir;
    // An empty folder stays empty: adding "/" would aim the file at the root.
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder.append(u'/');
    const bool named = !resource_name.isEmpty();
    const QString target = folder + file_name + (named ? QString() : QStringLiteral(".chm"));
    QFile resource(QStringLiteral(":/") + (named ? resource_name : QStringLiteral("HELP")));
    if (!resource.open(QIODevice::ReadOnly)) return;
    const QByteArray data = resource.readAll();
    SyncedSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size()) {
        out.cancelWriting();
        return;
    }
    commit_synced(out);
}

}  // namespace zeter
