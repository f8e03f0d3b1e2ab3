#pragma once
// Dates and times as texts and back. A date is a day count from 30.12.1899 with the time
// of day as the fraction (the suite's stored form); 0 means "no date". Before that day
// the whole part counts backwards while the fraction still counts the time forwards.
// Pure functions; unreadable texts give 0.

#include <QString>

class QDate;
class QDateTime;
class QTime;

namespace zeter {

using DateValue = double;
inline constexpr qint64 kMsPerDay = 86'400'000;

DateValue encode_date(const QDate& date);
DateValue encode_date_time(const QDate& date, const QTime& time);
DateValue encode_date_time(const QDateTime& value);  // local wall-clock time
// The day and the time of day, rounded to the millisecond.
QDate decode_date(DateValue x);
QTime decode_time(DateValue x);
// True for a value whose whole part is a day of the years 1 to 9999.
bool is_valid_date_value(DateValue x);

// The platform's date formatting: d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss z
// zzz, "m" right after an hour meaning minutes, "/" the date and ":" the time separator,
// text in quotes as it stands; letters in any case. With the program's formats ("."
// and ":"). x = 0 gives as many blanks as the format has characters.
QString format_date_time(const QString& format, DateValue x);
QString format_date_time_seconds(DateValue x);     // DD.MM.YYYY HH:mm:ss
QString format_date_hour_minute(DateValue x);      // DD.MM.YYYY HH:mm
QString format_date_time_month_first(DateValue x); // MM.DD.YYYY HH:mm:ss
// HH:mm:ss (with seconds) or HH:mm; x = 0 gives __:__:__ / __:__.
QString format_time(bool with_seconds, DateValue x);
// The format upper-cased, its separators picked from the format itself; a time of day
// other than midnight appends one blank. x = 0 gives 8 blanks.
QString format_date_custom(const QString& format, DateValue x);

// Month as two characters (zero- or blank-padded), the separator ("." when empty or
// blank), the year; month 0 gives seven blanks.
QString format_month_year(int month, int year, bool zero_pad, const QString& separator);

struct MonthYear {
    int month = 0;
    int year = 0;
};
// "3.2024" -> 3, 2024; "3" -> 3 and the current year (current_year, 0 = today's);
// "2024" -> 0, 2024; parts that are not numbers read as 0.
MonthYear parse_month_year(const QString& text, const QString& separator, int current_year = 0);

// DD.MM.YYYY, with one-digit day and month accepted (1.2.2024); anything else, or a day
// that the month lacks, gives 0.
DateValue parse_date_text(const QString& text);

int days_in_month(int month, int year);  // 0 for a month outside 1-12

// 0 day, 1 month, 2 year, 3 hour, 4 minute, 5 second, 6 millisecond; the time parts
// negated for x < 0. A code above 6 shows "Napačen parameter" and gives 0; below 0 gives 0.
int date_time_part(int code, DateValue x);

}  // namespace zeter
