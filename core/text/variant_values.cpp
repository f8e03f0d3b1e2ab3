/*
 * Reads a QVariant as text, integer, double or day count. Each reader deals with null first, then
 * picks a conversion by type id and leaves the remaining types to QVariant's own conversion. Texts
 * read as doubles or dates pass through the parsers of typed text, and a date asked for as a
 * double is answered by the date reader.
 */
#include "core/text/variant_values.h"

#include "core/text/number_text.h"
#include "core/text/scaled_decimal.h"
#include "core/text/value_parsers.h"

#include <QDate>
#include <QDateTime>

#include <climits>
#include <cmath>

namespace zeter {

// A variant that holds a null QString still has a type, so it is not null here.
bool is_null_variant(const QVariant& v) { return !v.isValid() || v.typeId() == QMetaType::Nullptr; }

// Bool is not among them, though variant_int64 reads it as 0 or 1.
bool is_integer_variant(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return true;
    default: return false;
    }
}

QString locale_number_text(double x) {
    if (!std::isfinite(x)) return QStringLiteral("0");
    // Fifteen digits hide binary noise: 0.1 + 0.2 gives 0,3. From 1e15 on the text takes an
    // exponent.
    QString s = QString::number(x, 'g', 15);
    s.replace(u'.', u',');
    return s;
}

QString variant_text(const QVariant& v) {
    if (is_null_variant(v)) return {};
    // Asked before the switch, which has no case for this type.
    if (const ScaledDecimal* x = scaled_decimal_of(v)) return plain_scaled_text(*x);
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return locale_number_text(v.toDouble());
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // Midnight is written as the date alone.
        if (dt.time() == QTime(0, 0)) return dt.toString(QStringLiteral("dd.MM.yyyy"));
        return dt.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
    }
    default: return v.toString();
    }
}

std::optional<qint64> variant_int64(const QVariant& v) {
    if (is_null_variant(v)) return std::nullopt;
    if (const ScaledDecimal* x = scaled_decimal_of(v)) return units_at_scale(*x, 0);
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar: return v.toLongLong();
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        // Beyond LLONG_MAX the cast would wrap: the largest unsigned value would become -1.
        if (u > static_cast<qulonglong>(LLONG_MAX)) return std::nullopt;
        return static_cast<qint64>(u);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // The bound lies just under 2^63 (about 9.223e18), so the cast below cannot overflow.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18) return std::nullopt;
        // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
        return static_cast<qint64>(std::nearbyint(d));
    }
    default: break;
    }
    // Texts must spell a whole number: " 12 " gives 12, while "1.234" and "12,5" give nullopt.
    const QString t = v.toString().trimmed();
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (ok) return n;
    return std::nullopt;
}

std::optional<double> variant_double(const QVariant& v) {
    if (is_null_variant(v)) return std::nullopt;
    if (const ScaledDecimal* x = scaled_decimal_of(v)) return x->to_double();
    switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // QVariant's own conversion knows no decimal comma, so texts take this way.
        const std::optional<double> d = parse_number_text(v.toString().trimmed());
        if (d && std::isfinite(*d)) return d;
        return std::nullopt;
    }
    case QMetaType::QDate:
    case QMetaType::QDateTime: return variant_date(v);
    default: break;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<DateValue> variant_date(const QVariant& v) {
    if (is_null_variant(v)) return std::nullopt;
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().isValid() ? std::optional<DateValue>(encode_date(v.toDate())) : std::nullopt;
    case QMetaType::QDateTime:
        return v.toDateTime().isValid() ? std::optional<DateValue>(encode_date_time(v.toDateTime())) : std::nullopt;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString t = v.toString().trimmed();
        // Must come first: the next step takes 0 from parse_date_text as "no date", so a typed day
        // 0 would be lost.
        if (t == QLatin1String("0")) return 0.0;
        if (const DateValue d = parse_date_text(t); d != 0) return d;
        if (const auto dt = parse_date_time_text(t); dt && dt->isValid()) return encode_date_time(*dt);
        return std::nullopt;
    }
    default: break;
    }
    // Plain numbers are taken as day counts unchanged.
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

}  // namespace zeter
