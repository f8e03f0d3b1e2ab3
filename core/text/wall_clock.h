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

}  // namespace zeter
