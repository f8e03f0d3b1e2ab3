#pragma once
// The resident memory of the benchmark process and the reset of its peak mark, for the
// counters that divide a read's peak by the size of what it read.

#include <fstream>
#include <string>

namespace zeter::bench {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
inline long status_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return 0;
}

// Starts the peak mark (VmHWM) afresh at the present resident size.
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace zeter::bench
