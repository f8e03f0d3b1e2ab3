/*
 * Carries decimals as a 64-bit integer with a scale, so that large values keep the digits a double
 * would lose. numeric_variant chooses between a double and this exact form, scaled_decimal_of
 * finds the exact form in a variant, and parse_scaled_decimal reads it from text. Rescaling and
 * comparing use 128-bit integers, while the conversions to double and to text both start from
 * decimal_chars. Qt must know the converters before a variant can convert itself, so they are
 * registered at program start.
 */
#include "core/text/scaled_decimal.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <mutex>
#include <string>

namespace zeter {

namespace {

__extension__ typedef __int128 Wide;  // holds 10^18 times any 64-bit count

Wide power_of_ten(int n) {
    Wide p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

// "123.4500" of units and scale, with a minus for a negative value.
std::string decimal_chars(qint64 units, int scale) {
    char digits[24];
    // Negated as unsigned, because the magnitude of the lowest qint64 does not fit a qint64.
    const unsigned long long magnitude =
        units < 0 ? 0ULL - static_cast<unsigned long long>(units) : static_cast<unsigned long long>(units);
    std::string s(digits, std::to_chars(digits, digits + sizeof digits, magnitude).ptr);
    if (scale > 0) {
        // Leaves at least one digit before the point: 5 at scale 3 becomes 0005, then 0.005.
        if (static_cast<int>(s.size()) <= scale) s.insert(0, static_cast<std::size_t>(scale) + 1 - s.size(), '0');
        s.insert(s.size() - static_cast<std::size_t>(scale), 1, '.');
    }
    return units < 0 ? '-' + s : s;
}

void register_conversions() {
    static std::once_flag once;
    // Reached from kRegistered and from numeric_variant; Qt refuses a second converter for the
    // same pair of types.
    std::call_once(once, [] {
        qRegisterMetaType<ScaledDecimal>();
        QMetaType::registerConverter<ScaledDecimal, double>(&ScaledDecimal::to_double);
        QMetaType::registerConverter<ScaledDecimal, QString>(&ScaledDecimal::text);
    });
}

// At start, so that a saved memory table holding one reads in a program that made none.
[[maybe_unused]] const bool kRegistered = (register_conversions(), true);

}  // namespace

double ScaledDecimal::to_double() const {
    // Goes through the digits because dividing units by a power of ten could round twice, once
    // when units becomes a double and again in the division.
    const std::string s = decimal_chars(units, scale);
    double d = 0;
    std::from_chars(s.data(), s.data() + s.size(), d);  // rounds once, to the nearest
    return d;
}

QString ScaledDecimal::text() const {
    const std::string s = decimal_chars(units, scale);
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

QVariant numeric_variant(qint64 units, int scale) {
    if (units > -kDoubleExactUnits && units < kDoubleExactUnits) return QVariant(ScaledDecimal{units, scale}.to_double());
    // Covers a call from another file's static initialiser, which may run before kRegistered is
    // set.
    register_conversions();
    return QVariant::fromValue(ScaledDecimal{units, scale});
}

const ScaledDecimal* scaled_decimal_of(const QVariant& v) {
    if (v.typeId() != qMetaTypeId<ScaledDecimal>()) return nullptr;
    // Points into the variant itself, so it holds only while v lives unchanged.
    return static_cast<const ScaledDecimal*>(v.constData());
}

std::optional<qint64> units_at_scale(const ScaledDecimal& x, int scale) {
    if (scale < 0 || scale > 18 || x.scale < 0 || x.scale > 18) return std::nullopt;
    Wide n = x.units;
    if (scale >= x.scale) {
        n *= power_of_ten(scale - x.scale);
    } else {
        const Wide div = power_of_ten(x.scale - scale);
        const Wide rest = n % div;
        n /= div;
        // The remainder has the sign of n, hence the magnitude. The direction comes from x.units,
        // since n may already be 0: -5 at scale 2 taken to scale 1 leaves n = 0 and rest = -5, and
        // becomes -1.
        if (2 * (rest < 0 ? -rest : rest) >= div) n += x.units < 0 ? -1 : 1;
    }
    if (n < std::numeric_limits<qint64>::min() || n > std::numeric_limits<qint64>::max()) return std::nullopt;
    return static_cast<qint64>(n);
}

std::optional<ScaledDecimal> parse_scaled_decimal(const QString& text) {
    QString s = text.trimmed();
    // Points are thousands marks only beside a comma: 1.234,5 is 1234.5, but 1.234 is read as 1234
    // units at scale 3.
    if (s.contains(u',')) {
        s.remove(u'.');
        s.replace(u',', u'.');
    }
    const QByteArray b = s.toLatin1();
    const char* p = b.constData();
    const char* end = p + b.size();
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    Wide units = 0;
    int digits = 0, scale = -1;
    for (; p < end; ++p) {
        if (*p == '.' && scale < 0) {
            scale = 0;
            continue;
        }
        // A second point or a sign further in ends here as a non-digit. No 64-bit value has more
        // than 19 digits, and stopping there keeps units well inside Wide.
        if (*p < '0' || *p > '9' || digits >= 19) return std::nullopt;
        units = units * 10 + (*p - '0');
        if (units != 0) ++digits;  // leading zeros count for nothing
        if (scale >= 0) ++scale;
    }
    // digits stays 0 for a zero value, so a "0" in the text is what tells 0,00 from an empty text
    // or a lone sign.
    if (scale > 18 || (digits == 0 && units == 0 && b.count('0') == 0)) return std::nullopt;
    if (negative) units = -units;
    if (units < std::numeric_limits<qint64>::min() || units > std::numeric_limits<qint64>::max()) return std::nullopt;
    return ScaledDecimal{static_cast<qint64>(units), std::max(scale, 0)};
}

int compare_scaled(const ScaledDecimal& a, const ScaledDecimal& b) {
    const int scale = std::max(a.scale, b.scale);
    // Widening to the larger scale loses no digit: 15 at scale 1 and 150 at scale 2 compare as 150
    // and 150. Both scales must lie in 0..18 for the products to fit.
    const Wide x = Wide(a.units) * power_of_ten(scale - a.scale);
    const Wide y = Wide(b.units) * power_of_ten(scale - b.scale);
    return x < y ? -1 : (y < x ? 1 : 0);
}

QDataStream& operator<<(QDataStream& out, const ScaledDecimal& x) { return out << x.units << qint32(x.scale); }

QDataStream& operator>>(QDataStream& in, ScaledDecimal& x) {
    qint32 scale = 0;
    in >> x.units >> scale;
    // A scale no 64-bit decimal has is a damaged file, never a loop over it.
    if (scale < 0 || scale > 18) {
        x = {};
        in.setStatus(QDataStream::ReadCorruptData);
        return in;
    }
    x.scale = scale;
    return in;
}

}  // namespace zeter
