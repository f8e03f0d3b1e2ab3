/*
 * Counts the processors in the calling thread's affinity mask, or failing that the hardware's.
 */
#include "core/system/processors.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace zeter {

unsigned available_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
    // Reached for instance when the kernel's mask is wider than cpu_set_t; hardware_concurrency
    // may return 0, hence the floor.
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace zeter
