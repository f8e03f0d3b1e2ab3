#include "core/settings/date_time_double.h"

#include "core/text/date_text.h"
#include "core/text/wall_clock.h"

#include <cmath>

namespace zeter {

namespace {
const QDate kEpoch(1899, 12, 30);
}  // namespace

double date_time_to_double(const QDateTime& value) {
    if (!value.isValid())
        return 0.0;
    // A wall clock (local time, or the same date and clock labelled UTC where the zone skips
    // it) counts as it reads; a value of another zone or offset is an instant, seen locally.
    const bool wall = value.timeSpec() == Qt::LocalTime || value.timeSpec() == Qt::UTC;
    const QDateTime local = wall ? value : value.toLocalTime();
    const qint64 days = kEpoch.daysTo(local.date());
    const double fraction = static_cast<double>(local.time().msecsSinceStartOfDay()) / kMsPerDay;
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

QDateTime date_time_from_double(double value) {
    // 1.1.0001 is 693593 days before the epoch, 31.12.9999 2958465 days after it.
    if (!std::isfinite(value) || value <= -693594.0 || value >= 2958466.0)
        return {};
    qint64 days = static_cast<qint64>(std::trunc(value));
    qint64 ms = std::llround(std::fabs(value - static_cast<double>(days)) * kMsPerDay);
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        days += 1;
    }
    const QDate date = kEpoch.addDays(days);
    if (!date.isValid())
        return {};
    return wall_clock(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

}  // namespace zeter
