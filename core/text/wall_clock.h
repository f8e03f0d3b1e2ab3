#pragma once
// A date and a clock as stored (a DATE, a TIMESTAMP without a zone) held in a QDateTime:
// the local time of that date and clock, or where the local day has no such clock (the
// hour that spring skips, a midnight some zones skip) the same date and clock in UTC, so
// that the value is valid and its date() and time() are those given. Readers take
// date() and time() of such a value, never its instant.

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace zeter {

QDateTime wall_clock(const QDate& date, const QTime& time);
// A date at 00:00.
QDateTime wall_clock(const QDate& date);

// With TZ unset, glibc looks at /etc/localtime again for every conversion from local time
// (each date the data layer decodes); named in TZ (":/etc/localtime", which Qt reads as the
// system's zone) the zone is read once. A TZ that is set is left as it is. Called at the
// start of a program, before any thread.
void read_local_zone_once();

}  // namespace zeter
