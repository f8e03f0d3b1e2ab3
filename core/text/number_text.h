#pragma once
// Numbers as texts and back: amount texts with a decimal comma and thousands points,
// fixed-width number fields, and the lenient readers. Pure functions; unreadable texts
// give 0 or the caller's default.

#include <QString>
#include <QtGlobal>

namespace zeter {

struct ScaledDecimal;

// Pascal-style fixed writing: x with exactly `decimals` decimals (halves away from zero)
// and a decimal point, right-aligned in width; no decimal point when decimals is 0.
QString write_fixed(double x, int width, int decimals);

// The integer the text spells (blanks before it allowed, $ or 0x for hex), or default.
int str_to_int_default(const QString& text, int default_value);
// Every "." removed, then read with the decimal comma (1.234,56 -> 1234.56); 0 when it
// is not a number.
double str_to_float_no_dots(const QString& text);

// Amount text: x rounded ties-to-even to 2 (or `decimals`) decimals, right-aligned in
// width with "," and thousands points as far as blanks in front allow; too wide a number
// is written without decimals; a negative value that rounds to zero loses its minus
// when width > decimals + 2. Width 0: no padding, no grouping.
QString format_amount(int width, double x);
QString format_amount_decimals(int width, int decimals, double x);
// Ties-to-even, right-aligned, "," and no thousands points; with zero_pad the text is
// padded with "0" on the left and a minus moves to the front (-0012,50).
QString format_float_fixed(int width, int decimals, bool zero_pad, double x);
// Ties-to-even, right-aligned, "." as decimal point: fixed-column data fields.
QString format_number_field(int width, int decimals, double x);
// x with a decimal comma, no thousands separator, no exponent and no trailing decimal
// zeros (0,000000001; 1e20 as 100000000000000000000): 15 significant digits, or with a
// scale (a NUMERIC's decimals) every digit of the shortest text that reads back as x, rounded
// to the scale.
QString plain_float_text(double x, int scale = -1);
// The same text of a NUMERIC as stored (every digit, no trailing decimal zeros).
QString plain_scaled_text(const ScaledDecimal& x);
// text followed by the trimmed amount text of x.
QString text_with_amount(const QString& text, double x);

QString int_to_zero_padded(int n, int width);
QString int64_to_zero_padded(qint64 n, int width);
QString bool_to_dn(bool flag);  // "D" / "N"
QString choose_text(bool flag, const QString& a, const QString& b);
// Not empty and only 0-9.
bool is_all_digits(QStringView text);
inline bool is_all_digits(const QString& text) { return is_all_digits(QStringView(text)); }
// 0-9 only; QChar::isDigit also takes the digits of other scripts.
inline bool is_ascii_digit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace zeter
