// Rounding, float comparison, amount and number texts, and the SQL literals: the rules
// every later subsystem writes money and SQL with.
#include "core/text/number_text.h"
#include "core/text/rounding.h"
#include "core/text/scaled_decimal.h"
#include "core/text/sql_literals.h"
#include "core/text/date_text.h"

#include <QDate>
#include <QTime>

#include "testsupport/qt_print.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zeter {
namespace {

// Checks, case by case, how numbers become rounded values, display texts and SQL literals, and how
// texts are read back as numbers. The larger tests hold a table of inputs and expected results and
// loop over it, streaming the input into the failure message so that a failing row can be found.
// The tests share no state beyond the two non-finite constants, so they can run in any order.
// Display texts expect a decimal comma, while SQL literals and number fields expect a decimal
// point.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The digit is the power of ten to round to: -2 means hundredths, 0 units, 2 hundreds. The
// exception is -5, which rounds to steps of one half (2.74 gives 2.5, 2.75 gives 3). The values 9
// and -6 lie outside the scale and round 2.5 to the whole number 3.
struct RoundCase {
    int digit;
    double x;
    double expected;
};

TEST(RoundToDecimals, HalvesAwayFromZeroInStepsOfATenThousandth) {
    // The ten-thousandth counts in the scaled value, not in the input. At digit -2, 2.674999999
    // scales to 267.4999999, which is 267.5 to four decimals and so goes up to 2.68, while 2.67499
    // scales to 267.499, stays under the half and gives 2.67.
    const RoundCase cases[] = {
        {-2, 2.675, 2.68},      {-2, 1.005, 1.01},       {-2, -0.125, -0.13},  {-2, 2.674999999, 2.68},
        {-2, 2.67499, 2.67},    {-1, -2.25, -2.3},       {-3, 1.0005, 1.001},  {-4, 1.00005, 1.0001},
        {0, 1234.5, 1235},      {0, -0.5, -1},           {0, 1234.4999, 1234}, {2, 1250, 1300},
        {2, -1250, -1300},      {2, 1249.99, 1200},      {6, 1500000, 2000000}, {1, 15, 20},
        {-5, 2.2, 2},           {-5, 2.3, 2.5},          {-5, 2.74, 2.5},      {-5, 2.75, 3},
        {-5, 2.8, 3},           {-5, -2.3, -2.5},        {9, 2.5, 3},          {-6, 2.5, 3},
        {-2, 0.000004, 0},      {0, 1e17 + 0.0, 1e17},   {-2, 123456789.125, 123456789.13},
    };
    for (const RoundCase& c : cases)
        EXPECT_DOUBLE_EQ(round_to_decimals(c.digit, c.x), c.expected) << "digit " << c.digit << " x " << c.x;
}

// Digit 10 means no rounding at all, so even NaN passes through. For the other digits tried here a
// non-finite input becomes 0, and callers cannot tell that from a real zero.
TEST(RoundToDecimals, NonFiniteValuesAndDigitTen) {
    EXPECT_TRUE(std::isnan(round_to_decimals(10, kNaN)));
    EXPECT_DOUBLE_EQ(round_to_decimals(10, 2.675), 2.675);
    for (int digit : {-5, -2, 0, 3, 9}) {
        EXPECT_EQ(round_to_decimals(digit, kNaN), 0) << digit;
        EXPECT_EQ(round_to_decimals(digit, kInf), 0) << digit;
        EXPECT_EQ(round_to_decimals(digit, -kInf), 0) << digit;
    }
}

// Here -5 means five decimals (0.123455 gives 0.12346), not the half steps it selects in
// round_to_decimals, so the two functions cannot be exchanged for each other.
TEST(RoundToDecimals, ScaledVariantRoundsToSixDecimals) {
    EXPECT_NEAR(round_to_decimals_scaled(-6, 1.0000005), 1.000001, 1e-12);
    EXPECT_NEAR(round_to_decimals_scaled(-6, 1.0000004), 1.0, 1e-12);
    EXPECT_NEAR(round_to_decimals_scaled(-5, 0.123455), 0.12346, 1e-12);
    EXPECT_NEAR(round_to_decimals_scaled(-6, -2.0000015), -2.000002, 1e-12);
}

TEST(RoundHalfEven, ExactHalvesGoToTheEvenNeighbour) {
    EXPECT_DOUBLE_EQ(round_half_even(0.125, 2), 0.12);
    EXPECT_DOUBLE_EQ(round_half_even(0.135, 2), 0.14);  // not exactly representable: above the half
    EXPECT_DOUBLE_EQ(round_half_even(2.5, 0), 2);
    EXPECT_DOUBLE_EQ(round_half_even(3.5, 0), 4);
    EXPECT_DOUBLE_EQ(round_half_even(-2.5, 0), -2);
    // Asks for the sign bit because -0.0 compares equal to 0.0, so a comparison of values would
    // not notice a lost sign.
    EXPECT_TRUE(std::signbit(round_half_even(-0.001, 2)));  // shown as -0,00 where the width allows
}

TEST(CompareFloats, CodesAndTolerance) {
    struct Case {
        int op;
        double a, b;
        bool expected;
    };
    // Differences below 0.00001 count as equal: 1 is not less than 1.000005 under code 1, but
    // 1.00001 is greater than 1 under code 3. NaN is treated as zero, and the unknown codes 6 and
    // -1 give false even for equal operands.
    const Case cases[] = {
        {4, 1.000001, 1.000009, true}, {3, 1.00001, 1, true},      {1, kNaN, 0, false},  {4, kNaN, 0, true},
        {0, 1, 1.000001, true},        {0, 2, 1, false},           {1, 1, 2, true},      {1, 1, 1.000005, false},
        {2, 1, 1.000005, true},        {2, 1, 2, false},           {3, 1.000005, 1, false}, {5, 1, 1.00002, true},
        {5, 1, 1.000001, false},       {6, 1, 1, false},           {-1, 1, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compare_floats(c.op, c.a, c.b), c.expected) << c.op << " " << c.a << " " << c.b;
    EXPECT_TRUE(is_zero_float(kNaN));
    EXPECT_TRUE(is_zero_float(-0.000009));
    // The bound itself is already outside the tolerance.
    EXPECT_FALSE(is_zero_float(0.00001));
}

TEST(FormatAmount, GroupingUsesTheBlanksInFront) {
    struct Case {
        int width, decimals;
        double x;
        const char* expected;
    };
    // Each grouping point replaces one leading blank, starting from the right. -1234567,89 takes
    // 11 of 12 places, so there is room for one point only and the result is -1234.567,89; width 0
    // leaves no blank and no grouping. A number too long for its width loses its decimals,
    // rounded: 1234,56 in 6 places becomes 1235 and then " 1.235". The minus of a value that
    // rounds to zero disappears when a width is given, but stays at width 0.
    const Case cases[] = {
        {12, 2, 1234.56, "    1.234,56"},     {12, 2, 1234567.89, "1.234.567,89"}, {12, 2, -1234567.89, "-1234.567,89"},
        {12, 2, -1234.56, "   -1.234,56"},    {12, 2, 0.125, "        0,12"},      {12, 2, -0.001, "        0,00"},
        {0, 2, -0.001, "-0,00"},              {6, 2, 123456.78, "123457"},         {6, 2, 1234.56, " 1.235"},
        {0, 2, 1234.56, "1234,56"},           {12, 3, 1234.5678, "   1.234,568"},  {10, 0, 1234567, " 1.234.567"},
        {5, 2, -0.001, " 0,00"},              {15, 2, 1e9, "1000.000.000,00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_amount_decimals(c.width, c.decimals, c.x), QString::fromUtf8(c.expected))
            << c.width << " " << c.decimals << " " << c.x;
    EXPECT_EQ(format_amount(12, 1234.56), "    1.234,56");
    // Here the amount is grouped although no padding shows, unlike the width 0 rows above.
    EXPECT_EQ(text_with_amount("Skupaj: ", 1234.5), "Skupaj: 1.234,50");
}

TEST(FormatFixedNumbers, ZeroPadMovesTheMinusAndFieldsUseAPoint) {
    EXPECT_EQ(format_float_fixed(8, 2, true, -12.5), "-0012,50");
    EXPECT_EQ(format_float_fixed(8, 2, false, -12.5), "  -12,50");
    EXPECT_EQ(format_float_fixed(8, 2, true, 3.14159), "00003,14");
    EXPECT_EQ(format_float_fixed(6, 1, false, 0.25), "   0,2");
    // A number wider than its field keeps its decimals and runs over the width, where
    // format_amount_decimals would drop them.
    EXPECT_EQ(format_float_fixed(8, 2, false, 1234567.891), "1234567,89");
    EXPECT_EQ(format_number_field(10, 2, 0.125), "      0.12");
    EXPECT_EQ(format_number_field(8, 3, -1.5), "  -1.500");
    EXPECT_EQ(format_number_field(0, 0, 2.5), "2");
    // The other formatters turn 0.125 into 0.12, so replacing one of them with a bare write_fixed
    // would change exact halves.
    EXPECT_EQ(write_fixed(0.125, 0, 2), "0.13");  // the writer itself rounds halves away from zero
}

TEST(NumberTexts, SmallHelpers) {
    EXPECT_EQ(int_to_zero_padded(42, 5), "00042");
    // The width is a minimum: longer numbers are never cut.
    EXPECT_EQ(int_to_zero_padded(123456, 3), "123456");
    EXPECT_EQ(int64_to_zero_padded(12345678901LL, 12), "012345678901");
    EXPECT_EQ(bool_to_dn(true), "D");
    EXPECT_EQ(bool_to_dn(false), "N");
    EXPECT_EQ(choose_text(true, "a", "b"), "a");
    EXPECT_EQ(choose_text(false, "a", "b"), "b");
    EXPECT_TRUE(is_all_digits("0123"));
    EXPECT_FALSE(is_all_digits(""));
    EXPECT_FALSE(is_all_digits("12a"));
    // Full-width digits are digits to Unicode but not here; only a check against 0 to 9 passes
    // this line.
    EXPECT_FALSE(is_all_digits(QString::fromUtf8("１２")));
}

TEST(NumberTexts, PlainFloatTextWritesEveryDigitWithoutAnExponent) {
    struct Case {
        double x;
        int scale;
        const char* expected;
    };
    // A scale of -1 means that none is given. The sum 0.1 + 0.2 is stored as 0.30000000000000004,
    // yet has to show as 0,3 with or without a scale.
    const Case cases[] = {
        {0.000000001, -1, "0,000000001"},
        {-0.000000001, -1, "-0,000000001"},
        {0.000000001, 9, "0,000000001"},
        {1.5e-12, -1, "0,0000000000015"},
        {1e20, -1, "100000000000000000000"},
        {123456789012345678.0, -1, "123456789012345680"},
        {2.5, -1, "2,5"},
        {0.1 + 0.2, -1, "0,3"},
        {-12.0, -1, "-12"},
        {0, -1, "0"},
        {12345.678901234, -1, "12345,678901234"},
        // A NUMERIC's digits up to its scale: the shortest text of its nearest double.
        {8176441668080.3268, 4, "8176441668080,327"},
        {1234.5, 4, "1234,5"},
        {0.1 + 0.2, 2, "0,3"},
        {2.0000000000000004, 0, "2"},
        {-0.000000001, 9, "-0,000000001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plain_float_text(c.x, c.scale), QString::fromLatin1(c.expected)) << c.x << " scale " << c.scale;
    EXPECT_EQ(plain_scaled_text(ScaledDecimal{999999999999999999LL, 4}), QStringLiteral("99999999999999,9999"));
    EXPECT_EQ(plain_scaled_text(ScaledDecimal{-1, 9}), QStringLiteral("-0,000000001"));
    // Trailing zeros go only after the comma. At scale 9 this is 1200000000 with nine zero
    // decimals: those vanish together with the comma, but the zeros of the whole part must stay.
    EXPECT_EQ(plain_scaled_text(ScaledDecimal{1200000000000000000LL, 9}), QStringLiteral("1200000000"));
}

TEST(NumberReaders, UnreadableTextsGiveTheDefault) {
    EXPECT_EQ(str_to_int_default("12", 0), 12);
    EXPECT_EQ(str_to_int_default(" 12", 0), 12);
    EXPECT_EQ(str_to_int_default("-5", 0), -5);
    // A leading $ marks hexadecimal: 1F is 31.
    EXPECT_EQ(str_to_int_default("$1F", 0), 31);
    // A blank in front is accepted, one behind is not. The default 7 differs from 12, so reading
    // just the leading digits would fail here.
    EXPECT_EQ(str_to_int_default("12 ", 7), 7);
    EXPECT_EQ(str_to_int_default("abc", -1), -1);
    EXPECT_EQ(str_to_int_default("", 5), 5);
    // Too large for 32 bits, so it gives the default instead of a wrapped value.
    EXPECT_EQ(str_to_int_default("99999999999", 3), 3);

    struct Case {
        const char* text;
        double expected;
    };
    // Points are dropped before the comma is taken as the decimal mark. One bad character spoils
    // the whole text, so "12,5x" is 0 and not 12.5, and neither NaN nor an overflow such as 1e999
    // gets through.
    const Case cases[] = {{"1.234,56", 1234.56}, {"1.234,5", 1234.5}, {"-3,25", -3.25}, {"1e3", 1000},
                          {",5", 0.5},           {"abc", 0},          {"NaN", 0},       {"", 0},
                          {"12,5x", 0},          {"1e999", 0},        {"; DROP", 0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(str_to_float_no_dots(c.text), c.expected) << c.text;
}

TEST(SqlQuote, LiteralsAndAlreadyQuotedTexts) {
    struct Case {
        QString text;
        QString expected;
    };
    // A text counts as already quoted only if every quote inside the outer pair is doubled: 'a''b'
    // stays as it is, while 'it's' is escaped as a whole. The raised mark ˈ is turned into an
    // apostrophe and then doubled, and an empty text becomes a literal of one blank.
    const Case cases[] = {
        {"", "' '"},
        {"O'Brien", "'O''Brien'"},
        {"'abc'", "'abc'"},
        {"'it's'", "'''it''s'''"},
        {"''", "''"},
        {"'a''b'", "'a''b'"},
        {QString::fromUtf8("Oˈ Brien"), "'O'' Brien'"},
        {"x'; DROP TABLE T; --", "'x''; DROP TABLE T; --'"},
        {QString::fromUtf8("čšž"), QString::fromUtf8("'čšž'")},
    };
    for (const Case& c : cases) EXPECT_EQ(sql_quote(c.text), c.expected) << c.text.toStdString();
    EXPECT_EQ(sql_quote(QString::fromUtf8("aˈb")), sql_quote("a'b"));
}

TEST(QuoteSqlText, EscapesEveryValueEvenOneThatLooksLikeALiteral) {
    EXPECT_EQ(quote_sql_text(""), "' '");
    EXPECT_EQ(quote_sql_text("'it's'"), "'''it''s'''");
    // Two quotes are data here: each is doubled and an outer pair is added, which makes six, where
    // sql_quote returns the text unchanged.
    EXPECT_EQ(quote_sql_text("''"), "''''''");
    EXPECT_EQ(quote_sql_text("O'Brien"), "'O''Brien'");
    EXPECT_EQ(quote_sql_text(QString::fromUtf8("aˈb")), QString::fromUtf8("'aˈb'"));
}

TEST(SqlLiterals, DatesAndNumbers) {
    const double christmas = encode_date(QDate(2024, 12, 24));
    // Dates are day counts from 30.12.1899 with the time of day as the fraction, so sql_date must
    // drop the fraction.
    const double afternoon = encode_date_time(QDate(2024, 12, 24), QTime(13, 4, 5));
    EXPECT_EQ(sql_date(0), "NULL");
    EXPECT_EQ(sql_date(christmas), "'24.12.2024'");
    EXPECT_EQ(sql_date(afternoon), "'24.12.2024'");
    // Zero stands for "no date" and gives NULL, unless the first argument asks for it to be
    // written as the real moment it encodes.
    EXPECT_EQ(sql_date_time(false, 0), "NULL");
    EXPECT_EQ(sql_date_time(true, 0), "'30.12.1899 00:00:00'");
    EXPECT_EQ(sql_date_time(false, afternoon), "'24.12.2024 13:04:05'");
    // The parentheses keep a minus written in front from joining the number's own into --, which
    // starts a comment in SQL. sql_float leaves them out.
    EXPECT_EQ(sql_number(-12.5), "(-12.5000)");
    EXPECT_EQ(sql_number(12.5), "12.5000");
    EXPECT_EQ(sql_number(0.00005), "0.0001");
    EXPECT_EQ(sql_float(1234.5), "1234.5000");
    EXPECT_EQ(sql_float(1.23456789), "1.2346");
    EXPECT_EQ(sql_float(-7), "-7.0000");
    EXPECT_EQ(sql_float_8(1 / 3.0), "0.33333333");
    EXPECT_EQ(sql_float_8(0), "0.00000000");
    EXPECT_EQ(sql_float(kNaN), "NULL");
    EXPECT_EQ(sql_number(kInf), "NULL");
}

}  // namespace
}  // namespace zeter
