#pragma once
// Numbers written through the platform's number masks ("###,###,###,##0.00": "0" a
// digit always written, "#" one written when needed, "," grouping, "." the decimal
// point) with the program's separators: "," before the decimals, "." between groups.

#include <QString>

#include <optional>

namespace zeter {

QString format_number_mask(const QString& mask, double value);
// The characters after the first "." of the mask (0 without one).
int mask_decimals(const QString& mask);
// A shown number back: group points removed, "," the decimal point; nullopt when the
// text is no number.
std::optional<double> read_number_text(const QString& text);

}  // namespace zeter
