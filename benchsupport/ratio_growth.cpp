/*
 * Condenses each size's round ratios to min, median and max, keeps the sizes ascending, and prints
 * how the median changes over them. Growth is measured against the first entry, so it relies on
 * that order. The worst median is a separate figure, which a caller can hand to the goal check;
 * that check prints the outcome and returns it.
 */
#include "benchsupport/ratio_growth.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace bench {

RatioSpread spread_of(std::vector<double> ratios) {
    if (ratios.empty()) return {};
    std::sort(ratios.begin(), ratios.end());
    const size_t n = ratios.size();
    // An even count averages the two middle values: 1, 2, 4, 9 gives (2 + 4) / 2 = 3.
    const double median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
    return {ratios.front(), median, ratios.back()};
}

RatioGrowth::RatioGrowth(std::string what, std::string unit) : what_(std::move(what)), unit_(std::move(unit)) {}

void RatioGrowth::add(long long size, const std::vector<double>& ratios) {
    sizes_.push_back({size, spread_of(ratios)});
    // Sizes may be added in any order; a size added twice keeps two rows.
    std::sort(sizes_.begin(), sizes_.end(), [](const SizedRatio& a, const SizedRatio& b) { return a.size < b.size; });
}

double RatioGrowth::worst_median() const {
    double worst = 0;
    for (const SizedRatio& s : sizes_) worst = std::max(worst, s.ratio.median);
    return worst;
}

namespace {

// The median's change per doubling of the size between the smallest and this size.
double growth_per_doubling(const SizedRatio& first, const SizedRatio& here) {
    // The smallest size has zero doublings from itself, which would divide by zero below, so it
    // reports 1, no change.
    if (here.size <= first.size || first.ratio.median <= 0 || here.ratio.median <= 0) return 1;
    const double doublings = std::log2(double(here.size) / double(first.size));
    // From size 100 to 400 is two doublings, so a median going from 1.0 to 1.44 gives 1.2 for
    // each.
    return std::pow(here.ratio.median / first.ratio.median, 1 / doublings);
}

}  // namespace

void RatioGrowth::print(std::FILE* out) const {
    std::fprintf(out, "%s: ratio over size\n", what_.c_str());
    std::fprintf(out, "  %12s  %7s  %7s  %7s  %8s  %10s\n", unit_.c_str(), "min", "median", "max", "growth",
                 "/doubling");
    if (sizes_.empty()) return;
    const SizedRatio& first = sizes_.front();
    for (const SizedRatio& s : sizes_) {
        const double growth = first.ratio.median > 0 ? s.ratio.median / first.ratio.median : 0;
        std::fprintf(out, "  %12lld  %7.3f  %7.3f  %7.3f  %8.3f  %10.3f\n", s.size, s.ratio.min, s.ratio.median,
                     s.ratio.max, growth, growth_per_doubling(first, s));
    }
}

bool hold_goal(std::FILE* out, const Goal& goal, double worst_median) {
    std::fprintf(out, "goal: %s at most %.2f times %s (worst median); figure %.3f\n", goal.what.c_str(), goal.most,
                 goal.reference.c_str(), worst_median);
    if (!goal.floor.empty()) std::fprintf(out, "  floor: %s\n", goal.floor.c_str());
    // A figure equal to the limit still meets the goal.
    if (worst_median <= goal.most) return true;
    std::fprintf(stderr, "goal missed: %s is %.3f times %s, goal at most %.2f\n", goal.what.c_str(), worst_median,
                 goal.reference.c_str(), goal.most);
    return false;
}

}  // namespace bench
