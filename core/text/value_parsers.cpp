/*
 * Turns typed texts into dates, times and numbers, and writes dates and times back as ISO text. A
 * date with a time is cut in two: the front is tried as ISO and then in the caller's format, the
 * rest goes to the time parser, and a bad half rejects the whole text. Text that fits no form
 * gives nullopt, so callers can tell a failure from a real zero or midnight.
 */
#include "core/text/value_parsers.h"

#include "core/text/wall_clock.h"

#include <QLocale>

#include <cmath>

namespace zeter {

namespace {

// Day, month and year in the order the format gives them, with or without leading zeros.
std::optional<QDate> parse_formatted_date(const QString& s, const QString& format) {
    QDate d = QDate::fromString(s, format);
    if (d.isValid()) return d;
    // "dd" wants two digits, so 5.3.2024 fails as dd.MM.yyyy and passes here as d.M.yyyy.
    QString lenient = format;
    lenient.replace(QLatin1String("dd"), QLatin1String("d")).replace(QLatin1String("MM"), QLatin1String("M"));
    d = QDate::fromString(s, lenient);
    if (d.isValid()) return d;
    return std::nullopt;
}

// The caller makes sure that from + count stays within s. -1 marks a character other than 0 to 9;
// no run of digits gives it.
int digits_at(const QString& s, int from, int count) {
    int v = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = s[i].unicode();
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::optional<QDate> parse_iso_date(const QString& s) {
    // yyyy-M-d with one or two digits for month and day
    if (s.size() < 8 || s.size() > 10 || s[4] != '-') return std::nullopt;
    const int y = digits_at(s, 0, 4);
    const int dash = s.indexOf('-', 5);
    // A second dash at 6 or 7 leaves one or two digits for the month; a missing one (-1) fails the
    // same test. 2024-3-5 has it at 6, which leaves 8 - 6 - 1 = 1 digit for the day.
    if (y < 0 || dash < 6 || dash > 7 || s.size() - dash - 1 < 1 || s.size() - dash - 1 > 2) return std::nullopt;
    const int m = digits_at(s, 5, dash - 5), d = digits_at(s, dash + 1, static_cast<int>(s.size()) - dash - 1);
    if (m < 0 || d < 0) return std::nullopt;
    const QDate date(y, m, d);
    if (!date.isValid()) return std::nullopt;
    return date;
}

}  // namespace

std::optional<DateAndTime> parse_date_and_time(const QString& text, const QString& date_format) {
    const QString s = text.trimmed();
    if (s.isEmpty()) return std::nullopt;
    QString date_part = s, time_part;
    int cut = s.indexOf(' ');
    // The length test comes first, as s[4] and s[10] must exist. A T counts only after a full
    // ten-character date.
    if (cut < 0 && s.size() > 10 && s[4] == '-' && s[10] == 'T') cut = 10;
    if (cut > 0) {
        date_part = s.left(cut);
        time_part = s.mid(cut + 1).trimmed();
    }
    std::optional<QDate> d = parse_iso_date(date_part);
    if (!d) d = parse_formatted_date(date_part, date_format);
    if (!d) return std::nullopt;
    // has_time keeps a date alone apart from a typed 0:00.
    DateAndTime out{*d, QTime(0, 0), false};
    if (!time_part.isEmpty()) {
        const auto t = parse_time_text(time_part);
        if (!t) return std::nullopt;
        out.time = *t;
        out.has_time = true;
    }
    return out;
}

std::optional<QDateTime> parse_date_time_text(const QString& text, const QString& date_format) {
    const auto p = parse_date_and_time(text, date_format);
    if (!p) return std::nullopt;
    return wall_clock(p->date, p->time);
}

std::optional<QTime> parse_time_text(const QString& text) {
    // H:mm, H:mm:ss, H:mm:ss.z (up to three decimals, "." or ",")
    const int n = static_cast<int>(text.size());
    const int colon = text.indexOf(':');
    // Guarantees both minute digits before digits_at reads them.
    if (colon < 1 || colon > 2 || n < colon + 3) return std::nullopt;
    const int h = digits_at(text, 0, colon), m = digits_at(text, colon + 1, 2);
    int sec = 0, ms = 0, i = colon + 3;
    if (i < n) {
        if (text[i] != ':' || n < i + 3) return std::nullopt;
        sec = digits_at(text, i + 1, 2);
        i += 3;
        if (i < n) {
            if ((text[i] != '.' && text[i] != ',') || n - i - 1 < 1 || n - i - 1 > 3) return std::nullopt;
            ms = digits_at(text, i + 1, n - i - 1);
            if (ms < 0) return std::nullopt;
            // Pads the decimals to milliseconds: ".5" goes 5, 50, 500 and ".25" becomes 250.
            for (int k = n - i - 1; k < 3; ++k) ms *= 10;
        }
    }
    if (h < 0 || m < 0 || sec < 0) return std::nullopt;
    const QTime t(h, m, sec, ms);
    if (!t.isValid()) return std::nullopt;
    return t;
}

std::optional<double> parse_number_text(const QString& text) {
    QString s = text.trimmed();
    if (s.isEmpty()) return std::nullopt;
    // A comma makes every dot a separator: 1.234,5 becomes 1234.5. Without one the dot is decimal,
    // so 1.234 stays below two.
    if (s.contains(',')) {
        s.remove('.');
        s.replace(',', '.');
    }
    bool ok = false;
    const double d = QLocale::c().toDouble(s, &ok);
    // Words such as "inf" and "nan" can convert, so finiteness is tested too.
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

QString iso_date(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

QString iso_time(const QTime& t) { return t.toString(QStringLiteral("HH:mm:ss.zzz")); }

QString iso_date_time(const QDateTime& dt) {
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

}  // namespace zeter
