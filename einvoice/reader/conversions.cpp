#include "einvoice/reader/conversions.h"

#include "core/text/date_text.h"

#include <QDate>

#include <charconv>
#include <cmath>
#include <cstdint>

namespace zeter::einvoice {

namespace {

bool all_digits(QStringView s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

std::optional<int> digits_value(QStringView s, int max_length) {
    if (!all_digits(s) || s.size() > max_length) return std::nullopt;
    return s.toInt();
}

// "hh:nn:ss" with an optional fraction.
bool valid_time(QStringView t) {
    if (t.size() < 8 || t[2] != u':' || t[5] != u':') return false;
    const auto h = digits_value(t.sliced(0, 2), 2), m = digits_value(t.sliced(3, 2), 2),
               s = digits_value(t.sliced(6, 2), 2);
    if (!h || !m || !s || *h > 23 || *m > 59 || *s > 59) return false;
    if (t.size() == 8) return true;
    return t[8] == u'.' && all_digits(t.sliced(9));
}

// Drops "Z" or "+hh:mm" / "-hh:mm" at the end; false when what is left is no zone.
QStringView without_zone(QStringView t, bool& ok) {
    ok = true;
    if (t.endsWith(u'Z')) return t.chopped(1);
    if (t.size() > 6) {
        const QStringView zone = t.last(6);
        if ((zone[0] == u'+' || zone[0] == u'-') && zone[3] == u':') {
            const auto h = digits_value(zone.sliced(1, 2), 2), m = digits_value(zone.sliced(4, 2), 2);
            if (!h || !m || *h > 14 || *m > 59) ok = false;
            return t.chopped(6);
        }
    }
    return t;
}

TDayNumber ymd(QStringView date) {
    const auto first = date.indexOf(u'-');
    const auto second = first < 0 ? -1 : date.indexOf(u'-', first + 1);
    if (first <= 0 || second < 0 || date.indexOf(u'-', second + 1) >= 0) return 0;
    const auto y = digits_value(date.sliced(0, first), 4);
    const auto m = digits_value(date.sliced(first + 1, second - first - 1), 2);
    const auto d = digits_value(date.sliced(second + 1), 2);
    if (!y || !m || !d) return 0;
    return day_number(QDate(*y, *m, *d));
}

}  // namespace

TDayNumber day_number(const QDate& date) { return encode_date(date); }

// The day the value falls on: whole days counted from the suite's day zero.
QDate date_of(TDayNumber day) {
    if (day == 0 || !std::isfinite(day)) return {};
    return decode_date(std::floor(day));
}

std::optional<double> detail::parse_decimal_general(std::string_view text, bool& whole_hundredths) {
    whole_hundredths = false;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const char* p = text.data();
    const char* end = p + text.size();
    while (p != end && blank(*p)) ++p;
    while (p != end && blank(end[-1])) --end;
    if (p == end) return std::nullopt;
    const char* const start = p;
    if (*p == '+' || *p == '-') ++p;
    // The digits gathered as an integer, the whole part and then the fraction; beyond 16
    // digits the integer is not used, so that it may wrap.
    const auto is_digit = [](char c) { return unsigned(c - '0') < 10u; };
    std::uint64_t mantissa = 0;
    const char* const whole = p;
    for (; p != end && is_digit(*p); ++p) mantissa = mantissa * 10 + std::uint64_t(*p - '0');
    std::size_t digits = std::size_t(p - whole), decimals = 0;
    if (p != end && *p == '.') {
        const char* const fraction = ++p;
        for (; p != end && is_digit(*p); ++p) mantissa = mantissa * 10 + std::uint64_t(*p - '0');
        decimals = std::size_t(p - fraction);
        digits += decimals;
    }
    if (p != end || digits == 0) return std::nullopt;
    // Up to 15 significant digits the decimal is an exact integer over an exact power of
    // ten, and one division rounds it correctly; longer texts go to from_chars.
    if (digits <= 16 && mantissa < (std::uint64_t(1) << 53)) {
        const double v = double(mantissa) / k_decimal_powers[decimals];
        // The rounding of x * 100 (or of x * 10000 for prices) lands on the integer of
        // hundredths while it is this small, and its quotient is this one.
        whole_hundredths = decimals <= 2 && mantissa != 0 && mantissa < 10000000000ull;
        return *start == '-' ? -v : v;
    }
    // from_chars takes a minus sign but no plus.
    const char* const from = *start == '+' ? start + 1 : start;
    double v = 0;
    const auto r = std::from_chars(from, end, v);
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<double> parse_decimal(QStringView text) {
    for (QChar c : text)
        if (c.unicode() > 127) return std::nullopt;
    const QByteArray ascii = text.toLatin1();
    return parse_decimal(std::string_view(ascii.constData(), std::size_t(ascii.size())));
}

std::optional<qint32> parse_integer(QStringView text) {
    bool ok = false;
    const qint32 v = text.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return v;
}

TDayNumber iso_date(QStringView text) {
    QStringView t = text.trimmed();
    const qsizetype tpos = t.indexOf(u'T');
    if (tpos < 0 && !t.contains(u'-')) return 0;
    bool zone_ok = true;
    if (tpos >= 0) {
        const QStringView time = without_zone(t.sliced(tpos + 1), zone_ok);
        if (!zone_ok || !valid_time(time)) return 0;
        return ymd(t.first(tpos));
    }
    if (t.size() > 10) {
        t = without_zone(t, zone_ok);
        if (!zone_ok) return 0;
    }
    return ymd(t);
}

TDayNumber dhl_date(QStringView text) {
    const QStringView t = text.trimmed();
    const auto parts = t.split(u'/');
    if (parts.size() == 3) {
        const auto d = digits_value(parts[0], 2), m = digits_value(parts[1], 2), y = digits_value(parts[2], 4);
        if (d && m && y) {
            int year = *y;
            if (parts[2].size() <= 2) {
                const int century = QDate::currentDate().year() - 50;
                year += century / 100 * 100;
                if (year < century) year += 100;
            }
            if (const TDayNumber day = day_number(QDate(year, *m, *d)); day != 0) return day;
        }
    }
    return ymd(t);
}

QString tax_number_eslog(const QString& vat_id) {
    const QString v = vat_id.toUpper();
    const qsizetype at = v.indexOf(QLatin1String("SI"));
    return at >= 0 ? v.mid(at + 2, 8) : v;
}

QString tax_number_ubl(const QString& vat_id) {
    const QString v = vat_id.toUpper().trimmed();
    const auto letter = [](QChar c) { return c >= u'A' && c <= u'Z'; };
    if (v.size() >= 3 && letter(v[0]) && letter(v[1])) return v.mid(2);
    return v;
}

QString tax_number_without_si(const QString& vat_id) {
    const QString v = vat_id.trimmed().toUpper();
    return v.startsWith(QLatin1String("SI")) ? v.mid(2) : v;
}

}  // namespace zeter::einvoice
