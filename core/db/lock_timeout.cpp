/*
 * An atomically held function pointer supplies the seconds; without one, or for a negative answer,
 * the result is 0.
 */
#include "core/db/lock_timeout.h"

#include <atomic>

namespace zeter::db {

namespace {
std::atomic<LockTimeoutSource> timeout_source{nullptr};
}

void set_lock_timeout_source(LockTimeoutSource source) { timeout_source = source; }

int lock_timeout_seconds() {
    // Read once, so the pointer tested is the pointer called.
    const LockTimeoutSource source = timeout_source;
    const int seconds = source ? source() : 0;
    return seconds > 0 ? seconds : 0;
}

}  // namespace zeter::db
