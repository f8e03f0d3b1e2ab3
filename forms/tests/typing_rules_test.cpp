// Keystroke tables of the typing rules: calculator-style numbers, HH:MM overwrite and
// the commit of a time, for each family of edit where the rules differ.
#include "forms/typing/number_mask.h"
#include "forms/typing/numeric_typing.h"
#include "forms/typing/time_typing.h"

#include <Qt>

#include <gtest/gtest.h>

#include <ostream>

namespace zeter {

// GoogleTest finds this by the argument's namespace, so it must stay in zeter next to EditText and
// outside the unnamed namespace. Without it a failed comparison would not show text, caret and
// selection readably.
void PrintTo(const EditText& e, std::ostream* os) {
    *os << '"' << e.text.toStdString() << "\" caret " << e.caret << " sel " << e.selection;
}

namespace {

const QString kAmount = QStringLiteral("###,###,###,##0.00");

// The family defaults to NumericEdit, so tests name it only where another kind of edit is meant.
NumberRules rules(NumberKind kind, const QString& mask, NumberFamily family = NumberFamily::NumericEdit) {
    NumberRules r;
    r.kind = kind;
    r.mask = mask;
    r.family = family;
    return r;
}

// Keys of a sequence: '\b' is Backspace, 'D' Delete.
EditText type(EditText e, const QString& keys, const NumberRules& r) {
    // Delete needs two routes: with a selection the selected part goes, otherwise the character
    // after the caret. Since 'D' is taken as that key, it cannot serve as a typed letter in the
    // tables.
    for (QChar k : keys) {
        if (k == QLatin1Char('D'))
            e.selection > 0 ? delete_numeric_selection(e, r) : delete_numeric_char(e, false, r);
        else
            type_numeric_key(e, k, r);
    }
    return e;
}

TEST(NumberMask, FormatsThroughTheMaskWithProgramSeparators) {
    struct Case {
        const char* mask;
        double value;
        const char* text;
    };
    // Masks use a comma for groups and a point for decimals, while the output swaps them. A value
    // that rounds to zero loses its minus, so -0.001 gives "0,00", and optional decimals vanish,
    // so 2.5 gives "2,5". 2.675 must give "2,68" although the nearest double lies slightly below
    // it.
    const Case cases[] = {
        {"###,###,###,##0.00", 1234.56, "1.234,56"}, {"###,###,###,##0.00", 0, "0,00"},
        {"###,###,###,##0.00", -1234567.891, "-1.234.567,89"}, {"###0.00", 1234.5, "1234,50"},
        {"#####0", 42, "42"}, {"###0.00", -0.001, "0,00"}, {"#,##0.0###", 2.5, "2,5"},
        {"###0.00", 2.675, "2,68"}, {"#,##0", 999999, "999.999"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_number_mask(c.mask, c.value), c.text) << c.mask << ' ' << c.value;
    EXPECT_EQ(mask_decimals("###,###,###,##0.00"), 2);
    EXPECT_EQ(mask_decimals("#####0"), 0);
    // The fallback of -1 turns a failed reading into a plain mismatch instead of an access to an
    // empty optional.
    EXPECT_EQ(read_number_text("1.234,56").value_or(-1), 1234.56);
    EXPECT_FALSE(read_number_text("12,3,4").has_value());  // two decimal separators
    EXPECT_FALSE(read_number_text("").has_value());
}

TEST(NumericTyping, CalculatorStyleKeystrokeTable) {
    // Three masks for three limits: the amount has groups and room for twelve digits before the
    // comma, "###0.00" has room for four, and "#####0" has room for six and no decimals.
    const NumberRules amount = rules(NumberKind::Currency, kAmount);
    const NumberRules short_amount = rules(NumberKind::Float, "###0.00");
    const NumberRules integer = rules(NumberKind::Integer, "#####0");
    struct Case {
        const char* name;
        NumberRules r;
        // Holds text, caret and selection length. Caret positions count every character, group
        // points included: after typing 1234 the text is "1.234,00" and the caret is 5, not 4.
        EditText start;
        const char* keys;
        EditText expected;
    };
    // The decimals stay filled: Backspace after 56 writes a zero and gives 50, while Delete in
    // front of 56 pulls the 6 forward and gives 60. The separators are only stepped over. Removing
    // the selected 234 from "1.234,56" leaves "1,56", and losing the last whole digit leaves a 0.
    // A minus takes no digit place, so "-123,00" still accepts a fourth digit.
    const Case cases[] = {
        {"digits into zero", amount, {"0,00", 0, 0}, "1", {"1,00", 1, 0}},
        {"second digit inserted", amount, {"0,00", 0, 0}, "12", {"12,00", 2, 0}},
        {"group point appears", amount, {"0,00", 0, 0}, "1234", {"1.234,00", 5, 0}},
        {"decimal key jumps", amount, {"1.234,00", 5, 0}, ",", {"1.234,00", 6, 0}},
        {"point is the decimal key", amount, {"1.234,00", 5, 0}, ".56", {"1.234,56", 8, 0}},
        {"no digit after the last decimal", amount, {"1.234,56", 8, 0}, "7", {"1.234,56", 8, 0}},
        {"minus", amount, {"1.234,56", 8, 0}, "-", {"-1.234,56", 9, 0}},
        {"second minus changes nothing", amount, {"-1.234,56", 9, 0}, "-", {"-1.234,56", 9, 0}},
        {"plus removes the minus", amount, {"-1.234,56", 9, 0}, "+", {"1.234,56", 8, 0}},
        {"minus zero keeps its minus", amount, {"0,00", 0, 0}, "-5", {"-5,00", 2, 0}},
        {"backspace in the decimals", amount, {"1.234,56", 8, 0}, "\b", {"1.234,50", 7, 0}},
        {"backspace behind the comma", amount, {"1.234,56", 6, 0}, "\b", {"1.234,56", 5, 0}},
        {"backspace of the only digit", amount, {"5,25", 1, 0}, "\b", {"0,25", 1, 0}},
        {"backspace of the only digit after a minus", amount, {"-5,25", 2, 0}, "\b", {"-0,25", 1, 0}},
        {"backspace removes a group", amount, {"1.234,56", 5, 0}, "\b", {"123,56", 3, 0}},
        {"delete after the caret", amount, {"1.234,56", 6, 0}, "D", {"1.234,60", 6, 0}},
        {"delete in front of the comma", amount, {"1.234,56", 5, 0}, "D", {"1.234,56", 6, 0}},
        {"deleting a selection keeps the number whole", amount, {"1.234,56", 2, 3}, "D", {"1,56", 1, 0}},
        {"a digit replaces the whole text", amount, {"1.234,56", 0, 8}, "7", {"7,00", 1, 0}},
        {"star is zero", amount, {"1.234,56", 3, 0}, "*", {"0,00", 0, 0}},
        {"letters are dropped", amount, {"12,00", 2, 0}, "xa", {"12,00", 2, 0}},
        {"four digits fill ###0.00", short_amount, {"1234,00", 4, 0}, "5", {"1234,00", 4, 0}},
        {"a minus makes room for one more", short_amount, {"-123,00", 4, 0}, "4", {"-1234,00", 5, 0}},
        {"integer typed as is", integer, {"0", 0, 0}, "105", {"105", 3, 0}},
        {"integer has no decimal key", integer, {"12", 2, 0}, ",", {"12", 2, 0}},
        {"integer capacity is the mask", integer, {"123456", 3, 0}, "7", {"123456", 3, 0}},
        {"integer backspace to zero", integer, {"5", 1, 0}, "\b", {"0", 1, 0}},
        {"integer backspace to minus zero", integer, {"-5", 2, 0}, "\b", {"-0", 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(type(c.start, QString::fromLatin1(c.keys), c.r), c.expected);
    }
}

TEST(NumericTyping, FamiliesDifferWhereTheirEditsDo) {
    // The data-aware edit writes integers whole and has no capacity; its "*" puts the
    // caret behind the 0; a lost minus comes back in front.
    const NumberRules db_int = rules(NumberKind::Integer, "#####0", NumberFamily::DataEdit);
    // The leading zeros go and eight digits remain, although the mask has places for six; the same
    // mask stops a NumericEdit at six.
    EXPECT_EQ(type({"0", 1, 0}, "0071234567", db_int).text, "71234567");
    EXPECT_EQ(type({"123", 1, 0}, "*", db_int), (EditText{"0", 1, 0}));
    const NumberRules db_amount = rules(NumberKind::Currency, kAmount, NumberFamily::DataEdit);
    // Typing 0 over minus zero must not lose the sign, so that a following digit can still make a
    // negative amount.
    EXPECT_EQ(type({"-0,00", 1, 0}, "0", db_amount), (EditText{"-0,00", 2, 0}));
    EditText esc{"12,00", 2, 0};
    EXPECT_EQ(type_numeric_key(esc, QChar(kEscape), db_amount), KeyResult::Passed);

    // The grid editor's "*" deletes the whole text digit by digit.
    const NumberRules grid = rules(NumberKind::Currency, "###,###,###,##0.000", NumberFamily::GridEditor);
    // The result still has three decimals, as the mask asks, even though the digits were removed
    // one by one.
    EXPECT_EQ(type({"1.234,567", 4, 0}, "*", grid).text, "0,000");

    // Copy, paste and cut keys pass to the edit box; a read-only edit types nothing.
    EditText e{"1,00", 0, 0};
    // Passed leaves the key to the edit box, so the rules do not touch the text.
    for (char16_t k : {kCtrlC, kCtrlV, kCtrlX}) EXPECT_EQ(type_numeric_key(e, QChar(k), db_amount), KeyResult::Passed);
    NumberRules ro = db_amount;
    ro.read_only = true;
    EXPECT_EQ(type_numeric_key(e, QLatin1Char('5'), ro), KeyResult::Passed);
    // Covers both the clipboard keys and the digit sent to the read-only edit, since all of them
    // worked on the same e.
    EXPECT_EQ(e.text, "1,00");
}

// Time keys: a digit, or L/R/H/B for Left, Right, Home and Backspace.
EditText type_time(EditText e, const QString& keys) {
    // Results of the calls are ignored here, because the table compares the final text and caret.
    // Keys that are commands are checked separately below the table.
    for (QChar k : keys) {
        if (k == QLatin1Char('L'))
            move_in_time(e, Qt::Key_Left);
        else if (k == QLatin1Char('R'))
            move_in_time(e, Qt::Key_Right);
        else if (k == QLatin1Char('H'))
            move_in_time(e, Qt::Key_Home);
        else if (k == QLatin1Char('B'))
            move_in_time(e, Qt::Key_Backspace);
        else
            type_time_key(e, k);
    }
    return e;
}

TEST(TimeTyping, OverwriteKeystrokeTable) {
    struct Case {
        const char* name;
        EditText start;
        const char* keys;
        EditText expected;
    };
    // The text stays a valid time after each key. A 2 over the tens of 09 would give 29, so the
    // hour becomes 20; a 5 after it would give 25, so the hour falls to 00 and the caret returns
    // to the start. From an empty edit 1745 goes through 10:00, 17:00 and 17:40 to 17:45.
    // Backspace writes a zero over the digit before the selected one, skipping the colon, and at
    // the start over the first digit itself.
    const Case cases[] = {
        {"first hour digit", {"09:30", 0, 1}, "1", {"19:30", 1, 1}},
        {"hour over 23 keeps the tens", {"09:30", 0, 1}, "2", {"20:30", 1, 1}},
        {"then a wrong second digit", {"09:30", 0, 1}, "25", {"00:30", 0, 1}},
        {"three at the first position", {"09:30", 0, 1}, "3", {"00:30", 0, 1}},
        {"minute over 59", {"09:30", 3, 1}, "7", {"09:00", 3, 1}},
        {"caret skips the colon", {"09:30", 1, 1}, "5", {"05:30", 3, 1}},
        {"the last digit stays selected", {"09:30", 4, 1}, "5", {"09:35", 4, 1}},
        {"empty edit, digit above 2", {"", 0, 0}, "7", {"07:00", 3, 1}},
        {"empty edit, digit 1", {"", 0, 0}, "1", {"10:00", 1, 1}},
        {"full entry", {"", 0, 0}, "1745", {"17:45", 4, 1}},
        {"point on an empty edit", {"", 0, 0}, ".", {"00:00", 3, 0}},
        {"colon jumps to the minutes", {"09:30", 1, 1}, ":", {"09:30", 3, 0}},
        {"letters are dropped", {"09:30", 0, 1}, "x", {"09:30", 0, 1}},
        {"left over the colon", {"09:30", 3, 1}, "L", {"09:30", 1, 1}},
        {"right over the colon", {"09:30", 1, 1}, "R", {"09:30", 3, 1}},
        {"right stops before the end", {"09:30", 4, 1}, "R", {"09:30", 4, 1}},
        {"home does not move", {"09:30", 3, 1}, "H", {"09:30", 3, 1}},
        {"backspace zeroes the digit before", {"09:35", 4, 1}, "B", {"09:05", 3, 1}},
        {"backspace from the minutes skips the colon", {"09:35", 3, 1}, "B", {"00:35", 1, 1}},
        {"backspace at the start", {"19:35", 0, 1}, "B", {"09:35", 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(type_time(c.start, QString::fromLatin1(c.keys)), c.expected);
    }
    EditText e{"09:30", 0, 1};
    // These keys are reported as commands and the caller carries them out. The text must stay as
    // it was, which the last check on e confirms.
    EXPECT_EQ(type_time_key(e, QLatin1Char('*')), TimeKey::Now);
    EXPECT_EQ(type_time_key(e, QLatin1Char('+')), TimeKey::Later);
    EXPECT_EQ(type_time_key(e, QLatin1Char('-')), TimeKey::Earlier);
    EXPECT_EQ(type_time_key(e, QLatin1Char('/')), TimeKey::Clear);
    EXPECT_EQ(move_in_time(e, Qt::Key_Delete), TimeKey::Clear);
    EXPECT_EQ(move_in_time(e, Qt::Key_Tab), TimeKey::Passed);
    EXPECT_EQ(e.text, "09:30");

    // A click selects one digit. On the colon, position 2, it takes the digit before, and behind
    // the last character, position 5, it takes position 4.
    EditText click{"09:30", 2, 0};
    click_in_time(click);
    EXPECT_EQ(click, (EditText{"09:30", 1, 1}));
    click = {"09:30", 5, 0};
    click_in_time(click);
    EXPECT_EQ(click, (EditText{"09:30", 4, 1}));
}

TEST(TimeTyping, StepsWrapAndCommitRepairsOrRefuses) {
    // The seconds are dropped and not carried, so 23:59:40 plus one minute is exactly 0:00, and
    // the step wraps round midnight in both directions.
    EXPECT_EQ(step_time_minute(QTime(23, 59, 40), 1), QTime(0, 0));
    EXPECT_EQ(step_time_minute(QTime(0, 0), -1), QTime(23, 59));
    EXPECT_EQ(step_time_minute(QTime(9, 59), 1), QTime(10, 0));
    struct Case {
        const char* text;
        CommittedTime::Kind kind;
        QTime time;
        const char* repaired;
    };
    using K = CommittedTime::Kind;
    // A single minute digit is read as tens, so "9:5" is 9:50 and not 9:05. Missing hours or
    // minutes count as zero and outer spaces are trimmed. Refused texts such as "24:00" and
    // "12:60" come back unchanged, so they can be corrected.
    const Case cases[] = {
        {"9:5", K::Value, QTime(9, 50), "9:50"}, {"9:", K::Value, QTime(9, 0), "9:00"},
        {":30", K::Value, QTime(0, 30), "0:30"}, {" 17:45 ", K::Value, QTime(17, 45), "17:45"},
        {"24:00", K::Invalid, {}, "24:00"},      {"12:60", K::Invalid, {}, "12:60"},
        {"", K::Empty, {}, ""},                  {"ab:cd", K::Invalid, {}, "ab:cd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CommittedTime t = commit_time(c.text);
        EXPECT_EQ(t.kind, c.kind);
        // The time is compared for accepted texts only; for the other kinds the table leaves it at
        // a null QTime and makes no demand on it.
        if (c.kind == K::Value) {
            EXPECT_EQ(t.time, c.time);
        }
        EXPECT_EQ(t.text, c.repaired);
    }
}

}  // namespace
}  // namespace zeter
