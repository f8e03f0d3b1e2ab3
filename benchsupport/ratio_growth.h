#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// The spread of one size's rounds: each round's ratio is this system's time over the
// reference's time for the same work.
struct RatioSpread {
    double min = 0;
    double median = 0;
    double max = 0;
};

// The spread of the given ratios; all zero when there are none.
RatioSpread spread_of(std::vector<double> ratios);

// One size of the work and the spread of its rounds' ratios.
struct SizedRatio {
    long long size = 0;
    RatioSpread ratio;
};

// Collects the sizes of one benchmark and prints how the ratio grows over them.
class RatioGrowth {
public:
    // `what` names the work, `unit` the measure of its size ("pages", "rows", "MiB").
    RatioGrowth(std::string what, std::string unit);

    void add(long long size, const std::vector<double>& ratios);
    const std::vector<SizedRatio>& sizes() const { return sizes_; }

    // The table: each size with min / median / max of its ratio, the median's growth
    // against the smallest size, and the growth of the median per doubling of the size.
    void print(std::FILE* out) const;

    // The highest median over every size (the figure a goal is held against).
    double worst_median() const;

private:
    std::string what_;
    std::string unit_;
    std::vector<SizedRatio> sizes_;
};

// A benchmark's goal against its bare reference: the worst median of the ratio (this
// system over the reference) at most `most`. `floor` says, where it applies, what the
// library underneath costs by itself over the reference and so why the goal sits there.
struct Goal {
    std::string what;
    std::string reference;
    double most = 0;
    std::string floor;
};

// Prints the goal and the figure held against it; false (with a line on stderr) when
// the figure misses it.
bool hold_goal(std::FILE* out, const Goal& goal, double worst_median);

}  // namespace bench
