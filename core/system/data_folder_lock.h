#pragma once
// One long operation at a time per data folder: the archive, the restores, the reindex,
// the transfers, the backup copies and the moves of companies write the same databases,
// backups, registers and journals, so each holds the data folder's lock for its whole run.
// A second operation waits a short time for the first, then does nothing and says which
// operation is running. The recoveries of a start act on a journal only while they hold
// the lock: a run that is alive holds it, and its journal is its own.

#include "core/system/run_lock.h"

#include <QString>

namespace zeter {

// The lock file of a data folder.
QString data_folder_lock_path(const QString& data_folder);

class DataFolderLock {
public:
    DataFolderLock() = default;
    ~DataFolderLock() { release(); }
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Takes the lock for the operation what ("arhiviranje"), waiting up to wait_ms for
    // another. Empty when held; else the message why the operation must do nothing: the
    // operation that runs there, or why the lock cannot be taken (busy() tells which).
    QString take(const QString& data_folder, const QString& what, int wait_ms = 5000);
    // For a recovery: held already by an operation of this process (which recovers its
    // own), else taken now without waiting.
    QString take_for_recovery(const QString& data_folder, const QString& what);
    bool held() const { return inherited_ || lock_.held(); }
    bool busy() const { return lock_.busy(); }
    // Held, and its file is still the one locked (a run that lost it must not say it did its work).
    bool still_held() const;
    void release();

private:
    RunLock lock_;
    QString path_;
    bool inherited_ = false;
};

// "V podatkovni mapi ... že poteka v drugem programu <what> (proces N)" with the ending
// given: the message of a run that found the folder's lock held.
QString data_folder_busy_text(const QString& data_folder, const QString& ending);

}  // namespace zeter
