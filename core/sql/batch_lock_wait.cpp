#include "core/sql/batch_lock_wait.h"

#include "core/settings/registry_recheck.h"
#include "core/settings/settings.h"

#include <atomic>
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

// The value kept, and until when and for which registry changes it holds. Written under
// the mutex, the value before the rest: a reader that sees the time sees a value at
// least as new.
struct Kept {
    std::mutex mutex;
    bool known = false;
    quint64 generation = 0;
    std::atomic<int> seconds{0};
    std::atomic<quint64> changes{0};
    std::atomic<qint64> until_ms{0};  // 0: nothing kept yet
};

}  // namespace

int batch_lock_wait_seconds() {
    // Asked at every transaction start of an unattended run. The value kept holds until
    // this process changes the settings or names another file (at once), or for the
    // registry's re-check interval (a change by another process is then seen within
    // twice that); only then is the registry asked whether to read it again.
    static Kept kept;
    const quint64 changes_now = registry_known_changes();
    const qint64 now_ms = coarse_ms();
    int seconds = 0;
    if (now_ms < kept.until_ms.load(std::memory_order_acquire) &&
        kept.changes.load(std::memory_order_acquire) == changes_now) {
        seconds = kept.seconds.load(std::memory_order_acquire);
    } else {
        std::lock_guard<std::mutex> lock(kept.mutex);
        const quint64 now = registry_generation();
        if (!kept.known || now != kept.generation) {
            kept.seconds.store(read_setting(QStringLiteral("SQL"), QStringLiteral("PaketnoCakanjeNaZaklep"),
                                            kDefaultBatchLockWaitSeconds, true, RegistryRoot::Default, true)
                                   .toInt(),
                               std::memory_order_release);
            kept.generation = now;
            kept.known = true;
        }
        seconds = kept.seconds.load(std::memory_order_relaxed);
        // As read before the look: a change during it is seen at the next call.
        kept.changes.store(changes_now, std::memory_order_release);
        kept.until_ms.store(now_ms + kRegistryRecheckMs, std::memory_order_release);
    }
    return seconds > 0 ? seconds : kDefaultBatchLockWaitSeconds;
}

}  // namespace zeter
