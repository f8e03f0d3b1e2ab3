#pragma once
// A NUMERIC as the database holds it: a 64-bit count of units of 10^-scale. A value of
// more digits than a double keeps (from 10^15 units on) is carried in this form, so that
// a copy from one NUMERIC to another writes the stored integer back; smaller ones are
// doubles, which hold them. QVariant converts it to double (the nearest one) and QString
// ("-12.3400", decimal point, every decimal of the scale).

#include <QDataStream>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

namespace zeter {

struct ScaledDecimal {
    qint64 units = 0;
    int scale = 0;  // 0..18

    double to_double() const;  // the nearest double
    QString text() const;      // decimal point, every decimal of the scale
    bool operator==(const ScaledDecimal&) const = default;
};

// From 10^15 units on a double loses digits of a NUMERIC.
inline constexpr qint64 kDoubleExactUnits = 1'000'000'000'000'000;

// The value of `units` at `scale` as it is held: a double below kDoubleExactUnits units,
// else a ScaledDecimal.
QVariant numeric_variant(qint64 units, int scale);
// The ScaledDecimal a variant holds; nullptr for every other kind.
const ScaledDecimal* scaled_decimal_of(const QVariant& v);
// The value in units of 10^-scale: exact when it widens, halves away from zero when it
// narrows; none when it does not fit 64 bits or scale is outside 0..18.
std::optional<qint64> units_at_scale(const ScaledDecimal& x, int scale);
// A number text of the program's forms without an exponent (1234,5 / 1234.5 / 1.234,5),
// read exactly at the scale of its decimals; none for any other text or one beyond 64 bits
// or 18 decimals.
std::optional<ScaledDecimal> parse_scaled_decimal(const QString& text);
// The sign of a - b, exactly.
int compare_scaled(const ScaledDecimal& a, const ScaledDecimal& b);

QDataStream& operator<<(QDataStream& out, const ScaledDecimal& x);
QDataStream& operator>>(QDataStream& in, ScaledDecimal& x);

}  // namespace zeter

Q_DECLARE_METATYPE(zeter::ScaledDecimal)
