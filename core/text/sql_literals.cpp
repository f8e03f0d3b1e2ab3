/*
 * Writes texts, dates and numbers as SQL literals. Dates are formatted first and then quoted by
 * sql_quote; numbers go through write_fixed, and those that are not finite become NULL.
 */
#include "core/text/sql_literals.h"

#include "core/text/date_text.h"
#include "core/text/number_text.h"
#include "core/text/rounding.h"

#include <cmath>

namespace zeter {

QString sql_quote(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("' '");
    if (text.size() >= 2 && text.startsWith('\'') && text.endsWith('\'')) {
        QString inner = text.mid(1, text.size() - 2);
        // With the doubled apostrophes taken out, one left over means the text is no complete
        // literal: 'it''s' stays, 'a'b' becomes '''a''b'''.
        inner.replace(QStringLiteral("''"), QString());
        if (!inner.contains('\'')) return text;
    }
    QString s = text;
    // Must come before the doubling, so that the replaced character is doubled too.
    s.replace(QChar(0x02C8), QChar('\''));
    s.replace(QStringLiteral("'"), QStringLiteral("''"));
    return '\'' + s + '\'';
}

QString quote_sql_text(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("' '");
    QString s = text;
    s.replace(QStringLiteral("'"), QStringLiteral("''"));
    return '\'' + s + '\'';
}

QString sql_date(double x) {
    if (x == 0) return QStringLiteral("NULL");
    return sql_quote(format_date_time(QStringLiteral("DD.MM.YYYY"), x));
}

QString sql_date_time(bool force, double x) {
    if (x == 0 && !force) return QStringLiteral("NULL");
    // Day 0 itself is written as a date when forced.
    return sql_quote(x == 0 ? QStringLiteral("30.12.1899 00:00:00") : format_date_time_seconds(x));
}

// A value that is no number cannot be written as one: it becomes NULL.
QString sql_float(double x) {
    if (!std::isfinite(x)) return QStringLiteral("NULL");
    // Rounded first because write_fixed moves halves away from zero: 0.03125 gives 0.0312 here,
    // but 0.0313 in sql_number.
    return write_fixed(round_half_even(x, 4), 0, 4);
}

QString sql_float_8(double x) {
    if (!std::isfinite(x)) return QStringLiteral("NULL");
    return write_fixed(round_half_even(x, 8), 0, 8);
}

QString sql_number(double x) {
    if (!std::isfinite(x)) return QStringLiteral("NULL");
    const QString s = write_fixed(x, 0, 4);
    // Without the parentheses, a minus sign just before the number would form "--", which starts
    // an SQL comment.
    return s.startsWith(u'-') ? '(' + s + ')' : s;
}

}  // namespace zeter
