#pragma once
// Values of typed fields: coercion of what callers assign into the stored form of
// a field's type, the order of stored values, and the date and time texts that
// callers and the SQL engine use.
//
// Stored forms: Boolean bool; SmallInt, Integer int; BigInt qlonglong; Float, Double,
// Numeric double (Numeric rounded to its scale); texts QString; Date QDate; Time
// QTime; Timestamp QDateTime (local time); Blob QByteArray; NULL an invalid QVariant.

#include "core/db/dataset.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <optional>

namespace zeter::memdata {

// What happens to a text longer than its field.
enum class TextFit { Check, Cut };

// The stored value of `def` for `in`; nullopt with a Slovenian error text in `error`
// when the value does not fit the type (a text that is too long included, unless cut).
// An empty text is NULL for number, date and time fields.
std::optional<QVariant> coerce_value(const db::FieldDef& def, const QVariant& in, TextFit fit,
                                     QString* error);

bool is_null_value(const QVariant& v);

// Orders two stored values of a field of `type`: NULL first, texts by compare_text.
int compare_values(const QVariant& a, const QVariant& b, db::FieldType type, bool case_insensitive);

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

}  // namespace zeter::memdata
