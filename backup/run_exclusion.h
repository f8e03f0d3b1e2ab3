#pragma once
// One archive, restore or reindex run at a time per data folder: the safety archive, the
// batch cycles and the restores from an archive write the same backup files in the same
// company folders, so each holds the data folder's run lock while it works. A second run
// waits a short time for the first, then gives up without touching anything.

#include <QString>

namespace zeter {

class RunLock;

// The lock file of a data folder (ending in "/").
QString data_folder_lock_path(const QString& data_folder);

// Takes the data folder's lock, waiting up to wait_ms for a run that holds it. Empty when
// this run may go on: it holds the lock, or the lock cannot be made at all (a read-only
// folder stops nothing, lock.held() is then false). Otherwise the message that another
// run is working there.
QString lock_data_folder(RunLock& lock, const QString& data_folder, int wait_ms = 5000);

}  // namespace zeter
