/*
 * Completes what is typed into a date field, or answers with kBadDateMark. complete_date_text
 * first evens out the separators, then takes one of two paths: a text with dots gets its year
 * field filled up, bare digits go to complete_digits, which cuts them by their number. The outcome
 * is accepted only if parse_entry_date can read it, and it is returned as text, so day and month
 * are not padded on every path. The current day comes from entry_today throughout, so the same
 * input can give another year later on.
 */
#include "forms/typing/date_completion.h"

#include "core/ui/messages.h"
#include "forms/typing/entry_today.h"

#include <QStringList>

namespace zeter {

namespace {

const QChar kSep = QLatin1Char('.');
const QString kShortDateFormat = QStringLiteral("dd.MM.yyyy");

bool all_digits(const QString& s) {
    // An empty field, as in "5..2024", must not count as a number.
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (!c.isDigit()) return false;
    return true;
}

// The year a day and month typed without a year get.
int year_for_month(int month, bool previous_year_at_change, int from_month) {
    const QDate today = entry_today();
    // With from_month 12, month 12 typed in January 2025 gives 2024, while month 1 gives 2025.
    // Outside January the current year is used.
    if (today.month() == 1 && previous_year_at_change && month >= from_month) return today.year() - 1;
    return today.year();
}

int month_of(const QString& digits) { return digits.toInt(); }

QString join(const QString& a, const QString& b, const QString& c) { return a + kSep + b + kSep + c; }

bool parses(const QString& text) { return parse_entry_date(text).has_value(); }

QString fail(const QString& text, bool show_message) {
    if (show_message) show_info(QStringLiteral("Napačen datum! (") + text + QLatin1Char(')'));
    return QString::fromLatin1(kBadDateMark);
}

QString complete_digits(QString t, const QString& format, bool show_message, bool prev, int from_month) {
    // Fields the format lacks are filled with 01, the month first so that the day ends up in front
    // of it: for a format with only a year, "2024" becomes "012024" and then "01012024".
    if (!format.contains(QLatin1Char('M'), Qt::CaseInsensitive)) t.prepend(QStringLiteral("01"));
    if (!format.contains(QLatin1Char('D'), Qt::CaseInsensitive)) t.prepend(QStringLiteral("01"));
    const QDate today = entry_today();
    switch (t.size()) {
    case 1:
    case 2:
        // A day alone takes today's month and year; the previous-year rule is not consulted.
        return join(t, QString::number(today.month()), QString::number(today.year()));
    case 3: {
        // d + mm, then dd + m; each reading takes its year from its own month.
        const QString first = t.left(1) + kSep + t.mid(1, 2) + kSep +
                              QString::number(year_for_month(month_of(t.mid(1, 2)), prev, from_month));
        // The first reading that is a date wins: "112" is 1.12., while "315" fails as 3.15. and
        // becomes 31.5.
        if (parses(first)) return first;
        const QString second = t.left(2) + kSep + t.mid(2, 1) + kSep +
                               QString::number(year_for_month(month_of(t.mid(2, 1)), prev, from_month));
        if (parses(second)) return second;
        // Without a separator this cannot be parsed, so the caller reports it with the digits as
        // typed.
        return t;
    }
    case 4:
        return join(t.left(2), t.mid(2, 2), QString::number(year_for_month(month_of(t.mid(2, 2)), prev, from_month)));
    case 5: {
        // Tried in order, so an ambiguous text takes the earliest match: "11224" is 1.12.24, and
        // "31524" gets as far as the last reading, 31.5.24. The two-digit year stays short in the
        // result.
        const QStringList readings = {
            join(t.left(1), t.mid(1, 2), t.mid(3, 2)),
            join(t.left(2), t.mid(2, 2), t.mid(4, 1)),
            join(t.left(2), t.mid(2, 2), QString::number(year_for_month(month_of(t.mid(2, 2)), prev, from_month))),
            join(t.left(2), t.mid(2, 1), t.mid(3, 2)),
        };
        for (const QString& r : readings)
            if (parses(r)) return r;
        return fail(t, show_message);
    }
    case 6:
        return join(t.left(2), t.mid(2, 2), QString::number(expand_two_digit_year(t.mid(4, 2).toInt())));
    case 7:
        return join(t.left(2), t.mid(2, 2), QString::number(expand_two_digit_year(t.mid(5, 2).toInt())));
    default:
        // Eight digits hold a full year; characters past the eighth are dropped.
        return join(t.left(2), t.mid(2, 2), t.mid(4, 4));
    }
}

}  // namespace

int expand_two_digit_year(int year) {
    if (year < 0 || year > 99) return year;
    // In 2025 the window starts at 1976, so 76 gives 1976, while 75 falls below it and moves on to
    // 2075.
    const int low = entry_today().year() - 49;
    int candidate = low - low % 100 + year;
    if (candidate < low) candidate += 100;
    return candidate;
}

std::optional<QDate> parse_entry_date(const QString& text) {
    const QStringList parts = text.split(kSep);
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    // At most four digits a field also keeps toInt within range.
    for (const QString& p : parts)
        if (!all_digits(p) || p.size() > 4) return std::nullopt;
    const QDate today = entry_today();
    int year = today.year();
    if (parts.size() == 3) {
        year = parts[2].toInt();
        if (parts[2].size() <= 2) {
            // The parser's own window: 50 years back, 49 ahead.
            const int low = today.year() - 50;
            // In 2025 this window starts at 1975, one year before that of expand_two_digit_year:
            // 75 is 1975 here and 2075 there.
            int candidate = low - low % 100 + year;
            if (candidate < low) candidate += 100;
            year = candidate;
        }
    }
    const QDate date(year, parts[1].toInt(), parts[0].toInt());
    // isValid turns down impossible days such as 30.2. or month 13.
    if (!date.isValid() || date < QDate(1899, 12, 30) || date > QDate(2998, 12, 31)) return std::nullopt;
    return date;
}

QString complete_date_text(const QString& input, const QString& format_in, bool show_message,
                           bool previous_year_at_change, int from_month) {
    QString t = input;
    t.remove(QLatin1Char(' '));
    t.replace(QLatin1Char(','), kSep);
    while (t.endsWith(kSep)) t.chop(1);
    // Day and month without a year end up as four digits.
    if (t.indexOf(kSep) == 1 && t.size() <= 4) t.prepend(QLatin1Char('0'));
    // "5.3" has become "05.3" and now becomes "05.03"; the next step makes it "0503". As four
    // digits it reaches complete_digits and so the previous-year rule.
    if (t.indexOf(kSep) == 2 && t.size() <= 4) t.insert(3, QLatin1Char('0'));
    if (t.indexOf(kSep) == 2 && t.size() == 5) t.remove(kSep);
    t = t.trimmed();
    if (t.isEmpty()) return {};

    const QString format = format_in.isEmpty() ? kShortDateFormat : format_in;
    // Runs after the steps above, so "5/3" is not turned into four digits and is read as day and
    // month of the current year.
    t.replace(QLatin1Char('/'), kSep);
    if (t.contains(kSep)) {
        const int format_fields = static_cast<int>(format.count(kSep)) + 1;
        QStringList parts = t.split(kSep);
        if (parts.size() == format_fields) {
            // A reference into the list, so the join below picks up the completed year. Two digits
            // split at a fixed 80, not at the moving window: "79" gives 2079 and "80" gives 1980.
            QString& y = parts.last();
            if (y.size() == 1)
                y.prepend(QLatin1Char('0'));
            else if (y.size() == 2)
                y.prepend(y < QStringLiteral("80") ? QStringLiteral("20") : QStringLiteral("19"));
            else if (y.size() == 3)
                y.prepend(QLatin1Char('1'));
            t = parts.join(kSep);
        } else {
            if (!format.contains(QLatin1Char('M'), Qt::CaseInsensitive)) t.prepend(QStringLiteral("01") + kSep);
            if (!format.contains(QLatin1Char('D'), Qt::CaseInsensitive)) t.prepend(QStringLiteral("01") + kSep);
        }
    } else {
        t = complete_digits(t, format, show_message, previous_year_at_change, from_month);
        // complete_digits has already shown its message; going on would fail to parse the mark and
        // show a second one.
        if (t == QLatin1String(kBadDateMark)) return t;
    }
    if (!parses(t)) return fail(t, show_message);
    return t;
}

QString complete_date_text_default(const QString& text, bool previous_year_at_change, int from_month) {
    return complete_date_text(text, {}, true, previous_year_at_change, from_month);
}

}  // namespace zeter
