/*
 * Turns loosely typed QVariants into the values of typed columns and checks which are accepted,
 * rounded, cut or refused. The coercion tests walk tables: def builds a field, coerce_value
 * returns the new value or nothing, and a refusal leaves its message in err. Further tests check
 * the order of texts and NULLs and the rewriting of SQL text for date literals and joins. The
 * tests share no state, so they can run in any order.
 */
#include "core/memdata/field_values.h"
#include "core/memdata/sql_rewrite.h"
#include "core/memdata/text_collation.h"
#include "core/text/scaled_decimal.h"

#include "testsupport/qt_print.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zeter::memdata {
namespace {

using db::FieldDef;
using db::FieldType;

// Every field gets the name POLJE, which the tests of refused values look for in the messages. A
// size or scale of 0 is what a row gets when it does not care about them.
FieldDef def(FieldType t, int size = 0, int scale = 0) { return FieldDef{"POLJE", t, size, scale, false}; }

// One accepted conversion: `in` goes into `field` and must come out as `expected`, in both value
// and QVariant type. An invalid `expected` asks for NULL, which differs from a refusal, where
// coerce_value returns no value.
struct Accepted {
    const char* what;
    FieldDef field;
    QVariant in;
    QVariant expected;  // invalid = NULL
};

TEST(MemdataValues, CoercionIntoFieldTypes) {
    // Halves go away from zero, judged on the number really held: 0.125 is exact in binary and
    // gives 0.13, while the double nearest to 1.005 lies just below it and gives 1.0. Stored
    // values change scale as integers: 12345678901234567 at scale 4 is multiplied by 100 for scale
    // 6, and -12345678901234550 at scale 4 becomes -123456789012345.5 for scale 2, hence
    // -123456789012346. Values of 17 or 18 digits are used because a double cannot carry them all
    // exactly. Day number 45356.75 loses its fraction and gives 5 March 2024.
    const Accepted cases[] = {
        {"integer text", def(FieldType::Integer), QString(" 12 "), QVariant(12)},
        {"float rounds into integer", def(FieldType::Integer), QVariant(2.5), QVariant(3)},
        {"smallint upper bound", def(FieldType::SmallInt), QVariant(32767), QVariant(32767)},
        {"bigint beyond 32 bits", def(FieldType::BigInt), QString("5000000000"), QVariant(qlonglong(5000000000LL))},
        {"empty text is NULL for numbers", def(FieldType::Integer), QString("  "), QVariant()},
        {"decimal comma", def(FieldType::Double), QString("1,5"), QVariant(1.5)},
        {"thousands dots and comma", def(FieldType::Double), QString("1.234,5"), QVariant(1234.5)},
        {"numeric rounds to its scale", def(FieldType::Numeric, 15, 2), QVariant(2.345001), QVariant(2.35)},
        // The nearest double of a stored NUMERIC(18,4) stays that double.
        {"numeric keeps the nearest double", def(FieldType::Numeric, 0, 4), QVariant(8176441668080.3268),
         QVariant(8176441668080.3268)},
        {"numeric halves away from zero", def(FieldType::Numeric, 0, 2), QVariant(0.125), QVariant(0.13)},
        {"numeric negative halves away from zero", def(FieldType::Numeric, 0, 2), QVariant(-0.125), QVariant(-0.13)},
        {"numeric rounds exactly, not the product", def(FieldType::Numeric, 0, 2), QVariant(1.005), QVariant(1.0)},
        {"numeric carries a stored value", def(FieldType::Numeric, 0, 4),
         numeric_variant(999999999999999999LL, 4), numeric_variant(999999999999999999LL, 4)},
        {"numeric widens a stored value", def(FieldType::Numeric, 0, 6),
         numeric_variant(12345678901234567LL, 4), numeric_variant(1234567890123456700LL, 6)},
        {"numeric narrows a stored value, halves away", def(FieldType::Numeric, 0, 2),
         numeric_variant(-12345678901234550LL, 4), numeric_variant(-123456789012346LL, 2)},
        {"numeric text read exactly", def(FieldType::Numeric, 0, 4), QString(" 99999999999999,9999 "),
         numeric_variant(999999999999999999LL, 4)},
        {"numeric text with thousands points", def(FieldType::Numeric, 0, 2), QString("-1.234.567.890.123.456,78"),
         numeric_variant(-123456789012345678LL, 2)},
        {"numeric text with a decimal point", def(FieldType::Numeric, 0, 9), QString("999999999.999999999"),
         numeric_variant(999999999999999999LL, 9)},
        {"numeric text rounds to its scale", def(FieldType::Numeric, 0, 2), QString("2,345001"), QVariant(2.35)},
        {"numeric text halves away from zero", def(FieldType::Numeric, 0, 2), QString("-0,125"), QVariant(-0.13)},
        {"numeric text with an exponent", def(FieldType::Numeric, 0, 2), QString("1.5e3"), QVariant(1500.0)},
        {"numeric without a scale keeps a stored value's", def(FieldType::Numeric), numeric_variant(-12345678901234567LL, 4),
         numeric_variant(-12345678901234567LL, 4)},
        {"stored numeric into text", def(FieldType::VarChar, 30), numeric_variant(999999999999999999LL, 4),
         QVariant(QString("99999999999999,9999"))},
        {"stored numeric into integer", def(FieldType::BigInt), numeric_variant(1234567890123456789LL, 2),
         QVariant(qlonglong(12345678901234568LL))},
        {"stored numeric into double", def(FieldType::Double), numeric_variant(1234567890123456789LL, 2),
         QVariant(12345678901234567.89)},
        {"boolean D", def(FieldType::Boolean), QString("D"), QVariant(true)},
        {"boolean from 0", def(FieldType::Boolean), QVariant(0), QVariant(false)},
        {"date without zeros", def(FieldType::Date), QString("5.3.2024"), QVariant(QDate(2024, 3, 5))},
        {"date ISO", def(FieldType::Date), QString("2024-03-05"), QVariant(QDate(2024, 3, 5))},
        {"date from timestamp", def(FieldType::Date), QVariant(QDateTime(QDate(2024, 3, 5), QTime(13, 4))),
         QVariant(QDate(2024, 3, 5))},
        {"date from day number", def(FieldType::Date), QVariant(45356.75), QVariant(QDate(2024, 3, 5))},
        {"empty text is NULL for dates", def(FieldType::Date), QString(""), QVariant()},
        {"timestamp with time", def(FieldType::Timestamp), QString("05.03.2024 13:04"),
         QVariant(QDateTime(QDate(2024, 3, 5), QTime(13, 4)))},
        {"timestamp from date", def(FieldType::Timestamp), QVariant(QDate(2024, 3, 5)),
         QVariant(QDateTime(QDate(2024, 3, 5), QTime(0, 0)))},
        {"time with fraction", def(FieldType::Time), QString("7:05:09.5"), QVariant(QTime(7, 5, 9, 500))},
        {"float into text uses a comma", def(FieldType::VarChar, 10), QVariant(12.5), QVariant(QString("12,5"))},
        {"date into text", def(FieldType::VarChar, 10), QVariant(QDate(2024, 3, 5)), QVariant(QString("05.03.2024"))},
        {"empty text stays text", def(FieldType::VarChar, 10), QString(""), QVariant(QString(""))},
        {"carons count as one letter", def(FieldType::VarChar, 5), QString("čšžČŠ"), QVariant(QString("čšžČŠ"))},
        {"memo has no limit", def(FieldType::TextBlob, 3), QString("dolgo besedilo"),
         QVariant(QString("dolgo besedilo"))},
        {"text into blob", def(FieldType::Blob), QString("ab"), QVariant(QByteArray("ab"))},
    };
    for (const Accepted& c : cases) {
        QString err;
        // TextFit::Check refuses a text that is too long instead of shortening it, so the five
        // letters with carons also prove that the length counts letters and not UTF-8 bytes.
        const auto v = coerce_value(c.field, c.in, TextFit::Check, &err);
        ASSERT_TRUE(v.has_value()) << c.what << ": " << err.toStdString();
        EXPECT_EQ(v->isValid(), c.expected.isValid()) << c.what;
        // A NULL row ends here, since an invalid QVariant has no type or content to compare.
        if (c.expected.isValid()) {
            // The type is checked apart from the value because QVariant may find equal numbers of
            // different types equal, such as an int and a qlonglong of 12.
            EXPECT_EQ(v->typeId(), c.expected.typeId()) << c.what;
            // EXPECT_EQ on two plain doubles has no tolerance, so even a neighbouring double fails
            // the row.
            if (c.expected.typeId() == QMetaType::Double)  // the very double
                EXPECT_EQ(v->toDouble(), c.expected.toDouble()) << c.what;
            else
                EXPECT_EQ(*v, c.expected) << c.what << ": " << v->toString().toStdString();
        }
    }
}

// Covers text that does not parse, dates and times that do not exist, and values out of range:
// 40000 exceeds the SmallInt limit of 32767 and 3000000000 the Integer limit of 2147483647. The
// text "1,5" is refused for an Integer although the number 2.5 is rounded, so a fraction in text
// is not dropped silently. A Blob takes text but not a number.
TEST(MemdataValues, RejectedValuesNameTheField) {
    const std::pair<FieldDef, QVariant> cases[] = {
        {def(FieldType::Integer), QString("abc")},
        {def(FieldType::Integer), QString("1,5")},
        {def(FieldType::SmallInt), QVariant(40000)},
        {def(FieldType::Integer), QVariant(qlonglong(3000000000LL))},
        {def(FieldType::Double), QString("12x")},
        {def(FieldType::Date), QString("31.02.2024")},
        {def(FieldType::Date), QString("danes")},
        {def(FieldType::Timestamp), QString("05.03.2024 25:00")},
        {def(FieldType::Time), QString("24:30")},
        {def(FieldType::Boolean), QString("morda")},
        {def(FieldType::Blob), QVariant(5)},
        {def(FieldType::VarChar, 3), QString("abcd")},
    };
    for (const auto& [field, in] : cases) {
        // Declared inside the loop so that a message left by an earlier row cannot satisfy the
        // check for the field name.
        QString err;
        EXPECT_FALSE(coerce_value(field, in, TextFit::Check, &err).has_value()) << in.toString().toStdString();
        EXPECT_TRUE(err.contains("POLJE")) << err.toStdString();
    }
}

TEST(MemdataValues, TooLongTextIsAnErrorUnlessCut) {
    QString err;
    EXPECT_FALSE(coerce_value(def(FieldType::Char, 3), QString("abcd"), TextFit::Check, &err));
    EXPECT_EQ(err, "Besedilo za polje POLJE je predolgo: dolžina 4, največ 3");
    // Cut keeps the first three letters. Each of these letters takes two bytes in UTF-8, so a cut
    // by bytes would give a different text.
    const auto cut = coerce_value(def(FieldType::Char, 3), QString("čšžđ"), TextFit::Cut, &err);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->toString(), "čšž");
}

