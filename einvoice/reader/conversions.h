#pragma once
// The conversions the e-invoice readers share. Numbers use "." as the decimal separator
// whatever the locale; amounts are rounded to 2 decimals and prices to 6, halves away
// from zero; an absolute value below 0.00001 counts as zero (is_zero_float).

#include "core/text/rounding.h"
#include "einvoice/reader/e_invoice_records.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zeter::einvoice {

// A decimal number: optional sign, digits, optional "." and digits, blanks around
// allowed. No grouping, no exponent, no NaN or infinity.
std::optional<double> parse_decimal(QStringView text);

namespace detail {
// parse_decimal below for every form of text.
std::optional<double> parse_decimal_general(std::string_view utf8, bool& whole_hundredths);
inline constexpr double k_decimal_powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                              1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
}  // namespace detail

// The same, and whether the number is one of whole hundredths (at most 2 decimals, not
// zero, below 10^10) that round_amount and round_price give back unchanged, the double
// being the nearest to it. Inline for the usual form of a document's numbers, digits with
// at most one "." and nothing around them, which the general reading gives the same value.
inline std::optional<double> parse_decimal(std::string_view utf8, bool& whole_hundredths) {
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    std::uint64_t mantissa = 0;
    std::size_t digits = 0, decimals = 0;
    for (; p != end && unsigned(*p - '0') < 10u; ++p, ++digits) mantissa = mantissa * 10 + std::uint64_t(*p - '0');
    if (p != end && *p == '.') {
        const char* const fraction = ++p;
        for (; p != end && unsigned(*p - '0') < 10u; ++p) mantissa = mantissa * 10 + std::uint64_t(*p - '0');
        decimals = std::size_t(p - fraction);
        digits += decimals;
    }
    // Up to 15 digits the integer is below 2^53: exact, as is the power of ten, and the one
    // division rounds correctly, as in the general reading.
    if (p != end || digits == 0 || digits > 15) return detail::parse_decimal_general(utf8, whole_hundredths);
    whole_hundredths = decimals <= 2 && mantissa != 0 && mantissa < 10000000000ull;
    return double(mantissa) / detail::k_decimal_powers[decimals];
}
inline std::optional<double> parse_decimal(std::string_view utf8) {
    bool whole_hundredths = false;
    return parse_decimal(utf8, whole_hundredths);
}
// A 32-bit integer, blanks around allowed.
std::optional<qint32> parse_integer(QStringView text);

// Amounts to 2 decimals, prices to 6, halves away from zero, by the system's rounding
// rule (the fraction judged to four digits, so 1.005 rounds to 1.01 although its double
// lies just below). NaN and infinity give 0.
inline double round_amount(double v) { return round_to_decimals(-2, v); }
inline double round_price(double v) { return round_to_decimals_scaled(-6, v); }

// Equal within the system's float tolerance.
inline bool same_number(double a, double b) { return compare_floats(4, a, b); }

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
