/*
 * Turns a typed selection of codes into an SQL condition in two steps. parse_ranges reads the text
 * character by character into a TvObmocje, keeping bounds and excluded values as text, and
 * add_range_condition writes them as comparisons on one column and joins them to a WHERE text.
 * Plain numbers enter the SQL bare, and everything else goes through sql_quote.
 */
#include "core/sql/ranges.h"

#include "core/text/number_text.h"
#include "core/text/sql_literals.h"

#include <QStringList>

namespace zeter {

namespace {

// Range values are digits and dots when they come from parse_ranges. Only digits with at
// most one point among them stand as a number; anything else ("1.2.3", a lone ".", what
// a caller puts in) goes into the SQL text only as a literal.
bool is_plain_number(const QString& s) {
    int digits = 0, points = 0;
    for (QChar c : s) {
        if (is_ascii_digit(c)) ++digits;
        else if (c == u'.') ++points;
        else return false;
    }
    return digits > 0 && points <= 1;
}

QString numeric_value(const QString& s) { return is_plain_number(s) ? s : sql_quote(s); }

}  // namespace

// "1..5,7,-9" gives the pairs 1 to 5 and 7 to 7, with 9 in Brez1. The old content of ranges is
// dropped first, even for an empty text.
bool parse_ranges(const QString& text, TvObmocje& ranges) {
    ranges = TvObmocje{};
    if (text.isEmpty()) return false;
    QString token, lower;
    bool excluding = false;
    int exclusions = 0;
    // A single value has no lower bound yet, so it serves as both. An empty upper bound, as in
    // "1..,", adds no range. Clearing excluding lets the number after the comma be read as a range
    // again.
    auto close_range = [&] {
        const QString upper = token;
        if (lower.isEmpty()) lower = upper;
        if (!lower.isEmpty() && !upper.isEmpty() && !excluding) {
            ranges.Obmocje.push_back({lower, upper});
            ++ranges.Stevilo;
        }
        lower.clear();
        token.clear();
        excluding = false;
    };
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        const bool next_is_digit = i + 1 < n && is_ascii_digit(text.at(i + 1));
        if (c == u'-' && next_is_digit) {
            // In "5-9" no comma ends the 5, so it is closed here before the 9 is read as an
            // exclusion.
            if (!token.isEmpty()) close_range();
            ++exclusions;
            excluding = true;
            token.clear();
            ++i;
        } else if (c == u'.' && i + 1 < n && text.at(i + 1) == u'.') {
            // This test must come before the one for a single point, which would add both points
            // to the number.
            lower = token;
            token.clear();
            i += 2;
        } else if (is_ascii_digit(c) || c == u'.') {
            if (!excluding) {
                token.append(c);
            } else if (exclusions == 1) {
                ranges.Brez1.append(c);
            } else if (exclusions == 2) {
                ranges.Brez2.append(c);
            } else {
                // Ranges read up to here stay in the result although the answer is false.
                return false;
            }
            ++i;
        } else if (c == u',') {
            close_range();
            ++i;
        } else {
            break;
        }
    }
    if (!token.isEmpty()) close_range();
    return true;
}

void add_range_condition(const QString& field, const TvObmocje& ranges, QString& where, const QString& table_prefix,
                         bool negate, bool text_values, bool no_where_keyword) {
    if (field.isEmpty()) return;
    QString prefix = table_prefix.toUpper().trimmed();
    if (!prefix.isEmpty()) {
        prefix.remove(u'.');
        prefix.append(u'.');
    }
    const QString column = prefix + field;

    QStringList terms;
    for (const TvObmocjePar& r : ranges.Obmocje) {
        QString term;
        if (text_values) {
            QString upper = r.Max;
            // "12" gives BETWEEN '12' AND '12X', which also takes in '125', as digits sort before
            // letters in ASCII order; "1234" is left as it is.
            if (upper.size() < 4) upper.append(u'X');
            term = QStringLiteral("(%1 BETWEEN %2 AND %3)").arg(column, sql_quote(r.Min), sql_quote(upper));
        } else if (r.Min == r.Max) {
            term = QStringLiteral("(%1 = %2)").arg(column, numeric_value(r.Min));
        } else {
            term = QStringLiteral("(%1 BETWEEN %2 AND %3)").arg(column, numeric_value(r.Min), numeric_value(r.Max));
        }
        if (negate) term.prepend(QLatin1String("NOT"));
        terms << term;
    }
    // Outside all ranges means outside each one, so negated terms are joined with AND.
    QString condition = terms.join(negate ? QLatin1String(" AND ") : QLatin1String(" OR "));
    // AND binds tighter than OR, so without these brackets a condition joined by AND would apply
    // to only one of the ranges.
    if (terms.size() > 1) condition = u'(' + condition + u')';

    QStringList excluded;
    for (const QString& value : {ranges.Brez1, ranges.Brez2})
        if (!value.isEmpty()) excluded << (text_values ? sql_quote(value) : numeric_value(value));
    if (!excluded.isEmpty()) {
        const QString part = QStringLiteral("(%1%2%3))")
                                 .arg(column, negate ? QLatin1String(" IN (") : QLatin1String(" NOT IN ("),
                                      excluded.join(u','));
        condition = condition.isEmpty() ? part : condition + QLatin1String(" AND ") + part;
    }
    // With neither ranges nor exclusions, where is left untouched, without an empty WHERE.
    if (condition.isEmpty()) return;

    where = where.toUpper();
    if (!where.isEmpty())
        where = u' ' + where + QLatin1String(" AND ");
    else if (!no_where_keyword)
        where = QStringLiteral(" WHERE ");
    where += condition;
}

}  // namespace zeter
