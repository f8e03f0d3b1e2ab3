/*
 * Writes numbers as texts and reads them back. The fixed-width functions round half to even, let
 * write_fixed lay out the digits with a point, and mostly turn that into a comma. The plain_
 * functions instead take the digits as they come and pass them through without_exponent, which has
 * no width and drops trailing zeros. Unreadable input gives the caller's default or 0.
 */
#include "core/text/number_text.h"

#include "core/text/rounding.h"
#include "core/text/scaled_decimal.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace zeter {

QString write_fixed(double x, int width, int decimals) {
    if (decimals < 0) decimals = 0;
    QString text;
    if (!std::isfinite(x)) {
        text = std::isnan(x) ? QStringLiteral("Nan") : (x > 0 ? QStringLiteral("+Inf") : QStringLiteral("-Inf"));
    } else {
        const double scaled = x * std::pow(10.0, decimals);
        // Below this limit a double still holds whole numbers exactly and the value fits a qint64;
        // larger ones are left to snprintf.
        if (std::fabs(scaled) < 9.0e15) {
            // Halves away from zero on the decimal digits, as the Pascal writer does.
            const double r = std::round(scaled);
            // The sign survives rounding to zero: -0.001 with two decimals gives "-0.00".
            const bool negative = std::signbit(r) || (r == 0 && std::signbit(x));
            QString digits = QString::number(static_cast<qint64>(std::fabs(r)));
            if (decimals > 0) {
                // Leaves at least one digit before the point: 0.05 with two decimals has the
                // digits "5", padded to "005" and written "0.05".
                if (digits.size() <= decimals) digits = QString(decimals - digits.size() + 1, u'0') + digits;
                digits.insert(digits.size() - decimals, u'.');
            }
            text = negative ? u'-' + digits : digits;
        } else {
            char buf[400];
            std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
            text = QString::fromLatin1(buf);
        }
    }
    // A text longer than the width is not cut, which format_amount_decimals relies on to notice
    // that it does not fit.
    if (text.size() < width) text = QString(width - text.size(), u' ') + text;
    return text;
}

int str_to_int_default(const QString& text, int default_value) {
    QString t = text;
    int i = 0;
    while (i < t.size() && t.at(i) == u' ') ++i;
    t = t.mid(i);
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t = t.mid(1);
    }
    int base = 10;
    if (t.startsWith(u'$')) {
        base = 16;
        t = t.mid(1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t = t.mid(2);
    }
    if (t.isEmpty()) return default_value;
    // toLongLong would accept another sign, so without this check "--5" would pass. A trailing
    // blank is refused too.
    for (QChar c : t) {
        const bool ok = base == 10 ? c.isDigit() && c.unicode() < 128 : QStringLiteral("0123456789abcdefABCDEF").contains(c);
        if (!ok) return default_value;
    }
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, base);
    if (!ok) return default_value;
    const qlonglong s = negative ? -v : v;
    // The value is read in 64 bits so that the range can be tested after the sign is applied:
    // "-2147483648" passes, "$FFFFFFFF" gives the default.
    if (s < INT_MIN || s > INT_MAX) return default_value;
    return static_cast<int>(s);
}

double str_to_float_no_dots(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+(,\\d*)?|,\\d+)([eE][+-]?\\d+)?\\s*$"));
    QString t = text;
    // Points count as thousands separators wherever they stand: "1.234,50" is 1234.5, and "12.5"
    // is 125.
    t.remove(u'.');
    if (!number.match(t).hasMatch()) return 0.0;
    t = t.trimmed().replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

QString format_amount_decimals(int width, int decimals, double x) {
    if (decimals < 0) decimals = 0;
    const double r = round_half_even(x, decimals);
    QString text = write_fixed(r, width, decimals);
    bool with_point = decimals > 0;
    // When the number does not fit, the decimals are given up: 1234.56 in width 6 becomes "
    // 1.235". If it is still too long, it is returned longer than the width.
    if (width > 0 && text.size() > width) {
        text = write_fixed(r, width, 0);
        with_point = false;
    }
    text.replace(u'.', u',');
    // Thousands points take the blanks in front of the number, one for each group.
    int p = with_point ? width - decimals - 4 : width - 3;
    // p is the 1-based place of the digit that a point would follow. For 1234.5 in width 10 with
    // two decimals, p is 4 and holds "1", so one leading blank goes and "  1.234,50" results,
    // still 10 wide. With no blank left, the remaining groups get no point.
    while (p >= 1 && p <= text.size() && text.at(p - 1).isDigit() && text.at(0) == u' ') {
        text.remove(0, 1);
        text.insert(p - 1, u'.');
        p -= 4;
    }
    // An amount that rounds to zero loses its minus; a blank takes its place and keeps the width.
    if (width > decimals + 2 && text.endsWith(QStringLiteral("-0,") + QString(decimals, u'0')))
        text[text.size() - decimals - 3] = u' ';
    return text;
}

QString format_amount(int width, double x) { return format_amount_decimals(width, 2, x); }

