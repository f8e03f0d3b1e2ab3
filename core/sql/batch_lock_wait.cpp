#include "core/sql/batch_lock_wait.h"

#include "core/settings/registry_recheck.h"
#include "core/settings/settings.h"

#include <mutex>

namespace zeter {

int batch_lock_wait_seconds() {
    // Asked at every transaction start of an unattended run: read again only when the
    // settings may have changed.
    static std::mutex mutex;
    static bool known = false;
    static quint64 generation = 0;
    static int seconds = 0;
    const quint64 now = registry_generation();
    std::lock_guard<std::mutex> lock(mutex);
    if (!known || now != generation) {
        seconds = read_setting(QStringLiteral("SQL"), QStringLiteral("PaketnoCakanjeNaZaklep"),
                               kDefaultBatchLockWaitSeconds, true, RegistryRoot::Default, true)
                      .toInt();
        generation = now;
        known = true;
    }
    return seconds > 0 ? seconds : kDefaultBatchLockWaitSeconds;
}

}  // namespace zeter
