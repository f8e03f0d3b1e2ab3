#pragma once
// Date-times as the suite stores them in binary settings: a double counting days since
// 30.12.1899, the fraction being the time of day. Before that day the whole part counts
// backwards while the fraction still counts the time forwards (-1.25 is 29.12.1899 6:00).

#include <QDateTime>

namespace zeter {

// The value's own date and clock (a wall clock as wall_clock makes it); a value of another
// zone or offset as local time; an invalid date-time gives 0 (30.12.1899 0:00).
double date_time_to_double(const QDateTime& value);
// Rounded to the millisecond; a value outside the years 1..9999 or not finite gives an
// invalid date-time.
QDateTime date_time_from_double(double value);

}  // namespace zeter
