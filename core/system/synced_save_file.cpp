#include "core/system/synced_save_file.h"

#include "core/system/system_error_text.h"

#include <QSaveFile>

#include <unistd.h>

#include <cerrno>

namespace zeter {

bool commit_synced(QSaveFile& file, QString* reason) {
    if (file.isOpen() && !file.flush()) {
        if (reason) *reason = file.errorString();
        file.cancelWriting();
        file.commit();  // removes the temporary
        return false;
    }
    if (file.isOpen() && ::fsync(file.handle()) != 0) {
        const int error = errno;
        if (reason) *reason = system_error_text(error);
        file.cancelWriting();
        file.commit();
        return false;
    }
    errno = 0;
    if (file.commit()) return true;
    const int error = errno;  // the failed rename's, when it was one
    if (reason) *reason = error != 0 ? system_error_text(error) : file.errorString();
    return false;
}

}  // namespace zeter
