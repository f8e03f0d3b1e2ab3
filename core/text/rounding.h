#pragma once
// The rounding rule of money and quantities, and float comparison with a fixed
// tolerance. Pure functions.

namespace zeter {

// Tolerance of every float comparison of the system.
inline constexpr double kFloatTolerance = 0.00001;

// x rounded to a multiple of 10^digit (-2 = hundredths, 0 = units, 2 = hundreds); halves
// move away from zero, and the part below the unit is first taken in steps of 0.0001, so
// 2.674999... rounds like 2.675. Digit -5 rounds to halves, digit 10 returns x unchanged,
// any other digit outside -5..6 counts as 0. NaN, infinities and |x| < 0.00001 give 0.
double round_to_decimals(int digit, double x);
// round_to_decimals with digit + 4 on x * 10000, divided back: digits -8..-5 round to
// 8..5 decimals.
double round_to_decimals_scaled(int digit, double x);

// x rounded to `decimals` with exact halves going to the even neighbour (0.125 -> 0.12).
double round_half_even(double x, int decimals);

// |x| < 0.00001; a NaN counts as 0.
bool is_zero_float(double x);

// Operator codes: 0 a <= b, 1 a < b, 2 a >= b, 3 a > b, 4 a = b, 5 a <> b; other codes
// give false. Equal within 0.00001; NaN counts as 0.
bool compare_floats(int op, double a, double b);

}  // namespace zeter
