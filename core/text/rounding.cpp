/*
 * Rounds doubles by two rules and compares them within one tolerance. round_to_decimals deals with
 * non-finite and tiny values, settles digit and sign, and passes the magnitude to round_positive,
 * so halves move away from zero on both sides. round_half_even works on the signed value and
 * shares only the power table and nearest_even with it.
 */
#include "core/text/rounding.h"

#include <cmath>
#include <cstdint>

namespace zeter {

namespace {

constexpr double kPow10[] = {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 1000000.0, 1e7, 1e8, 1e9, 1e10};

double nan_as_zero(double x) { return std::isnan(x) ? 0.0 : x; }

// Ties to even regardless of the thread's rounding mode.
double nearest_even(double v) {
    // Works below zero too: -2.5 gives f = -3 and diff 0.5; f is odd, so the result is -2.
    const double f = std::floor(v);
    const double diff = v - f;
    if (diff < 0.5) return f;
    if (diff > 0.5) return f + 1.0;
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

// Casting a double beyond the 64-bit range is undefined. The limit lies far enough under 2^63 to
// add one more unit, at most 10^10 here.
bool fits_int64(double v) { return std::fabs(v) < 9.2e18; }

double round_positive(int digit, double x) {
    if (digit == -5) {
        // Hundredths first (halves up), then the quarter thresholds of the fraction.
        const double scaled = x * 10000.0;
        if (!fits_int64(scaled)) return nearest_even(x * 2.0) / 2.0;  // no fraction left to speak of
        const std::int64_t s = static_cast<std::int64_t>(nearest_even(scaled));
        // The two steps can lift a value over a threshold: 1.745 becomes 17450, then 175
        // hundredths, so f is 7500 and the result 2.
        const std::int64_t hundredths = (s + 50) / 100;
        const std::int64_t whole = hundredths / 100;
        const std::int64_t f = (hundredths % 100) * 100;
        if (f >= 7500) return static_cast<double>(whole + 1);
        if (f >= 2500) return static_cast<double>(whole) + 0.5;
        return static_cast<double>(whole);
    }
    if (digit >= 0) {
        const double unit = kPow10[digit] * 10000.0;
        const double scaled = x * 10000.0;
        if (fits_int64(scaled)) {
            const std::int64_t s = static_cast<std::int64_t>(nearest_even(scaled));
            const std::int64_t u = static_cast<std::int64_t>(unit);
            const std::int64_t r = s % u;
            return static_cast<double>(r * 2 >= u ? s - r + u : s - r) / 10000.0;
        }
        const double r = std::round(std::fmod(scaled, unit));
        return (r >= unit / 2.0 ? scaled - r + unit : scaled - r) / 10000.0;
    }
    // 1 to 4 decimals.
    const double p = kPow10[-digit];
    const double y = x * p;
    const double whole = std::trunc(y);
    // A y of 267.49996 gives f = 5000 and so counts as a half: 268, or 2.68 with two decimals.
    const double f = nearest_even((y - whole) * 10000.0);
    return (whole + (f >= 5000.0 ? 1.0 : 0.0)) / p;
}

}  // namespace

bool is_zero_float(double x) { return std::fabs(nan_as_zero(x)) < kFloatTolerance; }

bool compare_floats(int op, double a, double b) {
    a = nan_as_zero(a);
    b = nan_as_zero(b);
    const bool equal = std::fabs(a - b) < kFloatTolerance;
    // Same threshold as equal, so a difference of exactly the tolerance is greater, not equal.
    const bool greater = a - b >= kFloatTolerance;
    switch (op) {
    case 0: return equal || !greater;
    case 1: return !equal && !greater;
    case 2: return equal || greater;
    case 3: return greater;
    case 4: return equal;
    case 5: return !equal;
    default: return false;
    }
}

double round_to_decimals(int digit, double x) {
    // Tested first, so that digit 10 hands back even a NaN or a tiny value as it is.
    if (digit == 10) return x;
    if (!std::isfinite(x)) return 0.0;
    // Zero within the tolerance, as compare_floats tells; beyond it the sign is plain.
    if (std::fabs(x) < kFloatTolerance) return 0.0;
    // Also keeps the index into kPow10 inside the table.
    if (digit < -5 || digit > 6) digit = 0;
    const double r = round_positive(digit, std::fabs(x));
    return x < 0 ? -r : r;
}

// The tolerance shrinks with the scaling: here only values below 0.000000001 become 0.
double round_to_decimals_scaled(int digit, double x) { return round_to_decimals(digit + 4, x * 10000.0) / 10000.0; }

double round_half_even(double x, int decimals) {
    if (!std::isfinite(x)) return x;
    if (decimals < 0) decimals = 0;
    const double p = decimals < 11 ? kPow10[decimals] : std::pow(10.0, decimals);
    const double v = x * p;
    if (std::fabs(v) >= 4.5e15) return x;  // already beyond the decimals a double holds
    // A negative value that rounds to zero keeps its sign: writers show it as -0,00.
    return std::copysign(nearest_even(v) / p, x);
}

}  // namespace zeter