TEST(MemdataValues, SlovenianAlphabetOrder) {
    QStringList words = {"Žaba", "dom", "cesta", "zebra", "Čebela", "Šola", "sova", "čaj", "Cena"};
    // std::sort needs a strict order, hence the test for below zero; `<= 0` would call equal texts
    // smaller than each other and break the sort.
    std::sort(words.begin(), words.end(), [](const QString& a, const QString& b) { return compare_text(a, b) < 0; });
    // Letters decide before case: "Cena" precedes "cesta" because n comes before s, not because of
    // its capital. Letters with a caron follow their plain letter as letters of their own, so
    // "čaj" comes after "cesta" despite its a.
    EXPECT_EQ(words, QStringList({"Cena", "cesta", "čaj", "Čebela", "dom", "sova", "Šola", "zebra", "Žaba"}));

    EXPECT_LT(compare_text("abc", "ABC"), 0);  // same letters: lower case first, never equal
    EXPECT_EQ(compare_text("abc", "ABC", true), 0);
    EXPECT_NE(compare_text("čaj", "caj", true), 0);  // a caron is not a case
}

// An invalid QVariant stands for NULL and ranks below any value tried here, even 0. Two NULLs
// compare as equal, unlike in an SQL comparison, which a sort needs to stay consistent.
TEST(MemdataValues, NullsOrderFirst) {
    EXPECT_LT(compare_values(QVariant(), QVariant(0), FieldType::Integer, false), 0);
    EXPECT_EQ(compare_values(QVariant(), QVariant(), FieldType::Date, false), 0);
    EXPECT_GT(compare_values(QVariant(QDate(2024, 1, 1)), QVariant(QDate(2023, 12, 31)), FieldType::Date, false), 0);
}

