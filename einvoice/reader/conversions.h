#pragma once
// The conversions the e-invoice readers share. Numbers use "." as the decimal separator
// whatever the locale; amounts are rounded to 2 decimals and prices to 6, halves away
// from zero; an absolute value below 0.00001 counts as zero.

#include "einvoice/reader/e_invoice_records.h"

#include <QString>

#include <optional>
#include <string_view>

namespace zeter::einvoice {

// A decimal number: optional sign, digits, optional "." and digits, blanks around
// allowed. No grouping, no exponent, no NaN or infinity.
std::optional<double> parse_decimal(QStringView text);
std::optional<double> parse_decimal(std::string_view utf8);
// A 32-bit integer, blanks around allowed.
std::optional<qint32> parse_integer(QStringView text);

// Rounds to the decimals (0 to 10), halves away from zero; the fraction is judged to
// four digits, so 1.005 rounds to 1.01 although its double lies just below. NaN and
// infinity give 0.
double round_half_away(double value, int decimals);
inline double round_amount(double v) { return round_half_away(v, 2); }
// Six decimals, judged on the value scaled by 10000 (as the core's scaled rounding).
double round_price(double v);

bool is_zero(double v);
bool same_number(double a, double b);

// "yyyy-mm-dd", optionally "T" and "hh:nn:ss" with a fraction, optionally a time zone
// ("Z" or "+hh:mm"); the time must be valid and is dropped. 0 for anything else.
TDayNumber iso_date(QStringView text);
// "d/m/y" (two-digit years in the window of 50 years around today), else "yyyy-mm-dd".
TDayNumber dhl_date(QStringView text);

// e-SLOG: upper-cased; the 8 characters after the first "SI" when there is one, else all.
QString tax_number_eslog(const QString& vat_id);
// UBL: upper-cased and trimmed; two leading letters A to Z dropped when 3 or more characters.
QString tax_number_ubl(const QString& vat_id);
// Upper-cased and trimmed, a leading "SI" dropped.
QString tax_number_without_si(const QString& vat_id);

}  // namespace zeter::einvoice
