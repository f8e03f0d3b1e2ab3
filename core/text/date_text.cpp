/*
 * Turns dates into day-count numbers and texts, and back. split is the base of all decoding: it
 * parts a value into whole days and milliseconds, which the decoders and append_format use. The
 * format functions hand append_format a pattern, and it walks that pattern letter by letter. Since
 * 0 stands for "no date", they answer it with blanks or placeholders before any pattern is read,
 * and failed encoding or parsing returns it.
 */
#include "core/text/date_text.h"

#include "core/ui/messages.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <cmath>

namespace zeter {

namespace {

const QDate& day_zero() {
    static const QDate d(1899, 12, 30);
    return d;
}

struct Parts {
    qint64 days = 0;
    qint64 ms = 0;  // of the day, counted forwards
};

// The fraction is taken without its sign, so -1.25 gives day -1 and 6:00 in the morning, that is
// 29.12.1899 06:00. Infinities and NaN give day 0 at midnight.
Parts split(DateValue x) {
    if (!std::isfinite(x)) return {};
    double whole = std::trunc(x);
    qint64 ms = std::llround(std::fabs(x - whole) * kMsPerDay);
    // Rounding can reach a full day, which QTime cannot hold: 1.999999999999 rounds to 86400000 ms
    // and becomes day 2 at midnight.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        whole += x < 0 ? -1 : 1;
    }
    return {static_cast<qint64>(whole), ms};
}

struct FormatSettings {
    QString date_separator;
    QString time_separator;
    QString short_date_format;
    QString long_time_format;
    bool names = true;  // day and month names of the program's language
};

const FormatSettings& program_settings() {
    static const FormatSettings s{QStringLiteral("."), QStringLiteral(":"), QStringLiteral("dd.MM.yyyy"),
                                  QStringLiteral("hh:mm:ss"), true};
    return s;
}

QString two(int n) { return QString::number(n).rightJustified(2, u'0'); }

// Appends x to out as the pattern asks. depth is 1 in the calls that "c" makes for its own date
// and time patterns.
void append_format(QString& out, const QString& format, DateValue x, const FormatSettings& s, int depth = 0) {
    const Parts p = split(x);
    const QDate date = day_zero().addDays(p.days);
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(p.ms));
    static const QLocale language(QLocale::Slovenian, QLocale::Slovenia);
    QChar last;
    int i = 0;
    const int n = format.size();
    // Consumes the run of one letter from i on, in either case, and returns its length, which
    // picks the short or long form.
    auto run = [&](QChar upper) {
        int k = i;
        while (k < n && format.at(k).toUpper() == upper) ++k;
        const int count = k - i;
        i = k;
        return count;
    };
    while (i < n) {
        const QChar c = format.at(i);
        QChar token = c.toUpper();
        if (c == u'"' || c == u'\'') {
            const int end = format.indexOf(c, i + 1);
            // A quote that is never closed takes the rest of the pattern as plain text.
            const int stop = end < 0 ? n : end;
            out += format.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        if (token >= u'A' && token <= u'Z') {
            // Only letters update "last", so the colon in "HH:mm" does not part the minutes from
            // the hour. In "DD.MM.YYYY HH:mm" the first pair follows D and is the month, the
            // second follows H and is the minutes. "last" then becomes N, so a later M is a month
            // again.
            if (token == u'M' && last == u'H') token = u'N';
            last = token;
        }
        switch (token.unicode()) {
        case 'D': {
            const int count = run(c.toUpper());
            if (count == 1) out += QString::number(date.day());
            else if (count == 2) out += two(date.day());
            else if (count == 3) out += s.names ? language.dayName(date.dayOfWeek(), QLocale::ShortFormat) : QString();
            else out += s.names ? language.dayName(date.dayOfWeek(), QLocale::LongFormat) : QString();
            break;
        }
        case 'M': {
            const int count = run(u'M');
            if (count == 1) out += QString::number(date.month());
            else if (count == 2) out += two(date.month());
            else if (count == 3) out += s.names ? language.monthName(date.month(), QLocale::ShortFormat) : QString();
            else out += s.names ? language.monthName(date.month(), QLocale::LongFormat) : QString();
            break;
        }
        case 'N': {
            // The token may be N while the pattern holds M. Running over N would then consume
            // nothing, and the same letters would be read again as a month.
            const int count = c.toUpper() == u'M' ? run(u'M') : run(u'N');
            out += count == 1 ? QString::number(time.minute()) : two(time.minute());
            break;
        }
        case 'Y': {
            const int count = run(u'Y');
            // One or two letters give the last two digits (2024 as 24), more give at least four.
            out += count <= 2 ? two(date.year() % 100) : QString::number(date.year()).rightJustified(4, u'0');
            break;
        }
        case 'H': {
            const int count = run(u'H');
            out += count == 1 ? QString::number(time.hour()) : two(time.hour());
            break;
        }
        case 'S': {
            const int count = run(u'S');
            out += count == 1 ? QString::number(time.second()) : two(time.second());
            break;
        }
        case 'Z': {
            const int count = run(u'Z');
            // 7 ms is "7" for one or two letters and "007" from three on.
            out += count < 3 ? QString::number(time.msec()) : QString::number(time.msec()).rightJustified(3, u'0');
            break;
        }
        case 'C': {
            ++i;
            // A "c" inside the date or time pattern itself is skipped, which ends the recursion
            // after one level.
            if (depth == 0) {
                append_format(out, s.short_date_format, x, s, 1);
                if (p.ms != 0) {
                    out += u' ';
                    append_format(out, s.long_time_format, x, s, 1);
                }
            }
            break;
        }
        case '/':
            out += s.date_separator;
            ++i;
            break;
        case ':':
            out += s.time_separator;
            ++i;
            break;
        default:
            out += c;
            ++i;
            break;
        }
    }
}

}  // namespace

