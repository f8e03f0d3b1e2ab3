/*
 * Turns numbers into text by a mask and reads such text back. The mask's own "," and "." only
 * describe grouping and decimals; the written text swaps them, and read_number_text undoes that
 * swap.
 */
#include "forms/typing/number_mask.h"

#include <cmath>

namespace zeter {

int mask_decimals(const QString& mask) {
    const int dot = static_cast<int>(mask.indexOf(QLatin1Char('.')));
    if (dot < 0) return 0;
    const int next = static_cast<int>(mask.indexOf(QLatin1Char('.'), dot + 1));
    // "###0.00" gives 7 - 4 - 1 = 2; a second point would end the count.
    return (next < 0 ? static_cast<int>(mask.size()) : next) - dot - 1;
}

QString format_number_mask(const QString& mask, double value) {
    const int dot = static_cast<int>(mask.indexOf(QLatin1Char('.')));
    const QString int_part = dot < 0 ? mask : mask.left(dot);
    const QString dec_part = dot < 0 ? QString() : mask.mid(dot + 1);
    const bool grouped = int_part.contains(QLatin1Char(','));
    const int min_int = static_cast<int>(int_part.count(QLatin1Char('0')));
    const int fixed_dec = static_cast<int>(dec_part.count(QLatin1Char('0')));
    const int max_dec = fixed_dec + static_cast<int>(dec_part.count(QLatin1Char('#')));

    // Halves away from zero, as the platform rounds.
    const double scale = std::pow(10.0, max_dec);
    // The tiny factor lifts halves that binary storage leaves just short: 1.005 * 100 is slightly
    // under 100.5 and would otherwise round to 1.00.
    const double rounded = std::round(std::fabs(value) * scale * (1.0 + 1e-12)) / scale;
    QString digits = QString::number(rounded, 'f', max_dec);
    QString whole = digits;
    QString frac;
    const int point = static_cast<int>(digits.indexOf(QLatin1Char('.')));
    if (point >= 0) {
        whole = digits.left(point);
        frac = digits.mid(point + 1);
    }
    while (frac.size() > fixed_dec && frac.endsWith(QLatin1Char('0'))) frac.chop(1);
    // Without a "0" before the point, 0.5 is written as ",50" by "###.00".
    if (whole == QLatin1String("0") && min_int == 0) whole.clear();
    while (whole.size() < min_int) whole.prepend(QLatin1Char('0'));
    if (grouped)
        for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(i, QLatin1Char('.'));
    QString out = whole;
    if (!frac.isEmpty()) out += QLatin1Char(',') + frac;
    // Tested after rounding, so -0.001 with two decimals gives "0,00" without a sign.
    const bool zero = rounded == 0.0;
    if (value < 0 && !zero) out.prepend(QLatin1Char('-'));
    if (out.isEmpty()) out = QStringLiteral("0");
    return out;
}

std::optional<double> read_number_text(const QString& text) {
    QString t = text.trimmed();
    // Points must go before the comma becomes one: "1.234,50" turns into "1234.50".
    t.remove(QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace zeter
