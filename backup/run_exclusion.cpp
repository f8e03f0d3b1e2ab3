/*
 * Builds the lock file path of a data folder and takes that folder's lock, giving back a message
 * only when acquiring fails with the lock busy; other failures return empty, like success.
 */
#include "backup/run_exclusion.h"

#include "core/paths/folder_slash.h"
#include "core/system/run_lock.h"

namespace zeter {

QString data_folder_lock_path(const QString& data_folder) {
    return with_slash(data_folder) + QStringLiteral(".AvtoArhiv.lock");
}

QString lock_data_folder(RunLock& lock, const QString& data_folder, int wait_ms) {
    if (lock.acquire(data_folder_lock_path(data_folder), wait_ms) || !lock.busy()) return {};
    return QStringLiteral("V podatkovni mapi %1 že poteka arhiviranje ali restavriranje v drugem programu; "
                          "ta zagon ne naredi ničesar.")
        .arg(data_folder);
}

}  // namespace zeter
