#pragma once
// Values of typed fields: coercion of what callers assign into the stored form of
// a field's type and the order of stored values. The date, time and number texts they
// read are those of core/text/value_parsers.h.
//
// Stored forms: Boolean bool; SmallInt, Integer int; BigInt qlonglong; Float, Double,
// Numeric double (Numeric at its scale: the nearest double of a decimal of that many
// places, a value that already is one kept as it is; one of more digits than a double
// keeps, given as stored or as text, a ScaledDecimal of core/text/scaled_decimal.h); texts QString; Date QDate; Time
// QTime; Timestamp QDateTime (local time); Blob QByteArray; NULL an invalid QVariant.

#include "core/db/dataset.h"
#include "core/text/value_parsers.h"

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

}  // namespace zeter::memdata