DateValue encode_date(const QDate& date) {
    if (!date.isValid()) return 0;
    return static_cast<DateValue>(day_zero().daysTo(date));
}

DateValue encode_date_time(const QDate& date, const QTime& time) {
    if (!date.isValid()) return 0;
    const double days = static_cast<double>(day_zero().daysTo(date));
    const double frac = time.isValid() ? time.msecsSinceStartOfDay() / static_cast<double>(kMsPerDay) : 0.0;
    // From day 0 on the time is added, before it subtracted, to match split: 29.12.1899 06:00 is
    // day -1 and is stored as -1.25. An invalid time counts as midnight.
    return days >= 0 ? days + frac : days - frac;
}

DateValue encode_date_time(const QDateTime& value) {
    if (!value.isValid()) return 0;
    return encode_date_time(value.date(), value.time());
}

QDate decode_date(DateValue x) { return day_zero().addDays(split(x).days); }

QTime decode_time(DateValue x) { return QTime::fromMSecsSinceStartOfDay(static_cast<int>(split(x).ms)); }

bool is_valid_date_value(DateValue x) {
    // The bound is tested before decode_date because converting a double too large for qint64 is
    // undefined. It is wide enough for the year 9999, which ends at day 2958465.
    if (!std::isfinite(x) || std::fabs(x) > 3.0e6) return false;
    const QDate d = decode_date(x);
    return d.isValid() && d.year() >= 1 && d.year() <= 9999;
}

QString format_date_time(const QString& format, DateValue x) {
    if (x == 0) return QString(format.size(), u' ');
    QString out;
    append_format(out, format, x, program_settings());
    return out;
}

QString format_date_time_seconds(DateValue x) { return format_date_time(QStringLiteral("DD.MM.YYYY HH:mm:ss"), x); }

QString format_date_hour_minute(DateValue x) { return format_date_time(QStringLiteral("DD.MM.YYYY HH:mm"), x); }

QString format_date_time_month_first(DateValue x) {
    return format_date_time(QStringLiteral("MM.DD.YYYY HH:mm:ss"), x);
}

QString format_time(bool with_seconds, DateValue x) {
    // The placeholder has the same layout as the pattern, so one cut at 8 or 5 characters serves
    // both. The cut drops the rest without rounding: 23:59:59:999 shows as 23:59:59.
    const QString full = x == 0 ? QStringLiteral("__:__:__:___") : format_date_time(QStringLiteral("HH:mm:ss:zzz"), x);
    return full.left(with_seconds ? 8 : 5);
}

