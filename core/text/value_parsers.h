#pragma once
// The general parsers of typed texts (dates, times and numbers as people type them) and
// the ISO texts that sort and compare in time order; datasets, the SQL engine and the
// value helpers of text all read through these.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

namespace zeter {

// Dates typed by people in `date_format` ("dd.MM.yyyy": 5.3.2024 and 05.03.2024 alike)
// or in ISO form (2024-03-05), optionally followed by a time (13:04, 13:04:05, 13:04:05.250).
struct DateAndTime {
    QDate date;
    QTime time;      // 0:00 when none was given
    bool has_time = false;
};
std::optional<DateAndTime> parse_date_and_time(const QString& text,
                                               const QString& date_format = QStringLiteral("dd.MM.yyyy"));
std::optional<QDateTime> parse_date_time_text(const QString& text,
                                              const QString& date_format = QStringLiteral("dd.MM.yyyy"));
// H:mm, H:mm:ss, H:mm:ss.zzz
std::optional<QTime> parse_time_text(const QString& text);
// 1234,5 / 1234.5 / 1.234,5 (a dot before a comma is a thousands separator)
std::optional<double> parse_number_text(const QString& text);

// ISO texts that sort and compare in time order: 2024-03-05, 13:04:05.250,
// 2024-03-05 13:04:05.250.
QString iso_date(const QDate& d);
QString iso_time(const QTime& t);
QString iso_date_time(const QDateTime& dt);

}  // namespace zeter
