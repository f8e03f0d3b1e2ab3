// Date text completion on 15 January 2026: short forms, the year-change rule, two-digit
// years, and the texts that are no date (with their message).
#include "forms/typing/date_completion.h"
#include "forms/typing/entry_today.h"
#include "testsupport/recording_ui.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

// gtest builds a new fixture for each test, so today is set again before every one and reset to
// std::nullopt afterwards; no result depends on the clock, and no later test inherits the date.
class DateCompletion : public ::testing::Test {
protected:
    DateCompletion() { set_entry_today(QDate(2026, 1, 15)); }
    ~DateCompletion() override { set_entry_today(std::nullopt); }
    test::RecordingUiGuard ui;
};

TEST_F(DateCompletion, ShortFormsTable) {
    struct Case {
        const char* text;
        const char* format;
        // With the flag set, a month from from_month on falls into the year before: from 12,
        // "1512" becomes 15.12.2025 while "1511" stays in 2026; from 10, "1510" already becomes
        // 15.10.2025. Without the flag "1512" is 15.12.2026.
        bool previous_year;
        int from_month;
        const char* completed;
    };
    const Case cases[] = {
        {"", "", true, 12, ""},
        {"   ", "", true, 12, ""},
        {"5", "", true, 12, "5.1.2026"},
        {"05", "", true, 12, "05.1.2026"},
        {"1512", "", true, 12, "15.12.2025"},
        {"15.12", "", true, 12, "15.12.2025"},
        {"15,12", "", true, 12, "15.12.2025"},
        {"1511", "", true, 12, "15.11.2026"},
        {"1512", "", false, 12, "15.12.2026"},
        {"1510", "", true, 10, "15.10.2025"},
        {"1.5", "", true, 12, "01.05.2026"},
        {"15.5.", "", true, 12, "15.05.2026"},
        {"15.12.25", "", true, 12, "15.12.2025"},
        {"1.1.85", "", true, 12, "1.1.1985"},
        {"1.1.999", "", true, 12, "1.1.1999"},
        {"150126", "", true, 12, "15.01.2026"},
        {"010185", "", true, 12, "01.01.1985"},
        {"15012026", "", true, 12, "15.01.2026"},
        {"1501202699", "", true, 12, "15.01.2026"},
        {"15 12 2025", "", true, 12, "15.12.2025"},
        {"15/12/2025", "", true, 12, "15.12.2025"},
        {"512", "", true, 12, "5.12.2025"},      // d + mm
        {"153", "", true, 12, "15.3.2026"},      // dd + m, its year by its own month
        {"15126", "", true, 12, "15.12.6"},      // dd mm y
        {"0326", "MM.yyyy", true, 12, "01.03.2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(complete_date_text(c.text, c.format, true, c.previous_year, c.from_month), c.completed);
    }
    // No row may raise a message, and that includes the empty and the blank text, which complete
    // to an empty string.
    EXPECT_TRUE(ui->messages().empty());
}

TEST_F(DateCompletion, TextsThatAreNoDateFailWithTheMessage) {
    struct Case {
        const char* text;
        // The message shows the text after completion, not as typed: dots are put in, and a
        // three-digit year has 1000 added, so "1.1.026" is shown as 1.1.1026.
        const char* shown;
    };
    const Case cases[] = {
        {"31022026", "31.02.2026"},  // no 31 February
        {"29022026", "29.02.2026"},  // 2026 is no leap year
        {"00000000", "00.00.0000"},
        {"1.1.026", "1.1.1026"},     // before 1899
        {"31.12.3000", "31.12.3000"},
        {"15.13.2026", "15.13.2026"},
        {"1a.5.2026", "1a.5.2026"},
        {"3.2026", "3.2026"},        // two fields under dd.MM.yyyy read as day and month
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Messages add up over the loop; without this the second case would find two of them.
        ui->clear_messages();
        EXPECT_EQ(complete_date_text_default(c.text, true, 12), kBadDateMark);
        // An assertion, because the next check reads element 0.
        ASSERT_EQ(ui->messages().size(), 1u);
        EXPECT_TRUE(ui->messages()[0].text.contains(QStringLiteral("Napačen datum! (") + c.shown + ")"))
            << ui->messages()[0].text.toStdString();
    }
    ui->clear_messages();
    // With the third argument false the bad date still returns the mark, but nothing is shown.
    // 2028 is a leap year, so the same day completes.
    EXPECT_EQ(complete_date_text("29022026", {}, false, true, 12), kBadDateMark);
    EXPECT_TRUE(ui->messages().empty());
    EXPECT_EQ(complete_date_text("29022028", {}, false, true, 12), "29.02.2028");
}

TEST_F(DateCompletion, TwoDigitYearsAndTheParserWindow) {
    EXPECT_EQ(expand_two_digit_year(76), 2076);
    EXPECT_EQ(expand_two_digit_year(77), 1977);
    EXPECT_EQ(expand_two_digit_year(0), 2000);
    // Only values below 100 are expanded; 100 comes back unchanged.
    EXPECT_EQ(expand_two_digit_year(100), 100);
    EXPECT_EQ(parse_entry_date("1.1.76"), QDate(1976, 1, 1));  // the parser's window is a year earlier
    EXPECT_EQ(parse_entry_date("5.3"), QDate(2026, 3, 5));
    // The parser needs at least day and month, and a fourth field makes it refuse the text.
    EXPECT_FALSE(parse_entry_date("5").has_value());
    EXPECT_FALSE(parse_entry_date("5.3.2026.1").has_value());
}

}  // namespace
}  // namespace zeter
