#pragma once
// Dates and times written through the platform's date masks ("dd.MM.yyyy", "HH:NN").

#include <QDate>
#include <QString>
#include <QTime>

namespace zeter {

// The program's date mask.
inline const QString kDateMask = QStringLiteral("dd.MM.yyyy");

QString format_date_mask(const QString& mask, const QDate& date);
QString format_time_mask(const QString& mask, const QTime& time);
// The date one step on: by day when the mask has a lowercase "d", else by month (to
// the 1st) when it has a lowercase "m", else by year (to 1 January).
QDate step_date_by_mask(const QString& mask, const QDate& date, int step);

}  // namespace zeter
