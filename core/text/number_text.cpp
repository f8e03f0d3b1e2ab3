#include "core/text/number_text.h"

#include "core/text/rounding.h"

#include <QRegularExpression>

#include <climits>
#include <cmath>
#include <cstdio>

namespace zeter {

QString write_fixed(double x, int width, int decimals) {
    if (decimals < 0) decimals = 0;
    QString text;
    if (!std::isfinite(x)) {
        text = std::isnan(x) ? QStringLiteral("Nan") : (x > 0 ? QStringLiteral("+Inf") : QStringLiteral("-Inf"));
    } else {
        const double scaled = x * std::pow(10.0, decimals);
        if (std::fabs(scaled) < 9.0e15) {
            // Halves away from zero on the decimal digits, as the Pascal writer does.
            const double r = std::round(scaled);
            const bool negative = std::signbit(r) || (r == 0 && std::signbit(x));
            QString digits = QString::number(static_cast<qint64>(std::fabs(r)));
            if (decimals > 0) {
                if (digits.size() <= decimals) digits = QString(decimals - digits.size() + 1, u'0') + digits;
                digits.insert(digits.size() - decimals, u'.');
            }
            text = negative ? u'-' + digits : digits;
        } else {
            char buf[400];
            std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
            text = QString::fromLatin1(buf);
        }
    }
    if (text.size() < width) text = QString(width - text.size(), u' ') + text;
    return text;
}

int str_to_int_default(const QString& text, int default_value) {
    QString t = text;
    int i = 0;
    while (i < t.size() && t.at(i) == u' ') ++i;
    t = t.mid(i);
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t = t.mid(1);
    }
    int base = 10;
    if (t.startsWith(u'$')) {
        base = 16;
        t = t.mid(1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t = t.mid(2);
    }
    if (t.isEmpty()) return default_value;
    for (QChar c : t) {
        const bool ok = base == 10 ? c.isDigit() && c.unicode() < 128 : QStringLiteral("0123456789abcdefABCDEF").contains(c);
        if (!ok) return default_value;
    }
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, base);
    if (!ok) return default_value;
    const qlonglong s = negative ? -v : v;
    if (s < INT_MIN || s > INT_MAX) return default_value;
    return static_cast<int>(s);
}

double str_to_float_no_dots(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+(,\\d*)?|,\\d+)([eE][+-]?\\d+)?\\s*$"));
    QString t = text;
    t.remove(u'.');
    if (!number.match(t).hasMatch()) return 0.0;
    t = t.trimmed().replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

QString format_amount_decimals(int width, int decimals, double x) {
    if (decimals < 0) decimals = 0;
    const double r = round_half_even(x, decimals);
    QString text = write_fixed(r, width, decimals);
    bool with_point = decimals > 0;
    if (width > 0 && text.size() > width) {
        text = write_fixed(r, width, 0);
        with_point = false;
    }
    text.replace(u'.', u',');
    // Thousands points take the blanks in front of the number, one for each group.
    int p = with_point ? width - decimals - 4 : width - 3;
    while (p >= 1 && p <= text.size() && text.at(p - 1).isDigit() && text.at(0) == u' ') {
        text.remove(0, 1);
        text.insert(p - 1, u'.');
        p -= 4;
    }
    if (width > decimals + 2 && text.endsWith(QStringLiteral("-0,") + QString(decimals, u'0')))
        text[text.size() - decimals - 3] = u' ';
    return text;
}

QString format_amount(int width, double x) { return format_amount_decimals(width, 2, x); }

QString format_float_fixed(int width, int decimals, bool zero_pad, double x) {
    QString text = write_fixed(round_half_even(x, decimals), width, decimals);
    text.replace(u'.', u',');
    if (!zero_pad) return text;
    text = text.trimmed();
    if (text.size() < width) text = QString(width - text.size(), u'0') + text;
    const int minus = text.indexOf(u'-');
    if (minus > 0) {
        text.remove(minus, 1);
        text.prepend(u'-');
    }
    return text;
}

QString format_number_field(int width, int decimals, double x) {
    return write_fixed(round_half_even(x, decimals), width, decimals);
}

QString plain_float_text(double x) {
    QString s = QString::number(x, 'g', 15);
    if (s.contains('e') || s.contains('E')) s = QString::number(x, 'f', 6);
    return s.replace('.', ',');
}

QString text_with_amount(const QString& text, double x) { return text + format_amount(50, x).trimmed(); }

QString int_to_zero_padded(int n, int width) { return int64_to_zero_padded(n, width); }

QString int64_to_zero_padded(qint64 n, int width) {
    const QString s = QString::number(n);
    return s.size() >= width ? s : QString(width - s.size(), u'0') + s;
}

QString bool_to_dn(bool flag) { return flag ? QStringLiteral("D") : QStringLiteral("N"); }

QString choose_text(bool flag, const QString& a, const QString& b) { return flag ? a : b; }

bool is_all_digits(QStringView text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

}  // namespace zeter
