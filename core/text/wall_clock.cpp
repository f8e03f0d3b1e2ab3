/*
 * Makes local date-times that keep the date and clock given, and pins the local zone for the
 * process.
 */
#include "core/text/wall_clock.h"

#include <QtGlobal>

#include <ctime>

namespace zeter {

QDateTime wall_clock(const QDate& date, const QTime& time) {
    const QDateTime local(date, time);
    // A skipped clock may come back shifted yet valid, hence the comparison.
    if (!date.isValid() || (local.isValid() && local.date() == date && local.time() == time)) return local;
    return QDateTime(date, time, Qt::UTC);
}

QDateTime wall_clock(const QDate& date) { return wall_clock(date, QTime(0, 0)); }

void read_local_zone_once() {
    if (qEnvironmentVariableIsSet("TZ")) return;
    qputenv("TZ", ":/etc/localtime");
    tzset();
}

}  // namespace zeter
