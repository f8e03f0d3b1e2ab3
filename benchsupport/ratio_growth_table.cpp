// The ratio table of a benchmark run by a script: reads "size ratio" pairs, one a line,
// from standard input and prints their spread by size and its growth, as the C++
// benchmarks print theirs. Arguments: what the work is, and the unit of its size.
// Exits 1 when a line is no pair of numbers, 2 on wrong arguments.
#include "benchsupport/ratio_growth.h"

#include <cstdio>
#include <map>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WHAT UNIT < lines of \"size ratio\"\n", argv[0]);
        return 2;
    }
    std::map<long long, std::vector<double>> ratios;
    long long size = 0;
    double ratio = 0;
    int read = 0;
    while ((read = std::scanf("%lld %lf", &size, &ratio)) == 2) ratios[size].push_back(ratio);
    if (read != EOF) {
        std::fprintf(stderr, "%s: a line is no pair of a size and a ratio\n", argv[0]);
        return 1;
    }
    bench::RatioGrowth growth(argv[1], argv[2]);
    for (const auto& [s, r] : ratios) growth.add(s, r);
    growth.print(stdout);
    return 0;
}
