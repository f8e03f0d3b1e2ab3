/*
 * Builds each condition in two passes: the first reads the value by its type letter and decides
 * whether it counts as filled, the second renders it as a literal for the template. A single
 * condition is appended only once value and template are accepted, so after an error message the
 * caller's text is unchanged. Pairs are built as two separate texts and then joined; document
 * numbers use no template and compare year and number together. No state is kept between calls.
 */
#include "core/sql/conditions.h"

#include "core/text/date_text.h"
#include "core/text/sql_literals.h"
#include "core/text/variant_values.h"
#include "core/ui/messages.h"

#include <cmath>
#include <optional>

namespace zeter {

namespace {

bool is_empty_text(const QVariant& v) { return is_null_variant(v) || variant_text(v).isEmpty(); }

bool is_text_zero(const QVariant& v) {
    return (v.typeId() == QMetaType::QString) && v.toString().trimmed() == QLatin1String("0");
}

void bad_value(const QString& text) {
    show_error("Napačna vrednost \"" + text + "\" v DODAJ_POGOJ");
}

// The text itself is the only sign of an earlier condition: in SQL mode a non-empty one must
// already hold its WHERE, as it gets just " AND ".
void append_joiner(QString& where, bool filter_mode) {
    if (!where.isEmpty())
        where += QStringLiteral(" AND ");
    else if (!filter_mode)
        where = QStringLiteral(" WHERE ");
}

}  // namespace

void dodaj_pogoj(QChar type_in, const QString& tmpl, const QVariant& value_in, QString& where, bool filter_mode,
                 bool even_if_empty, int date_delimiter, bool fixed_point) {
    const QChar type = type_in.toUpper();
    QVariant value = value_in;
    bool applies = false;
    switch (type.unicode()) {
    case 'C':
    case 'N':
    case 'S': applies = !is_empty_text(value); break;
    case 'D':
    case 'I':
    case 'M':
    case 'T': {
        // Hands the readers below a number instead of a text to parse, so a typed "0" counts as an
        // empty date.
        if (is_text_zero(value)) value = 0;
        if (is_null_variant(value)) break;
        if (type == u'I') {
            const std::optional<qint64> n = variant_int64(value);
            if (!n) {
                bad_value(variant_text(value));
                return;
            }
            applies = *n != 0;
        } else {
            const std::optional<DateValue> d = variant_date(value);
            if (!d) {
                // A text that is no date never turns into day 0 of the calendar.
                bad_value(variant_text(value));
                return;
            }
            applies = *d != 0;
        }
        break;
    }
    case 'F':
    case 'R': {
        if (is_null_variant(value)) break;
        const std::optional<double> d = variant_double(value);
        if (!d) {
            bad_value(variant_text(value));
            return;
        }
        // Amounts within 0.001 of zero count as empty: 0.0005 adds nothing, -0.01 adds a
        // condition.
        applies = std::fabs(*d) > 0.001;
        break;
    }
    default:
        show_error(QStringLiteral("Napacen znak v DODAJ_POGOJ"));
        return;
    }
    // Comes after the parsing, so an unreadable value is refused even with even_if_empty.
    if (!applies && !even_if_empty) return;
    // Holds for N too: its template needs a "#", which is then replaced by nothing.
    if (!tmpl.contains(u'#')) {
        show_error("Ne najdem znaka \"#\" v pogoju \"" + tmpl + "\"");
        return;
    }

    const bool null_value = is_null_variant(value);
    QString rendered;
    switch (type.unicode()) {
    case 'C':
        rendered = filter_mode && is_empty_text(value) ? QStringLiteral("''") : sql_quote(variant_text(value));
        break;
    case 'D': {
        const DateValue d = null_value ? 0 : variant_date(value).value_or(0);
        // Empty dates get this far only with even_if_empty. SQL mode writes null for both a null
        // value and day 0; filter mode writes day 0 as a quoted date.
        rendered = !filter_mode && d == 0 ? QStringLiteral("null")
                                          : sql_quote(format_date_time(QStringLiteral("DD.MM.YYYY"), d));
        break;
    }
    case 'M':
    case 'T': {
        // Unlike D, only a null value becomes null here; day 0 is written as a quoted date-time.
        if (!filter_mode && null_value) {
            rendered = QStringLiteral("null");
            break;
        }
        const DateValue d = null_value ? 0 : variant_date(value).value_or(0);
        rendered = sql_quote(type == u'M' ? format_date_time_month_first(d) : format_date_hour_minute(d));
        break;
    }
    case 'F':
    case 'R': {
        const double d = null_value ? 0.0 : variant_double(value).value_or(0.0);
        if (filter_mode && !fixed_point)
            rendered = locale_number_text(d);
        else
            rendered = type == u'F' ? sql_float_8(d) : sql_float(d);
        break;
    }
    case 'I': rendered = QString::number(null_value ? 0 : variant_int64(value).value_or(0)); break;
    case 'N': rendered.clear(); break;
    case 'S': rendered = variant_text(value); break;
    default: break;
    }

    append_joiner(where, filter_mode);
    QString condition = tmpl;
    if (rendered.contains(u'#')) {
        condition.replace(condition.indexOf(u'#'), 1, rendered);
    } else {
        // One value fills every placeholder: "A=# OR B=#" with 5 gives "A=5 OR B=5".
        condition.replace(u'#', rendered);
    }
    // Must follow the replacement above, or the new "#" signs would be taken for placeholders.
    // Apostrophes of the template itself change too.
    if (type == u'D' && date_delimiter == 1) condition.replace(u'\'', u'#');
    where += condition;
}

void add_condition_pair(QChar type, const QString& template1, const QString& template2, const QString& op,
                        const QVariant& value1, const QVariant& value2, QString& where, bool filter_mode,
                        bool even_if_empty, int date_delimiter) {
    QString part1, part2;
    // Each part starts from an empty text, so in SQL mode it comes back with its own " WHERE ". A
    // refused value leaves its part empty, and the other can still be added alone.
    dodaj_pogoj(type, template1, value1, part1, filter_mode, even_if_empty, date_delimiter, false);
    dodaj_pogoj(type, template2, value2, part2, filter_mode, even_if_empty, date_delimiter, false);
    if (!filter_mode) {
        // " WHERE x" becomes " x".
        if (!part1.isEmpty()) part1.remove(0, 6);
        if (!part2.isEmpty()) part2.remove(0, 6);
    }
    // Must precede append_joiner, which would otherwise leave a WHERE or AND with nothing after
    // it.
    if (part1.isEmpty() && part2.isEmpty()) return;
    append_joiner(where, filter_mode);
    if (!part1.isEmpty() && !part2.isEmpty())
        where += "((" + part1 + ") " + op + " (" + part2 + "))";
    else
        where += part1.isEmpty() ? part2 : part1;
}

namespace {

// The operator goes into the SQL as it is, and number_comparison treats whatever it does not test
// for as "<>", so callers check here first.
bool known_operator(const QString& op) {
    return op == QLatin1String(">") || op == QLatin1String(">=") || op == QLatin1String("<") ||
           op == QLatin1String("<=") || op == QLatin1String("=") || op == QLatin1String("<>");
}

// Both "D" and "D." give "D."; an empty alias leaves the field names bare.
QString alias_prefix(const QString& alias) {
    if (alias.isEmpty()) return {};
    const int dot = static_cast<int>(alias.indexOf(u'.'));
    return dot >= 0 && dot == alias.size() - 1 ? alias : alias + u'.';
}

// Compares by year first, then by number. For ">=" with year 2020 and number 15, a row passes if
// its year is above 2020, or if it is 2020 and its number is at least 15. The year test stays
// strict because the second half covers the equal year.
QString number_comparison(const QString& op, const QString& y_field, const QString& n_field, const QString& y,
                          const QString& n, bool year_zero) {
    if (op == QLatin1String(">") || op == QLatin1String(">=")) {
        QString s = QStringLiteral(" (");
        if (year_zero) s += "(" + y_field + "=0) OR ";
        s += "(" + y_field + ">" + y + ") OR ((" + y_field + "=" + y + ") AND (" + n_field + op + n + "))) ";
        return s;
    }
    if (op == QLatin1String("<") || op == QLatin1String("<="))
        return " ((" + y_field + "<" + y + ") OR ((" + y_field + "=" + y + ") AND (" + n_field + op + n + "))) ";
    if (op == QLatin1String("=")) return " (" + y_field + "=" + y + ") AND (" + n_field + "=" + n + ") ";
    return " (" + y_field + "<>" + y + " OR " + n_field + "<>" + n + ") ";
}

}  // namespace

void dodaj_pogoj_stevilka(const QString& alias, const QString& op, qint64 number, qint64 year, QString& where,
                          bool filter_mode, const QString& number_field, const QString& year_field,
                          bool zero_number, bool year_zero) {
    if (!known_operator(op)) {
        show_error("Nepoznan operator \"" + op + "\" v dodaj_pogoj_stevilka!");
        return;
    }
    // Number 0 means no filter unless zero_number is set; leaving before the joiner keeps the text
    // untouched.
    if (number == 0 && !zero_number) return;
    append_joiner(where, filter_mode);
    const QString a = alias_prefix(alias);
    where += number_comparison(op, a + year_field, a + number_field, QString::number(year), QString::number(number),
                               year_zero);
}

void dodaj_pogoj_stevilka_basic(const QString& alias, const QString& op, qint64 number, qint64 year,
                                bool zero_number, QString& where, const QString& number_field,
                                const QString& year_field) {
    dodaj_pogoj_stevilka(alias, op, number, year, where, false, number_field, year_field, zero_number, false);
}

void dodaj_pogoj_stevilka_c(const QString& alias, const QString& op, const QString& number, qint64 year,
                            QString& where, bool filter_mode, const QString& number_field,
                            const QString& year_field) {
    if (!known_operator(op)) {
        show_error("Nepoznan oprator \"" + op + "\" v dodaj_pogoj_stevilka_c!");
        return;
    }
    // Only an empty text means no filter here: "0" is compared like other numbers.
    if (number.isEmpty()) return;
    append_joiner(where, filter_mode);
    const QString a = alias_prefix(alias);
    where += number_comparison(op, a + year_field, a + number_field, QString::number(year), sql_quote(number), false);
}

}  // namespace zeter
