/*
 * Guards a data folder with a lock file and counts, by the folder's real path, the locks this
 * process holds. take() acquires the RunLock and raises the count, while take_for_recovery() looks
 * at the count first and on a hit merely marks the object as inherited. Both call release() first,
 * so one object holds at most one lock.
 */
#include "core/system/data_folder_lock.h"

#include <QDir>
#include <QFileInfo>

#include <map>

namespace zeter {

namespace {

// The lock files this process holds for its operations, with how many hold each.
std::map<QString, int>& held_here() {
    static std::map<QString, int> held;
    return held;
}

QString with_separator(const QString& folder) {
    return folder.endsWith(u'/') || folder.endsWith(u'\\') ? folder : folder + u'/';
}

// The lock file by the folder's real path: one data folder reached by two names (a link, a
// relative name) is one lock of this process.
QString held_key(const QString& data_folder) {
    const QString real = QFileInfo(data_folder).canonicalFilePath();
    // The canonical path is empty for a folder that does not exist; the cleaned path as given then
    // serves as the key.
    return real.isEmpty() ? QDir::cleanPath(data_folder_lock_path(data_folder)) : data_folder_lock_path(real);
}

}  // namespace

QString data_folder_lock_path(const QString& data_folder) {
    return with_separator(data_folder) + QStringLiteral(".AvtoArhiv.lock");
}

QString data_folder_busy_text(const QString& data_folder, const QString& ending) {
    const QString holder = RunLock::holder(data_folder_lock_path(data_folder));
    return QStringLiteral("V podatkovni mapi ") + with_separator(data_folder) + QStringLiteral(" že poteka v drugem programu ") +
           (holder.isEmpty() ? QStringLiteral("drug postopek") : holder) + QStringLiteral("; ") + ending;
}

QString DataFolderLock::take(const QString& data_folder, const QString& what, int wait_ms) {
    release();
    // The key is kept so that release() lowers the same entry even if a link has since changed.
    path_ = held_key(data_folder);
    if (lock_.acquire(data_folder_lock_path(data_folder), wait_ms, what)) {
        ++held_here()[path_];
        return {};
    }
    if (lock_.busy()) return data_folder_busy_text(data_folder, QStringLiteral("ta zagon ne naredi ničesar."));
    return QStringLiteral("Zaklepa podatkovne mape ni mogoče prevzeti (") + lock_.error() +
           QStringLiteral("); ta zagon ne naredi ničesar.");
}

QString DataFolderLock::take_for_recovery(const QString& data_folder, const QString& what) {
    release();
    if (held_here().count(held_key(data_folder)) > 0) {
        // The count stays as it is: the lock belongs to another object, and releasing this one
        // must not end that hold.
        inherited_ = true;
        return {};
    }
    return take(data_folder, what, 0);
}

bool DataFolderLock::still_held() const { return inherited_ || lock_.still_held(); }

void DataFolderLock::release() {
    // An inherited hold or a failed take never raised the count, so it must not lower it. This
    // runs before lock_.release(), while the lock's state still tells the cases apart.
    if (lock_.held()) {
        auto it = held_here().find(path_);
        if (it != held_here().end() && --it->second <= 0) held_here().erase(it);
    }
    lock_.release();
    inherited_ = false;
}

}  // namespace zeter
