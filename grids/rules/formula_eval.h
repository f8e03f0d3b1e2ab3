#pragma once
// The arithmetic of colouring-rule formulas: numbers with a decimal point, unary minus,
// + - * / and parentheses. The text comes from users, so it is bounded (length and
// nesting) and never does anything but compute; anything it cannot compute (a marker
// left by the expansion, a division by zero, an overflow) is 0.

#include <QString>

#include <optional>

namespace zeter::grids {

inline constexpr int kFormulaMaxLength = 4000;
inline constexpr int kFormulaMaxDepth = 64;

// The value, or none when the text is not a formula of the grammar or cannot be computed.
std::optional<double> try_evaluate_formula(const QString& text);
// The value, 0 on any failure.
double evaluate_formula(const QString& text);

// The divisor is not 0 (|divisor| >= 0.00001) and the quotient, rounded half away from
// zero to 4 decimals, is whole.
bool is_divisible(double dividend, double divisor);

}  // namespace zeter::grids
