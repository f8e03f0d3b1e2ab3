// The archive benchmark's rounds, read from standard input one per line as
//   REFERENCE ROWS RATIO
// (the program's time over the reference's for one round at that many rows), printed for
// each reference as the spread of its ratio at every size and how the median grows.
// Arguments REFERENCE=GOAL: exits with 1 when that reference's highest median is above
// its goal (or when it has no rounds); 2 on input it cannot read.
//
//   auto_archive_bench.sh feeds it: archive_growth bare=1.15 zstd=1.00 < DIR/ratios

#include "benchsupport/ratio_growth.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Rounds = std::map<long long, std::vector<double>>;  // rows: the rounds' ratios

bool read_rounds(std::istream& in, std::map<std::string, Rounds>& by_reference) {
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::istringstream fields(line);
        std::string reference;
        long long rows = 0;
        double ratio = 0;
        if (!(fields >> reference >> rows >> ratio) || rows <= 0 || ratio <= 0) {
            std::fprintf(stderr, "archive_growth: not REFERENCE ROWS RATIO: %s\n", line.c_str());
            return false;
        }
        by_reference[reference][rows].push_back(ratio);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, double> goals;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::size_t eq = arg.find('=');
        char* end = nullptr;
        const double goal = eq == std::string::npos ? 0 : std::strtod(arg.c_str() + eq + 1, &end);
        if (eq == std::string::npos || eq == 0 || goal <= 0 || !end || *end != '\0') {
            std::fprintf(stderr, "usage: archive_growth [REFERENCE=GOAL ...] < rounds\n");
            return 2;
        }
        goals[arg.substr(0, eq)] = goal;
    }
    std::map<std::string, Rounds> by_reference;
    if (!read_rounds(std::cin, by_reference)) return 2;
    int missed = 0;
    for (const auto& [reference, rounds] : by_reference) {
        bench::RatioGrowth growth("program / " + reference, "rows");
        for (const auto& [rows, ratios] : rounds) growth.add(rows, ratios);
        growth.print(stdout);
        const auto goal = goals.find(reference);
        if (goal == goals.end()) continue;
        const bool met = growth.worst_median() <= goal->second;
        std::printf("  highest median %.3f (goal: at most %.2f at every size)%s\n", growth.worst_median(), goal->second,
                    met ? "" : ": missed");
        missed += met ? 0 : 1;
    }
    for (const auto& [reference, goal] : goals)
        if (!by_reference.count(reference)) {
            std::printf("program / %s: no rounds (goal %.2f)\n", reference.c_str(), goal);
            ++missed;
        }
    return missed > 0 ? 1 : 0;
}
