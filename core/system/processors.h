#pragma once
// How many processors this program may run on.

namespace zeter {

// The processors of this program's affinity (taskset, cgroups' cpusets), at least 1.
unsigned available_processors();

}  // namespace zeter
