/*
 * Formats numbers and dates by a column's mask and reads shown numbers back. format_display_value
 * picks the path by the value's type: dates go to the date text functions, numbers to
 * format_number_mask, which rounds, picks a mask section by sign and lets format_section place the
 * digits. parse_display_number goes the other way, from shown digits to a double.
 */
#include "grids/cx/display_format.h"

#include "core/text/date_text.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace zeter::grids {

namespace {

// One section of a number mask: literal text around a digit pattern.
QString format_section(const QString& section, double value) {
    const int first = section.indexOf(QRegularExpression(QStringLiteral("[#0]")));
    if (first < 0)
        return section;
    int last = first;
    for (int i = first; i < section.size(); ++i)
        if (QStringLiteral("#0,.").contains(section[i]))
            last = i;
        else
            break;
    const QString pattern = section.mid(first, last - first + 1);
    const bool thousands = pattern.contains(u',');
    const int dot = pattern.indexOf(u'.');
    // Zeros after the point set the decimals and # counts for nothing there: "0.0#" gives one.
    const int decimals = dot < 0 ? 0 : static_cast<int>(pattern.mid(dot + 1).count(u'0'));
    QString digits = QString::number(std::fabs(value), 'f', decimals);
    QString whole = digits.section(u'.', 0, 0);
    const QString fraction = decimals > 0 ? digits.section(u'.', 1, 1) : QString();
    // Working from the right keeps the positions still to come valid: 1234567 gets a point at 4,
    // then at 1, and becomes 1.234.567.
    if (thousands)
        for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3)
            whole.insert(i, u'.');
    QString number = fraction.isEmpty() ? whole : whole + u',' + fraction;
    return section.left(first) + number + section.mid(last + 1);
}

}  // namespace

QString format_number_mask(const QString& mask, double value) {
    const QStringList sections = mask.split(u';');
    const int decimals = [&] {
        const int dot = sections[0].indexOf(u'.');
        return dot < 0 ? 0 : static_cast<int>(sections[0].mid(dot + 1).count(u'0'));
    }();
    // Rounding comes before the section is chosen, so -0.001 under "#,##0.00;-#,##0.00;" counts as
    // zero and shows nothing, not "-0,00".
    const double rounded = std::round(value * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
    if (rounded == 0 && sections.size() >= 3)
        return sections[2].isEmpty() ? QString() : format_section(sections[2], 0);
    if (rounded < 0 && sections.size() >= 2)
        return format_section(sections[1], rounded);
    QString text = format_section(sections[0], rounded);
    // format_section drops the sign, so a mask with one section gets it back here; a negative
    // section carries its own.
    if (rounded < 0 && sections.size() < 2)
        text.prepend(u'-');
    return text;
}

QString format_display_value(const QString& mask, const QVariant& value) {
    if (mask.isEmpty() || !value.isValid() || value.isNull())
        return value.toString();
    if (value.metaType().id() == QMetaType::QDateTime || value.metaType().id() == QMetaType::QDate)
        return format_date_time(mask, encode_date_time(value.toDateTime()));
    bool ok = false;
    const double x = value.toDouble(&ok);
    if (!ok || !mask.contains(QRegularExpression(QStringLiteral("[#0]"))))
        return value.toString();
    return format_number_mask(mask, x);
}

double parse_display_number(const QString& text, bool* ok) {
    QString t = text.trimmed();
    t.remove(u'.');
    t.replace(u',', u'.');
    return t.toDouble(ok);
}

}  // namespace zeter::grids
