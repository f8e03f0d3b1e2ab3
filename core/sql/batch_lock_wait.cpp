#include "core/sql/batch_lock_wait.h"

#include "core/settings/registry_recheck.h"
#include "core/settings/settings.h"

#include <mutex>

#include <time.h>

namespace zeter {

namespace {

// Milliseconds of the coarse monotonic clock: a few milliseconds' resolution for the cost
// of a memory read.
qint64 coarse_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

}  // namespace

int batch_lock_wait_seconds() {
    // Asked at every transaction start of an unattended run. The value kept holds until
    // this process changes the settings or names another file (at once), or for the
    // registry's re-check interval (a change by another process is then seen within
    // twice that); only then is the registry asked whether to read it again.
    static std::mutex mutex;
    static bool known = false;
    static quint64 generation = 0;
    static quint64 changes = 0;
    static qint64 asked_ms = 0;
    static int seconds = 0;
    const quint64 changes_now = registry_known_changes();
    const qint64 now_ms = coarse_ms();
    std::lock_guard<std::mutex> lock(mutex);
    if (!known || changes_now != changes || now_ms - asked_ms >= kRegistryRecheckMs) {
        const quint64 now = registry_generation();
        if (!known || now != generation) {
            seconds = read_setting(QStringLiteral("SQL"), QStringLiteral("PaketnoCakanjeNaZaklep"),
                                   kDefaultBatchLockWaitSeconds, true, RegistryRoot::Default, true)
                          .toInt();
            generation = now;
            known = true;
        }
        // As read before the look: a change during it is seen at the next call.
        changes = changes_now;
        asked_ms = now_ms;
    }
    return seconds > 0 ? seconds : kDefaultBatchLockWaitSeconds;
}

}  // namespace zeter
