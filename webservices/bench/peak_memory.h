#pragma once
// The resident memory of the benchmark process and the reset of its peak mark, for the
// counters that divide a read's peak by the size of what it read, and their goal.

#include "benchsupport/ratio_growth.h"

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <map>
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

// Gives the heap's free pages back and starts the peak mark (VmHWM) afresh at the present
// resident size, so that a read's blocks count even where an earlier read left free ones.
inline void reset_peak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Whether a read's peak per body size went over its goal in this run.
inline bool& goal_missed() {
    static bool missed = false;
    return missed;
}

// The goal of every read: at most 4 times the body at the peak; a hostile body is refused
// while it is read, before the peak reaches twice the body.
constexpr double k_peak_per_body_goal = 4.0;
constexpr double k_refused_peak_per_body_goal = 2.0;

// Marks the run as missing its goal, and says why.
inline void miss(const char* read, const char* why) {
    goal_missed() = true;
    std::fprintf(stderr, "%s: %s\n", read, why);
}

// Marks the run as missing its goal (and says so) when the read's peak is over it.
inline void check_peak_per_body(const char* read, double peak_per_body, double goal = k_peak_per_body_goal) {
    if (peak_per_body <= goal) return;
    goal_missed() = true;
    std::fprintf(stderr, "%s: peak_per_body %.2f, goal at most %.0f\n", read, peak_per_body, goal);
}

// A refused body: its read must have been refused, its peak under the goal.
inline void check_refused(const char* read, bool refused, double peak_per_body) {
    if (!refused) miss(read, "the hostile body was not refused");
    if (peak_per_body < k_refused_peak_per_body_goal) return;
    goal_missed() = true;
    std::fprintf(stderr, "%s: peak_per_body %.2f, goal under %.0f\n", read, peak_per_body,
                 k_refused_peak_per_body_goal);
}

// The growth of a read's peak per body over its sizes, by the read's name; every table is
// printed at the end of the run.
inline std::map<std::string, ::bench::RatioGrowth>& peak_growths() {
    static std::map<std::string, ::bench::RatioGrowth> growths;
    return growths;
}

inline void add_peak(const char* read, long long mib, double peak_per_body) {
    auto it = peak_growths().find(read);
    if (it == peak_growths().end())
        it = peak_growths().emplace(read, ::bench::RatioGrowth(std::string(read) + ": peak per body", "MiB")).first;
    it->second.add(mib, {peak_per_body});
}

inline void print_peak_growths() {
    for (const auto& [read, growth] : peak_growths()) growth.print(stdout);
}

}  // namespace zeter::bench
