// Date and time texts and their parsing.
#include "core/text/date_text.h"

#include "testsupport/recording_ui.h"

#include <QDate>
#include <QTime>

#include "testsupport/qt_print.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

// The time parts default to zero, so a call with a date alone gives midnight, a whole number of
// days.
double at(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0) {
    return encode_date_time(QDate(y, m, d), QTime(h, min, s, ms));
}

TEST(DateValues, DayCountsAndTheTimeBeforeDayZero) {
    EXPECT_EQ(encode_date(QDate(1899, 12, 30)), 0);
    EXPECT_EQ(encode_date(QDate(2024, 12, 24)), 45650);
    // The whole part, cut towards zero, picks the day and the size of the fraction picks the time:
    // -1.25 is day -1 at 6:00, not 18:00 on day -2.
    EXPECT_DOUBLE_EQ(at(1899, 12, 29, 6), -1.25);  // the fraction still counts forwards
    EXPECT_EQ(decode_date(-1.25), QDate(1899, 12, 29));
    EXPECT_EQ(decode_time(-1.25), QTime(6, 0));
    // The last millisecond of a day must survive the trip through a double without rounding up to
    // the next midnight.
    EXPECT_EQ(decode_time(at(2024, 3, 5, 23, 59, 59, 999)), QTime(23, 59, 59, 999));
    EXPECT_FALSE(is_valid_date_value(1e12));
    EXPECT_TRUE(is_valid_date_value(45650.5));
}

TEST(FormatDateTime, FixedFormats) {
    // Minute 4 and second 5 have one digit, so the expected texts also show the zero padding.
    const double x = at(2024, 12, 24, 13, 4, 5, 250);
    EXPECT_EQ(format_date_time_seconds(x), "24.12.2024 13:04:05");
    EXPECT_EQ(format_date_hour_minute(x), "24.12.2024 13:04");
    EXPECT_EQ(format_date_time_month_first(x), "12.24.2024 13:04:05");
    EXPECT_EQ(format_time(true, x), "13:04:05");
    EXPECT_EQ(format_time(false, x), "13:04");
    // Zero stands for "no value" here, not for midnight on day zero: the time formats give a blank
    // mask and the date format gives spaces.
    EXPECT_EQ(format_time(true, 0), "__:__:__");
    EXPECT_EQ(format_time(false, 0), "__:__");
    EXPECT_EQ(format_date_time("DD.MM.YYYY", 0), QString(10, ' '));
    EXPECT_EQ(format_date_time("d.m.yy", at(2024, 3, 5)), "5.3.24");
    EXPECT_EQ(format_date_time("YYYY-MM-DD hh:nn:ss.zzz", x), "2024-12-24 13:04:05.250");
    EXPECT_EQ(format_date_time("hh:mm", x), "13:04");  // m after an hour is the minute
    // The slash comes out as a dot here, unlike in format_date_custom, and the quoted text is
    // copied without its quotes.
    EXPECT_EQ(format_date_time("dd/mm/yyyy \"ob\" h:mm", x), "24.12.2024 ob 13:04");
}

TEST(FormatDateCustom, SeparatorsComeFromTheFormat) {
    EXPECT_EQ(format_date_custom("DD.MM.YYYY HH:MM", at(2024, 12, 24, 13, 4)), "24.12.2024 13:04 ");
    EXPECT_EQ(format_date_custom("dd/mm/yyyy", at(2024, 12, 24)), "24/12/2024");
    EXPECT_EQ(format_date_custom("YYYY-MM-DD", at(2024, 12, 24)), "2024-12-24");
    // A time of day in the value leaves a trailing space even when the format asks for no time;
    // the midnight values above get none.
    EXPECT_EQ(format_date_custom("dd.mm.yyyy", at(2024, 12, 24, 8)), "24.12.2024 ");
    EXPECT_EQ(format_date_custom("DD.MM.YYYY", 0), QString(8, ' '));
}

