/*
 * Formats dates and times as text through a shared formatter, with empty text for an invalid
 * value, and steps a date by the smallest unit its mask names.
 */
#include "forms/controls/date_masks.h"

#include "core/text/date_text.h"

namespace zeter {

QString format_date_mask(const QString& mask, const QDate& date) {
    if (!date.isValid()) return {};
    return format_date_time(mask, encode_date(date)).trimmed();
}

QString format_time_mask(const QString& mask, const QTime& time) {
    if (!time.isValid()) return {};
    // A day after the zero day, so that midnight is no "empty" value.
    return format_date_time(mask, encode_date_time(QDate(1900, 1, 1), time));
}

QDate step_date_by_mask(const QString& mask, const QDate& date, int step) {
    if (mask.contains(QLatin1Char('d'))) return date.addDays(step);
    if (mask.contains(QLatin1Char('m'))) {
        // Going through the 1st avoids days a shorter month lacks: 31 January 2026 with step 1
        // gives 1 February 2026.
        const QDate first(date.year(), date.month(), 1);
        return first.addMonths(step);
    }
    return QDate(date.year() + step, 1, 1);
}

}  // namespace zeter
