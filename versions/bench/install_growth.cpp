// The ratio table of install_bench.sh: reads its rounds from standard input, one line
// "MEASURE SIZE RATIO" each (MEASURE "clock" or "cpu", SIZE in MiB), and prints for each
// measure the spread of the ratio at every size and its growth over the sizes. Exits 1
// when the clock's highest median is above GOAL.
//
//   versions_install_growth GOAL < rounds
#include "benchsupport/ratio_growth.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s GOAL < rounds\n", argv[0]);
        return 2;
    }
    const double goal = std::atof(argv[1]);
    std::map<std::string, std::map<long long, std::vector<double>>> rounds;
    std::string measure;
    long long size = 0;
    double ratio = 0;
    while (std::cin >> measure >> size >> ratio) rounds[measure][size].push_back(ratio);
    if (rounds["clock"].empty()) {
        std::fprintf(stderr, "no rounds\n");
        return 2;
    }
    double worst = 0;
    for (const std::string name : {"clock", "cpu"}) {
        bench::RatioGrowth growth(name == "clock" ? "install / stream, clock" : "install / stream, processor time",
                                  "MiB");
        for (const auto& [mib, ratios] : rounds[name]) growth.add(mib, ratios);
        growth.print(stdout);
        if (name == "clock") worst = growth.worst_median();
    }
    std::printf("highest median by the clock %.3f (goal: at most %.2f)\n", worst, goal);
    return worst <= goal ? 0 : 1;
}