QString format_date_custom(const QString& format_in, DateValue x) {
    if (x == 0) return QString(8, u' ');
    const QString format = format_in.toUpper();
    FormatSettings s;
    // Without names, "ddd" and "mmm" or longer runs write nothing.
    s.names = false;
    bool time_mode = false;
    bool have_date = false, have_time = false;
    // The first character other than A to Z becomes the date separator; the first one met after an
    // H, with no D in between, becomes the time separator. "DD/MM/YYYY HH:MM" gives "/" and ":".
    for (QChar c : format) {
        if (c == u'H') time_mode = true;
        if (c == u'D') time_mode = false;
        if (c >= u'A' && c <= u'Z') continue;
        if (time_mode && !have_time) {
            s.time_separator = c;
            have_time = true;
        } else if (!have_date) {
            s.date_separator = c;
            have_date = true;
        }
    }
    s.short_date_format = format;
    QString out;
    // The pattern runs as the date part of "c". long_time_format stays empty, so a time of day
    // adds only the blank that "c" puts before it.
    append_format(out, QStringLiteral("c"), x, s);
    return out;
}

QString format_month_year(int month, int year, bool zero_pad, const QString& separator) {
    if (month == 0) return QString(7, u' ');
    // A blank separator is replaced, but blanks around a visible one are kept.
    const QString sep = separator.trimmed().isEmpty() ? QStringLiteral(".") : separator;
    const QString m = QString::number(month).rightJustified(2, zero_pad ? u'0' : u' ');
    return m + sep + QString::number(year);
}

MonthYear parse_month_year(const QString& text_in, const QString& separator, int current_year) {
    MonthYear r;
    const QString text = text_in.trimmed();
    if (text.isEmpty()) return r;
    const QString sep = separator.isEmpty() ? QStringLiteral(".") : separator;
    auto number = [](const QString& s) {
        bool ok = false;
        const int v = s.trimmed().toInt(&ok);
        return ok ? v : 0;
    };
    const int at = text.indexOf(sep);
    if (at < 0) {
        const int v = number(text);
        // A lone number from 1 to 12 is a month; any other is a year, so "13" gives month 0 and
        // year 13.
        if (v >= 1 && v <= 12) {
            r.month = v;
            r.year = current_year > 0 ? current_year : QDate::currentDate().year();
        } else {
            r.year = v;
        }
        return r;
    }
    r.month = number(text.left(at));
    r.year = number(text.mid(at + sep.size()));
    return r;
}

int days_in_month(int month, int year) {
    if (month < 1 || month > 12) return 0;
    // QDate has no year 0, so 2000 stands in for it; as a leap year it gives February 29 days.
    return QDate(year == 0 ? 2000 : year, month, 1).daysInMonth();
}

DateValue parse_date_text(const QString& text_in) {
    QString t = text_in.trimmed();
    if (t.size() == 8 || t.size() == 9) {
        // The day is padded first, because the month test counts on a two-digit day. "1.2.2024"
        // becomes "01.2.2024", whose dot at index 4 then shows a one-digit month, giving
        // "01.02.2024".
        if (t.at(1) == u'.') t.prepend(u'0');
        if (t.size() >= 5 && t.at(4) == u'.') t.insert(3, u'0');
    }
    if (t.size() != 10 || t.at(2) != u'.' || t.at(5) != u'.') return 0;
    auto number = [](const QString& s, bool* ok) {
        const QString p = s.trimmed();
        // toInt alone would accept a sign, so "+1" is refused here. Blanks around a part are
        // allowed: "01. 2.2024" reads as 1 February.
        for (QChar c : p)
            if (c < u'0' || c > u'9') {
                *ok = false;
                return 0;
            }
        return p.toInt(ok);
    };
    bool ok_d = false, ok_m = false, ok_y = false;
    const int day = number(t.mid(0, 2), &ok_d);
    const int month = number(t.mid(3, 2), &ok_m);
    const int year = number(t.mid(6, 4), &ok_y);
    if (!ok_d || !ok_m || !ok_y) return 0;
    if (month < 1 || month > 12 || year < 1000 || year > 9999) return 0;
    // The month is known to be valid by now, so days_in_month gives a real length: 29.02.2023
    // fails against 28.
    if (day < 1 || day > days_in_month(month, year)) return 0;
    return encode_date(QDate(year, month, day));
}

int date_time_part(int code, DateValue x) {
    if (code > 6) {
        show_error(QStringLiteral("Napačen parameter"));
        return 0;
    }
    if (code < 0) return 0;
    if (code <= 2) {
        const QDate d = decode_date(x);
        return code == 0 ? d.day() : code == 1 ? d.month() : d.year();
    }
    const QTime t = decode_time(x);
    int v = code == 3 ? t.hour() : code == 4 ? t.minute() : code == 5 ? t.second() : t.msec();
    // For -1.25 the hour is -6; the day, month and year above keep their sign.
    return x < 0 ? -v : v;
}

}  // namespace zeter
