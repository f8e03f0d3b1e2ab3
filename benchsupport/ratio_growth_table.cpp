// The ratio tables of a benchmark run by a script, as the C++ benchmarks print theirs.
// Reads its rounds from standard input, one a line, as
//   NAME SIZE RATIO
// (this system's time over the reference's for one round of work of that size; NAME says
// which ratio, e.g. "program/gbak"), and prints for each name the spread of its ratio at
// every size and how the median grows. Arguments: the unit of the sizes, then NAME=GOAL
// for each ratio that has a goal: exits with 1 when its highest median is above the goal
// (or when it has no rounds), 2 on arguments or a line it cannot read.
//
//   zeter_ratio_growth UNIT [NAME=GOAL ...] < rounds
#include "benchsupport/ratio_growth.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Rounds = std::map<long long, std::vector<double>>;  // size: the rounds' ratios

bool read_rounds(std::istream& in, std::map<std::string, Rounds>& by_name) {
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::istringstream fields(line);
        std::string name;
        long long size = 0;
        double ratio = 0;
        if (!(fields >> name >> size >> ratio) || size <= 0 || ratio <= 0) {
            std::fprintf(stderr, "zeter_ratio_growth: not NAME SIZE RATIO: %s\n", line.c_str());
            return false;
        }
        by_name[name][size].push_back(ratio);
    }
    return true;
}

bool read_goals(int argc, char** argv, std::map<std::string, double>& goals) {
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::size_t eq = arg.find('=');
        char* end = nullptr;
        const double goal = eq == std::string::npos ? 0 : std::strtod(arg.c_str() + eq + 1, &end);
        if (eq == std::string::npos || eq == 0 || goal <= 0 || !end || *end != '\0') return false;
        goals[arg.substr(0, eq)] = goal;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, double> goals;
    if (argc < 2 || !read_goals(argc, argv, goals)) {
        std::fprintf(stderr, "usage: zeter_ratio_growth UNIT [NAME=GOAL ...] < lines of \"NAME SIZE RATIO\"\n");
        return 2;
    }
    std::map<std::string, Rounds> by_name;
    if (!read_rounds(std::cin, by_name)) return 2;
    int missed = 0;
    for (const auto& [name, rounds] : by_name) {
        bench::RatioGrowth growth(name, argv[1]);
        for (const auto& [size, ratios] : rounds) growth.add(size, ratios);
        growth.print(stdout);
        const auto goal = goals.find(name);
        if (goal == goals.end()) continue;
        const bool met = growth.worst_median() <= goal->second;
        std::printf("  highest median %.3f (goal: at most %.2f at every size)%s\n", growth.worst_median(), goal->second,
                    met ? "" : ": missed");
        missed += met ? 0 : 1;
    }
    for (const auto& [name, goal] : goals)
        if (!by_name.count(name)) {
            std::printf("%s: no rounds (goal %.2f)\n", name.c_str(), goal);
            ++missed;
        }
    return missed > 0 ? 1 : 0;
}