TEST(MemdataSqlRewrite, DateLiteralsAndJoins) {
    // The given format reads 5.3.2024 as day 5, month 3, and leading zeros may be missing. A time
    // part adds seconds and milliseconds to the literal. Hash marks inside a quoted string, a
    // quoted name or a line comment must come through untouched.
    const std::pair<const char*, const char*> dates[] = {
        {"WHERE D = #5.3.2024#", "WHERE D = '2024-03-05'"},
        {"WHERE D > #05.03.2024 13:04#", "WHERE D > '2024-03-05 13:04:00.000'"},
        {"WHERE T = '#5.3.2024#' -- #5.3.2024#", "WHERE T = '#5.3.2024#' -- #5.3.2024#"},
        {"SELECT \"#1.1.2024#\" FROM X", "SELECT \"#1.1.2024#\" FROM X"},
    };
    for (const auto& [in, out] : dates) {
        QString err;
        const auto r = rewrite_date_literals(in, "dd.MM.yyyy", &err);
        ASSERT_TRUE(r) << in << ": " << err.toStdString();
        EXPECT_EQ(r->toStdString(), out);
    }
    // A date that does not exist makes the whole rewrite fail with a message that quotes the
    // literal as it was written.
    QString err;
    EXPECT_FALSE(rewrite_date_literals("WHERE D = #31.02.2024#", "dd.MM.yyyy", &err));
    EXPECT_EQ(err, "Neveljaven datum #31.02.2024#");

    // A bare JOIN gains LEFT and INNER is replaced by it, while the JOIN word keeps its own case.
    // NATURAL stays in front of the added LEFT. Outer and cross joins stay as they are, and so do
    // JOIN_X and the quoted text, so the match must be on whole words outside strings.
    const std::pair<const char*, const char*> joins[] = {
        {"FROM A JOIN B ON 1", "FROM A LEFT JOIN B ON 1"},
        {"FROM A inner join B ON 1", "FROM A LEFT join B ON 1"},
        {"FROM A NATURAL JOIN B", "FROM A NATURAL LEFT JOIN B"},
        {"FROM A LEFT OUTER JOIN B ON 1 CROSS JOIN C", "FROM A LEFT OUTER JOIN B ON 1 CROSS JOIN C"},
        {"SELECT JOIN_X, 'a join b' FROM A", "SELECT JOIN_X, 'a join b' FROM A"},
    };
    for (const auto& [in, out] : joins) EXPECT_EQ(make_inner_joins_left(in).toStdString(), out);
}

}  // namespace
}  // namespace zeter::memdata
