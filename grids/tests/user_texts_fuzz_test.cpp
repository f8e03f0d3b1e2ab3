// The users' texts the fuzz runs keep (fuzz/corpus/user_texts; the first byte picks the
// reader: 0 the colouring-rule formula, 1 the SQL word check, 2 the range texts, the
// upper bits the range condition's switches), replayed as the target reads them.
#include "core/sql/ranges.h"
#include "core/sql/user_sql_check.h"
#include "grids/rules/formula_eval.h"
#include "testsupport/fuzz_inputs.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zeter {
namespace {

TEST(UserTextsFuzzInputs, EveryKeptTextIsComputedCheckedOrMadeIntoASafeCondition) {
    static const QRegularExpression literal("'(?:[^']|'')*'");
    static const QRegularExpression allowed(
        "^(?:\\s|\\(|\\)|,|=|\\b[Aa] = 1\\b|\\bP\\.|\\bSIFRA\\b|\\bWHERE\\b|\\bAND\\b|\\bOR\\b|\\bNOT\\b|"
        "\\bBETWEEN\\b|\\bIN\\b|[-+]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][-+]?[0-9]+)?)*$");
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("user_texts")) {
        if (in.bytes.isEmpty()) continue;
        SCOPED_TRACE(in.name.toStdString());
        const auto selector = static_cast<unsigned char>(in.bytes[0]);
        const QString text = QString::fromUtf8(in.bytes.mid(1));
        if (selector % 3 == 0) {
            EXPECT_EQ(grids::try_evaluate_formula(text).value_or(0), grids::evaluate_formula(text));
        } else if (selector % 3 == 1) {
            (void)user_sql_text_error(text, UserSqlKind::Condition);
            (void)user_sql_text_error(text, UserSqlKind::Select);
        } else {
            TvObmocje ranges;
            if (!parse_ranges(text, ranges)) continue;
            const int flags = selector >> 2;
            QString where = (flags & 1) ? QString("a = 1") : QString();
            add_range_condition("SIFRA", ranges, where, (flags & 2) ? QString("p.") : QString(), flags & 4, flags & 8,
                                flags & 16);
            QString rest = where;
            rest.replace(literal, " ");
            EXPECT_TRUE(allowed.match(rest).hasMatch()) << where.toStdString();
        }
    }
}

}  // namespace
}  // namespace zeter