QString format_float_fixed(int width, int decimals, bool zero_pad, double x) {
    QString text = write_fixed(round_half_even(x, decimals), width, decimals);
    text.replace(u'.', u',');
    if (!zero_pad) return text;
    text = text.trimmed();
    if (text.size() < width) text = QString(width - text.size(), u'0') + text;
    const int minus = text.indexOf(u'-');
    // The zeros were put before the minus, so it moves to the front: -1.5 in width 6 with one
    // decimal goes from "00-1,5" to "-001,5".
    if (minus > 0) {
        text.remove(minus, 1);
        text.prepend(u'-');
    }
    return text;
}

QString format_number_field(int width, int decimals, double x) {
    // Unlike the amounts, this keeps the decimal point and has no thousands points.
    return write_fixed(round_half_even(x, decimals), width, decimals);
}

namespace {

// A number text of to_chars ("-12.340", "1.25e-09") written out without an exponent,
// without trailing decimal zeros and with a decimal comma.
QString without_exponent(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    int exponent = 0;
    if (const std::size_t e = text.find('e'); e != std::string_view::npos) {
        // from_chars does not accept a leading plus, so "e+20" is read from after it.
        const std::string_view power = text.substr(text[e + 1] == '+' ? e + 2 : e + 1);
        std::from_chars(power.data(), power.data() + power.size(), exponent);
        text = text.substr(0, e);
    }
    const std::size_t dot = text.find('.');
    std::string digits(text.substr(0, dot));
    // point is the number of digits before the decimal comma and is fixed before the fraction is
    // joined on. For "1.25e-09" it is 1 - 9 = -8, so nine zeros go in front of "125" and the
    // result is "0,00000000125".
    int point = static_cast<int>(digits.size()) + exponent;
    if (dot != std::string_view::npos) digits += text.substr(dot + 1);
    if (point < 1) {
        digits.insert(0, static_cast<std::size_t>(1 - point), '0');
        point = 1;
    }
    // A large exponent needs zeros at the end: "1e+20" gets 20 of them.
    if (static_cast<int>(digits.size()) < point) digits.append(static_cast<std::size_t>(point) - digits.size(), '0');
    std::string whole = digits.substr(0, static_cast<std::size_t>(point));
    std::string fraction = digits.substr(static_cast<std::size_t>(point));
    while (whole.size() > 1 && whole.front() == '0') whole.erase(0, 1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string out = negative ? "-" + whole : whole;
    if (!fraction.empty()) out += ',' + fraction;
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

std::string_view chars_of(const char* text, std::to_chars_result r) {
    // to_chars writes no terminating zero, so the length comes from its end pointer.
    return std::string_view(text, static_cast<std::size_t>(r.ptr - text));
}

}  // namespace

QString plain_float_text(double x, int scale) {
    if (!std::isfinite(x)) return QString::number(x);
    char text[400];  // the longest fixed text of a double
    std::string_view shown;
    if (scale < 0) {
        // Fifteen significant digits hide the binary remainder: 0.1 + 0.2 shows as 0,3.
        shown = chars_of(text, std::to_chars(text, text + sizeof text, x, std::chars_format::general, 15));
        // Below 1e-5 and from 1e15 on: every digit of the shortest text that reads back as x.
        if (shown.find('e') != std::string_view::npos) shown = chars_of(text, std::to_chars(text, text + sizeof text, x));
        return without_exponent(shown);
    }
    shown = chars_of(text, std::to_chars(text, text + sizeof text, x, std::chars_format::fixed));
    const std::size_t dot = shown.find('.');
    // Few enough decimals are shown as they are; otherwise the value is rounded to the scale, so
    // 2.345678 with scale 2 gives "2,35".
    if (dot == std::string_view::npos || shown.size() - dot - 1 <= static_cast<std::size_t>(scale))
        return without_exponent(shown);
    // Beyond its scale a stored value has no digits.
    char fixed[400];
    // The cap of 18 decimals keeps even the largest double, with 309 digits before the point,
    // inside the buffer.
    return without_exponent(chars_of(fixed, std::to_chars(fixed, fixed + sizeof fixed, x, std::chars_format::fixed,
                                                          std::min(scale, 18))));
}

QString plain_scaled_text(const ScaledDecimal& x) {
    // The bytes stay in a local because the view passed on only points into them.
    const QByteArray text = x.text().toLatin1();
    return without_exponent(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

// Thousands points need leading blanks to replace, so the amount is laid out 50 wide and trimmed
// afterwards.
QString text_with_amount(const QString& text, double x) { return text + format_amount(50, x).trimmed(); }

QString int_to_zero_padded(int n, int width) { return int64_to_zero_padded(n, width); }

QString int64_to_zero_padded(qint64 n, int width) {
    const QString s = QString::number(n);
    // A number already as long as the width is returned whole.
    return s.size() >= width ? s : QString(width - s.size(), u'0') + s;
}

QString bool_to_dn(bool flag) { return flag ? QStringLiteral("D") : QStringLiteral("N"); }

QString choose_text(bool flag, const QString& a, const QString& b) { return flag ? a : b; }

bool is_all_digits(QStringView text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

}  // namespace zeter
