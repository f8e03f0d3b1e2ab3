#pragma once

#include <ctime>

namespace bench {

// The processor time of the whole process so far (every thread, an embedded engine's
// among them), in seconds: read beside the clock, which a loaded machine stretches.
inline double process_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace bench
