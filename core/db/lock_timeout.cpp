#include "core/db/lock_timeout.h"

#include <atomic>

namespace zeter::db {

namespace {
std::atomic<int> timeout_seconds{0};
}

void set_lock_timeout_seconds(int seconds) { timeout_seconds = seconds > 0 ? seconds : 0; }

int lock_timeout_seconds() { return timeout_seconds; }

}  // namespace zeter::db
