#pragma once
// Heading texts of a report's limits: a range of codes or of dates.

#include <QString>

namespace zeter {

// "Konto od 100 do 1200", "Konto: 1200", "Konto od začetka do 1200"; "#" is an open end.
QString range_caption(const QString& label, const QString& from, const QString& to);
// Dates of 0 or below are open ends; others read DD.MM.YYYY.
QString date_range_caption(const QString& label, double from, double to);

}  // namespace zeter
