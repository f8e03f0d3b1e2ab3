/*
 * Converts variants to the type a field stores and orders two values of a field. Coercion settles
 * Null and blank text first, then hands the value to a converter chosen by the field's type; a
 * converter returns no value when it refuses the input and leaves the reason in the error text.
 * Thus an empty optional means failure, while an optional holding an invalid variant means Null.
 * Fixed-point values stay in their scaled form wherever the field allows it, because a trip
 * through a double could change their digits. Comparison expects values that already suit the
 * field type and keeps the same exactness.
 */
#include "core/memdata/field_values.h"

#include "core/memdata/text_collation.h"
#include "core/text/number_text.h"
#include "core/text/scaled_decimal.h"
#include "core/text/variant_values.h"
#include "core/text/wall_clock.h"

#include <QByteArray>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace zeter::memdata {

using db::FieldDef;
using db::FieldType;

namespace {

const QDate kSerialBase(1899, 12, 30);  // day 0 of day-number dates

QString shown(const QVariant& v) {
    QString s = v.toString();
    // A long value is cut to 57 characters plus the dots, 60 in all, to keep messages short.
    if (s.size() > 60) s = s.left(57) + "...";
    return s;
}

// The caller may pass no error pointer. Always returns false, so it can serve as a return value.
bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

std::optional<QVariant> bad_value(const FieldDef& def, const QVariant& in, QString* error) {
    fail(error, QStringLiteral("Neveljavna vrednost \"%1\" za polje %2").arg(shown(in), def.name));
    return std::nullopt;
}

// True for integers, floating types and scaled decimals. Booleans are not included, so the
// converters that accept them test for them separately.
bool is_number_variant(const QVariant& v) {
    return is_integer_variant(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float ||
           scaled_decimal_of(v);
}

// Turns a day number into a date and time: 2.5 is two days after 30 December 1899, at noon, so 1
// January 1900 12:00. Infinite values, NaN and day numbers beyond 3 million, some 8200 years
// either way, give no value.
std::optional<QDateTime> from_serial(double v) {
    if (!std::isfinite(v) || std::fabs(v) > 3e6) return std::nullopt;
    // Rounding down, also below zero, keeps the fraction from 0 up to 1, so the clock time is
    // never negative.
    const double days = std::floor(v);
    // The fraction is the clock of that day, not time elapsed since its midnight: on a day
    // the clocks change the two differ.
    qint64 ms = std::llround((v - days) * 86400000.0);
    QDate date = kSerialBase.addDays(static_cast<qint64>(days));
    // A fraction just under 1 can round up to a full 86400000 ms, which is no valid time of day;
    // it becomes midnight of the next day.
    if (ms >= 86400000) {
        ms -= 86400000;
        date = date.addDays(1);
    }
    if (!date.isValid()) return std::nullopt;
    return wall_clock(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// The text of |x| rounded to `decimals` from its exact value, halves away from zero.
std::string rounded_text(double x, int decimals) {
    char exact[1200];  // every digit of a double: up to 309 before the point and 1074 after it
    const auto r = std::to_chars(exact, exact + sizeof exact, std::fabs(x), std::chars_format::fixed, 1100);
    std::string text(exact, r.ptr);
    const std::size_t dot = text.find('.');
    // The first dropped digit alone decides, since the text holds the exact value. 0.125 to two
    // decimals sees a 5 and goes up to 0.13; 1.005 is really stored as 1.00499..., sees a 4 and
    // stays 1.00. With 0 decimals the point is cut off as well.
    bool up = text[dot + 1 + static_cast<std::size_t>(decimals)] >= '5';
    text.resize(decimals > 0 ? dot + 1 + static_cast<std::size_t>(decimals) : dot);
    // Adds one to the last kept digit and carries leftwards past nines and the point: 9.996 to two
    // decimals is cut to 9.99 and turns into 0.00 with a carry left over.
    for (std::size_t i = text.size(); up && i-- > 0;) {
        if (text[i] == '.') continue;
        if (text[i] != '9') {
            ++text[i];
            up = false;
        } else {
            text[i] = '0';
        }
    }
    // The carry ran out of digits, so a new leading 1 is needed: 0.00 becomes 10.00.
    if (up) text.insert(0, 1, '1');
    return text;
}

// d as a NUMERIC of `scale` decimals holds it: d itself when a decimal of that many places
// reads to it (a value read from the database: its nearest double), else the nearest
// double of d rounded to the scale.
double at_scale(double d, int scale) {
    // The shortest text that reads back to d shows how many decimals it needs. 12.5 needs one and
    // is returned untouched at scale 2; 1.005 needs three and is rounded.
    char shortest[400];
    const auto r = std::to_chars(shortest, shortest + sizeof shortest, d, std::chars_format::fixed);
    const std::string_view text(shortest, static_cast<std::size_t>(r.ptr - shortest));
    const std::size_t dot = text.find('.');
    // From 2^53 on a double has no fraction, so only shorter whole parts reach the rounding.
    if (r.ec != std::errc() || dot == std::string_view::npos || text.size() - dot - 1 <= static_cast<std::size_t>(scale))
        return d;
    const std::string rounded = rounded_text(d, scale);
    double value = 0;
    std::from_chars(rounded.data(), rounded.data() + rounded.size(), value);
    // Only the size of the number was rounded, so the sign is put back here: -0.125 at scale 2
    // gives -0.13, halves going away from zero on both sides.
    return std::signbit(d) ? -value : value;
}

// Brings the input to 64 bits first, by a path for each kind of input, and checks the field's own
// range only at the end. Fractions are rounded in numbers but refused in text: 2.5 as a double
// gives 3, while the text "2.5" is an error.
std::optional<QVariant> to_integer(const FieldDef& def, const QVariant& in, QString* error) {
    qint64 n = 0;
    if (in.typeId() == QMetaType::Bool) {
        n = in.toBool() ? 1 : 0;
    } else if (is_integer_variant(in)) {
        // An unsigned value above the signed maximum would turn negative in toLongLong and could
        // then pass the range check.
        if (in.typeId() == QMetaType::ULongLong && in.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return bad_value(def, in, error);
        n = in.toLongLong();
    } else if (const ScaledDecimal* x = scaled_decimal_of(in)) {
        const auto whole = units_at_scale(*x, 0);
        if (!whole) return bad_value(def, in, error);
        n = *whole;
    } else if (is_number_variant(in)) {
        const double d = in.toDouble();
        // llround has no defined result outside the 64-bit range, so the limit is set a little
        // below 2^63, about 9.22e18.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return bad_value(def, in, error);
        n = std::llround(d);
    } else if (in.typeId() == QMetaType::QString || in.typeId() == QMetaType::QByteArray) {
        bool ok = false;
        n = in.toString().trimmed().toLongLong(&ok);
        if (!ok) return bad_value(def, in, error);
    } else {
        return bad_value(def, in, error);
    }
    qint64 lo = std::numeric_limits<qint64>::min(), hi = std::numeric_limits<qint64>::max();
    // The range check refuses values instead of wrapping them: 32768 into a SmallInt is an error,
    // not -32768.
    if (def.type == FieldType::SmallInt) lo = -32768, hi = 32767;
    if (def.type == FieldType::Integer) lo = std::numeric_limits<qint32>::min(), hi = std::numeric_limits<qint32>::max();
    if (n < lo || n > hi) {
        fail(error, QStringLiteral("Vrednost %1 je zunaj obsega polja %2").arg(n).arg(def.name));
        return std::nullopt;
    }
    // BigInt values are stored as 64-bit variants, the two smaller types as int, so the variant
    // type follows from the field type.
    if (def.type == FieldType::BigInt) return QVariant(qlonglong(n));
    return QVariant(int(n));
}

// A NUMERIC as stored, into a field of a floating type or a NUMERIC of its scale (one
// without a scale keeps the value's).
std::optional<QVariant> from_scaled(const FieldDef& def, const ScaledDecimal& x, const QVariant& in, QString* error) {
    // Float and Double fields, and a NUMERIC whose scale lies outside 0 to 18, take the value as a
    // double.
    if (def.type != FieldType::Numeric || def.scale < 0 || def.scale > 18) return QVariant(x.to_double());
    const int scale = def.scale > 0 ? def.scale : x.scale;
    const auto units = units_at_scale(x, scale);
    // No units means the value cannot be held at that scale, which is reported as out of range.
    if (!units) {
        fail(error, QStringLiteral("Vrednost %1 je zunaj obsega polja %2").arg(shown(in), def.name));
        return std::nullopt;
    }
    return numeric_variant(*units, scale);
}

// Scaled decimals go straight to from_scaled; other accepted input ends as a finite double. A
// NUMERIC with a scale of 1 to 18 gets that double rounded to its scale.
std::optional<QVariant> to_float(const FieldDef& def, const QVariant& in, QString* error) {
    if (const ScaledDecimal* x = scaled_decimal_of(in)) return from_scaled(def, *x, in, error);
    double d = 0;
    if (in.typeId() == QMetaType::Bool) {
        d = in.toBool() ? 1 : 0;
    } else if (is_number_variant(in)) {
        d = in.toDouble();
    } else if (in.typeId() == QMetaType::QString || in.typeId() == QMetaType::QByteArray) {
        // A NUMERIC's text is read exactly, beyond the digits of a double too.
        if (def.type == FieldType::Numeric && def.scale > 0)
            if (const auto exact = parse_scaled_decimal(in.toString())) return from_scaled(def, *exact, in, error);
        const auto p = parse_number_text(in.toString());
        if (!p) return bad_value(def, in, error);
        d = *p;
    } else {
        return bad_value(def, in, error);
    }
    if (!std::isfinite(d)) return bad_value(def, in, error);
    if (def.type == FieldType::Numeric && def.scale > 0 && def.scale <= 18) d = at_scale(d, def.scale);
    return QVariant(d);
}

// Any number other than 0 is true. Text must be one of the listed words, in either case and with
// blanks around it allowed; other text is an error, not false.
std::optional<QVariant> to_boolean(const FieldDef& def, const QVariant& in, QString* error) {
    if (in.typeId() == QMetaType::Bool) return QVariant(in.toBool());
    if (is_number_variant(in)) return QVariant(in.toDouble() != 0.0);
    if (in.typeId() == QMetaType::QString || in.typeId() == QMetaType::QByteArray) {
        const QString s = in.toString().trimmed().toUpper();
        static const QStringList yes = {"1", "T", "TRUE", "D", "DA", "Y", "YES"};
        static const QStringList no = {"0", "F", "FALSE", "N", "NE", "NO"};
        if (yes.contains(s)) return QVariant(true);
        if (no.contains(s)) return QVariant(false);
    }
    return bad_value(def, in, error);
}

// Writes the value as text in a fixed form that does not depend on the system's locale, then
// applies the field's length.
std::optional<QVariant> to_text(const FieldDef& def, const QVariant& in, TextFit fit, QString* error) {
    QString s;
    if (const ScaledDecimal* x = scaled_decimal_of(in)) {
        s = plain_scaled_text(*x);
    } else {
        switch (in.typeId()) {
        case QMetaType::QString:
            s = in.toString();
            break;
        case QMetaType::QByteArray:
            s = QString::fromUtf8(in.toByteArray());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            s = plain_float_text(in.toDouble());
            break;
        case QMetaType::Bool:
            s = in.toBool() ? QStringLiteral("True") : QStringLiteral("False");
            break;
        case QMetaType::QDate:
            s = in.toDate().toString(QStringLiteral("dd.MM.yyyy"));
            break;
        case QMetaType::QTime:
            s = in.toTime().toString(QStringLiteral("H:mm:ss"));
            break;
        case QMetaType::QDateTime: {
            const QDateTime dt = in.toDateTime();
            // A time of exactly midnight is left out: 5 March 2024 0:00 gives "05.03.2024", and
            // 14:30 on that day gives "05.03.2024 14:30:00".
            s = dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("dd.MM.yyyy"))
                                         : dt.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
            break;
        }
        default:
            if (!in.canConvert<QString>()) return bad_value(def, in, error);
            s = in.toString();
        }
    }
    // Text blobs and fields of size 0 have no limit. The length is counted in QString's UTF-16
    // units, not in bytes of the database character set.
    if (def.type != FieldType::TextBlob && def.size > 0 && s.size() > def.size) {
        if (fit == TextFit::Cut) {
            s.truncate(def.size);
        } else {
            fail(error, QStringLiteral("Besedilo za polje %1 je predolgo: dolžina %2, največ %3")
                            .arg(def.name, QString::number(s.size()), QString::number(def.size)));
            return std::nullopt;
        }
    }
    return QVariant(s);
}

// Gives no value for an invalid date or for a kind of input that is neither date, text nor number;
// the caller words the error, since the field is not known here. A date alone gets no time of its
// own.
std::optional<QDateTime> to_date_time_value(const QVariant& in) {
    switch (in.typeId()) {
    case QMetaType::QDateTime:
        if (in.toDateTime().isValid()) return in.toDateTime();
        return std::nullopt;
    case QMetaType::QDate:
        if (in.toDate().isValid()) return wall_clock(in.toDate());
        return std::nullopt;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return parse_date_time_text(in.toString());
    default:
        if (is_number_variant(in)) return from_serial(in.toDouble());
        return std::nullopt;
    }
}

// Takes the clock part of whatever is given and drops the date. An invalid time or date-time
// leaves the switch and ends in the error at the bottom.
std::optional<QVariant> to_time(const FieldDef& def, const QVariant& in, QString* error) {
    switch (in.typeId()) {
    case QMetaType::QTime:
        if (in.toTime().isValid()) return QVariant(in.toTime());
        break;
    case QMetaType::QDateTime:
        if (in.toDateTime().isValid()) return QVariant(in.toDateTime().time());
        break;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        // Text is tried as a plain time first, then as a date with a time, of which only the time
        // is kept.
        if (const auto t = parse_time_text(in.toString().trimmed())) return QVariant(*t);
        if (const auto dt = parse_date_time_text(in.toString())) return QVariant(dt->time());
        break;
    default:
        if (is_number_variant(in)) {
            const double v = in.toDouble();
            if (std::isfinite(v)) {
                const double frac = v - std::floor(v);
                // The fraction of the day is the time: 1.75 gives 18:00. The remainder turns a
                // fraction that rounds up to 24 hours into 0:00, as QTime has no such hour.
                return QVariant(QTime(0, 0).addMSecs(static_cast<int>(std::llround(frac * 86400000.0) % 86400000)));
            }
        }
    }
    return bad_value(def, in, error);
}

}  // namespace

bool is_null_value(const QVariant& v) {
    return !v.isValid() || v.typeId() == QMetaType::Nullptr;
}

// Runs before storing a value, so that comparison later meets the variant types of the field. The
// fit matters only for text fields.
std::optional<QVariant> coerce_value(const FieldDef& def, const QVariant& in, TextFit fit, QString* error) {
    if (is_null_value(in)) return QVariant();
    const bool text_in = in.typeId() == QMetaType::QString || in.typeId() == QMetaType::QByteArray;
    // Blank text means Null for number, boolean, date and time fields, so clearing an input does
    // not store 0. Text fields, blobs and fields of unknown type keep it as it is.
    if (text_in && !db::is_text_type(def.type) && def.type != FieldType::Blob && def.type != FieldType::Unknown &&
        in.toString().trimmed().isEmpty())
        return QVariant();

    switch (def.type) {
    case FieldType::Unknown:
        return in;
    case FieldType::Boolean:
        return to_boolean(def, in, error);
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt:
        return to_integer(def, in, error);
    case FieldType::Float:
    case FieldType::Double:
    case FieldType::Numeric:
        return to_float(def, in, error);
    case FieldType::Char:
    case FieldType::VarChar:
    case FieldType::TextBlob:
        return to_text(def, in, fit, error);
    case FieldType::Date: {
        if (text_in) {
            // Only the date part of the text is used; a time that was read along with it is
            // dropped.
            const auto p = parse_date_and_time(in.toString());
            if (!p) return bad_value(def, in, error);
            return QVariant(p->date);
        }
        // An invalid QDate fails this test, gets no value from the next call either, and ends as a
        // bad value.
        if (in.typeId() == QMetaType::QDate && in.toDate().isValid()) return in;
        const auto dt = to_date_time_value(in);
        if (!dt) return bad_value(def, in, error);
        return QVariant(dt->date());
    }
    case FieldType::Timestamp: {
        const auto dt = to_date_time_value(in);
        if (!dt) return bad_value(def, in, error);
        return QVariant(*dt);
    }
    case FieldType::Time:
        return to_time(def, in, error);
    case FieldType::Blob:
        if (in.typeId() == QMetaType::QByteArray) return in;
        // Text goes into a blob as UTF-8 bytes; other kinds of input are refused.
        if (in.typeId() == QMetaType::QString) return QVariant(in.toString().toUtf8());
        return bad_value(def, in, error);
    }
    return bad_value(def, in, error);
}

// Returns -1, 0 or 1. The field type, not the variants' own types, picks the comparison, and
// case_insensitive matters only where text is compared.
int compare_values(const QVariant& a, const QVariant& b, FieldType type, bool case_insensitive) {
    const bool na = is_null_value(a), nb = is_null_value(b);
    // Two Nulls are equal, and a Null comes before every value.
    if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
    // Needs only the less-than operator, so it works for numbers, dates, times and byte arrays
    // alike.
    auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (type) {
    case FieldType::Boolean:
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt:
        // Compared as integers, because doubles would make large neighbours such as
        // 9007199254740992 and 9007199254740993 equal.
        return sign(a.toLongLong(), b.toLongLong());
    case FieldType::Float:
    case FieldType::Double:
    case FieldType::Numeric:
        // The exact comparison needs both sides scaled; a scaled value against a plain double is
        // compared as two doubles.
        if (const ScaledDecimal *x = scaled_decimal_of(a), *y = scaled_decimal_of(b); x && y)
            return compare_scaled(*x, *y);
        return sign(a.toDouble(), b.toDouble());
    case FieldType::Char:
    case FieldType::VarChar:
    case FieldType::TextBlob:
        return compare_text(a.toString(), b.toString(), case_insensitive);
    case FieldType::Date:
        return sign(a.toDate(), b.toDate());
    case FieldType::Time:
        return sign(a.toTime(), b.toTime());
    case FieldType::Timestamp:
        return sign(a.toDateTime(), b.toDateTime());
    case FieldType::Blob:
        return sign(a.toByteArray(), b.toByteArray());
    case FieldType::Unknown:
        break;
    }
    // For a field of unknown type, one text side is enough to compare both as text.
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return compare_text(a.toString(), b.toString(), case_insensitive);
    const QPartialOrdering o = QVariant::compare(a, b);
    if (o == QPartialOrdering::Less) return -1;
    if (o == QPartialOrdering::Greater) return 1;
    if (o == QPartialOrdering::Equivalent) return 0;
    // Reached when QVariant finds no order between the two, as with types it cannot compare; their
    // texts then decide.
    return sign(a.toString(), b.toString());
}

}  // namespace zeter::memdata
