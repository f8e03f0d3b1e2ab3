#include "core/system/synced_save_file.h"

#include "core/system/system_error_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zeter {

qint64 SyncedSaveFile::writeData(const char* data, qint64 len) {
    handed_end_ = std::max(handed_end_, pos() + len);
    const qint64 taken = QSaveFile::writeData(data, len);
    if (taken != len) write_cut_ = true;
    return taken;
}

namespace {

bool cancel(SyncedSaveFile& file, QString* reason, const QString& why) {
    if (reason) *reason = why;
    file.cancelWriting();
    file.commit();  // removes the temporary
    return false;
}

// The bytes on disk of the open file, -1 when they cannot be read.
qint64 size_on_disk(const SyncedSaveFile& file) {
    struct stat st {};
    return ::fstat(file.handle(), &st) == 0 ? static_cast<qint64>(st.st_size) : -1;
}

}  // namespace

bool commit_synced(SyncedSaveFile& file, QString* reason) {
    errno = 0;
    if (file.isOpen() && !file.flush()) {
        const int error = errno;  // the refused write's
        return cancel(file, reason, error != 0 ? system_error_text(error) : file.errorString());
    }
    if (file.isOpen() && ::fsync(file.handle()) != 0) return cancel(file, reason, system_error_text(errno));
    if (file.isOpen()) {
        // The disk took part of a write and no error was set: a full disk as a rule.
        const qint64 on_disk = size_on_disk(file);
        if (on_disk < file.handed_end())
            return cancel(file, reason,
                          system_error_text(ENOSPC) + QStringLiteral(" (zapisanih je le %1 od %2 bajtov)")
                                                          .arg(std::max<qint64>(on_disk, 0))
                                                          .arg(file.handed_end()));
        if (file.write_cut()) return cancel(file, reason, system_error_text(ENOSPC));
    }
    errno = 0;
    if (file.commit()) return true;
    const int error = errno;  // the failed rename's, when it was one
    if (reason) *reason = error != 0 ? system_error_text(error) : file.errorString();
    return false;
}

}  // namespace zeter
