// The texts users type that reach SQL or arithmetic, by the first byte: the colouring-rule
// formula, the users' SQL word check (free 'T' filters of code lists and other conditions,
// whole statements) and the range texts. Oracles: an accepted condition has its quotes and
// parentheses closed and no statement end or comment outside literals; the condition a
// range text makes holds nothing but its column, keywords, numbers and quoted texts.

#include "fuzz/fuzz_support.h"

#include "codelists/filters/code_list_filters.h"
#include "core/sql/ranges.h"
#include "core/sql/user_sql_check.h"
#include "grids/rules/formula_eval.h"

#include <QRegularExpression>

namespace {

using namespace zeter;

void check_formula(const QString& text) {
    const std::optional<double> value = grids::try_evaluate_formula(text);
    const double plain = grids::evaluate_formula(text);
    if (value && !(*value == plain)) fuzz::fault("the formula's two evaluations differ");
    if (!value && plain != 0) fuzz::fault("a formula that cannot be computed is not 0");
}

// Outside literals: no ";", no comment, parentheses balanced and literals closed.
bool condition_is_closed(const QString& text) {
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\'' || c == u'"') {
            const qsizetype end = text.indexOf(c, i + 1);
            if (end < 0) return false;
            i = end;
            continue;
        }
        if (c == u';') return false;
        if ((c == u'-' && text.mid(i, 2) == QLatin1String("--")) || (c == u'/' && text.mid(i, 2) == QLatin1String("/*")))
            return false;
        if (c == u'(') ++depth;
        if (c == u')' && --depth < 0) return false;
    }
    return depth == 0;
}

void check_condition(const QString& text) {
    const QString error = user_sql_text_error(text, UserSqlKind::Condition);
    if (text_filter_error(text).isEmpty() != error.isEmpty()) fuzz::fault("the filter check and the condition check differ");
    // Q'x...x' literals (any delimiter) are the check's own to read: the oracle leaves them.
    static const QRegularExpression q_literal(QStringLiteral("(?:^|[^\\w$])[qQ]'"));
    if (error.isEmpty() && !q_literal.match(text).hasMatch() && !condition_is_closed(text))
        fuzz::fault("an accepted condition is not closed");
    (void)user_sql_text_error(text, UserSqlKind::Select);
}

void check_ranges(const QString& text, std::uint8_t flags) {
    TvObmocje ranges;
    if (!parse_ranges(text, ranges)) return;
    QString where = (flags & 1) ? QStringLiteral("a = 1") : QString();
    add_range_condition(QStringLiteral("SIFRA"), ranges, where, (flags & 2) ? QStringLiteral("p.") : QString(),
                        flags & 4, flags & 8, flags & 16);
    QString rest = where;
    static const QRegularExpression literal(QStringLiteral("'(?:[^']|'')*'"));
    rest.replace(literal, QStringLiteral(" "));
    static const QRegularExpression allowed(
        QStringLiteral("^(?:\\s|\\(|\\)|,|=|\\b[Aa] = 1\\b|\\bP\\.|\\bSIFRA\\b|\\bWHERE\\b|\\bAND\\b|\\bOR\\b|\\bNOT\\b|"
                       "\\bBETWEEN\\b|\\bIN\\b|[-+]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][-+]?[0-9]+)?)*$"));
    if (!allowed.match(rest).hasMatch()) fuzz::fault("a range condition holds more than numbers and quoted texts");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QString text = QString::fromUtf8(zeter::fuzz::input_bytes(data + 1, size - 1));
    switch (data[0] % 3) {
    case 0: check_formula(text); break;
    case 1: check_condition(text); break;
    default: check_ranges(text, data[0] >> 2); break;
    }
    return 0;
}