TEST(MonthYear, FormatAndParse) {
    EXPECT_EQ(format_month_year(3, 2024, true, ""), "03.2024");
    // The flag chooses a leading zero or a leading space for a one-digit month; an empty or blank
    // separator falls back to a dot.
    EXPECT_EQ(format_month_year(3, 2024, false, ""), " 3.2024");
    EXPECT_EQ(format_month_year(3, 2024, true, "  "), "03.2024");
    EXPECT_EQ(format_month_year(11, 2024, false, "/"), "11/2024");
    EXPECT_EQ(format_month_year(0, 2024, true, "."), QString(7, ' '));

    struct Case {
        const char* text;
        const char* separator;
        int month, year;
    };
    // A lone number from 1 to 12 is a month in the fallback year, so "3" gives 3 and 2025. "13"
    // cannot be a month and becomes the year 13. An unreadable month gives 0 but keeps the year.
    const Case cases[] = {{"3.2024", "", 3, 2024}, {"2024", ".", 0, 2024}, {"3", ".", 3, 2025},
                          {"13", ".", 0, 13},      {"", ".", 0, 0},         {"ab.2024", ".", 0, 2024},
                          {"03/2024", "/", 3, 2024}, {" 7.1999 ", ".", 7, 1999}, {"x", ".", 0, 0}};
    for (const Case& c : cases) {
        const MonthYear r = parse_month_year(c.text, c.separator, 2025);
        EXPECT_EQ(r.month, c.month) << c.text;
        EXPECT_EQ(r.year, c.year) << c.text;
    }
}

TEST(ParseDateText, OneDigitPartsAndEveryWayToFail) {
    struct Case {
        const char* text;
        QDate expected;  // invalid: 0
    };
    // One-digit days and months pass, but the year needs four digits and the day must exist in
    // that month. Failure returns 0, which is also the value of 30.12.1899, so a caller cannot
    // tell the two apart.
    const Case cases[] = {
        {"29.2.2024", QDate(2024, 2, 29)}, {"1.2.2024", QDate(2024, 2, 1)},  {"12.1.2024", QDate(2024, 1, 12)},
        {"1.12.2024", QDate(2024, 12, 1)}, {"01.02.2024", QDate(2024, 2, 1)}, {" 5.3.2024 ", QDate(2024, 3, 5)},
        {"29.2.2023", {}},                 {"31.02.2024", {}},                {"1.1.24", {}},
        {"1.1.99", {}},                    {"2024-01-05", {}},                {"12.13.2024", {}},
        {"00.01.2024", {}},                {"5.3.0999", {}},                  {"ab.cd.efgh", {}},
        {"", {}},                          {"1.1.2024'; --", {}},
    };
    for (const Case& c : cases) {
        const double d = parse_date_text(c.text);
        if (c.expected.isValid())
            EXPECT_EQ(decode_date(d), c.expected) << c.text;
        else
            EXPECT_EQ(d, 0) << c.text;
    }
    EXPECT_EQ(days_in_month(2, 2024), 29);
    // 1900 divides by 100 but not by 400, so it is no leap year, while 2000 is.
    EXPECT_EQ(days_in_month(2, 1900), 28);
    EXPECT_EQ(days_in_month(2, 2000), 29);
    EXPECT_EQ(days_in_month(4, 2023), 30);
    EXPECT_EQ(days_in_month(13, 2023), 0);
}

TEST(DateTimePart, PartsAndAWrongCode) {
    test::RecordingUiGuard ui;
    const double x = at(2024, 12, 24, 13, 4, 5, 250);
    const int expected[] = {24, 12, 2024, 13, 4, 5, 250};
    for (int code = 0; code <= 6; ++code) EXPECT_EQ(date_time_part(code, x), expected[code]) << code;
    // The hour keeps the sign of the value, whereas decode_time reads the same -1.25 as 6:00.
    EXPECT_EQ(date_time_part(3, -1.25), -6);
    // A code below the range gives 0 silently; one above it gives 0 and also reports a message.
    EXPECT_EQ(date_time_part(-1, x), 0);
    EXPECT_TRUE(ui->messages().empty());
    EXPECT_EQ(date_time_part(7, x), 0);
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_TRUE(ui->last_message().text.startsWith(QString::fromUtf8("Napačen parameter")));
}

}  // namespace
}  // namespace zeter
