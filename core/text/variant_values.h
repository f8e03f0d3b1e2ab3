#pragma once
// Values of loosely typed arguments (the caller's QVariant) read as the SQL builders
// need them. Null is an invalid QVariant (or one holding nullptr). The readers give
// nullopt for a value that is not of the kind asked for, so that no unreadable value
// becomes a number or a date by accident.

#include "core/text/date_text.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace zeter {

bool is_null_variant(const QVariant& v);
// A value of any of Qt's integer types (char kinds included).
bool is_integer_variant(const QVariant& v);

// Text with the program's formats: decimal comma, dd.MM.yyyy, dd.MM.yyyy H:mm:ss.
QString variant_text(const QVariant& v);
// Integers as they are; floats rounded (halves to even); texts that spell an integer.
std::optional<qint64> variant_int64(const QVariant& v);
// Numbers as they are; texts in the program's format (1.234,5) or with a decimal point.
std::optional<double> variant_double(const QVariant& v);
// Dates and date-times; numbers as day counts; texts DD.MM.YYYY (with a time) or
// YYYY-MM-DD. A text that is no date gives nullopt, never day 0.
std::optional<DateValue> variant_date(const QVariant& v);

// The program's number text of x: shortest form, decimal comma (1,5).
QString locale_number_text(double x);

}  // namespace zeter
