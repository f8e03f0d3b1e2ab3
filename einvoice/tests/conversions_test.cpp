// The conversions of the readers: numbers with a decimal point, rounding, dates and
// tax numbers.

#include "einvoice/reader/conversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace zeter::einvoice {
namespace {

// These tests run the conversions over tables of texts and expected results, and over large
// generated ranges of numbers. Decimal readings are checked for the exact double, for the flag
// that marks whole hundredths, and for agreement between parse_decimal and its general form. Dates
// go from text to a day number and back to QDate, so both directions are tested together. Where a
// loop would repeat one failure many times, it stops at the first fatal one; elsewhere
// SCOPED_TRACE or the streamed text names the input at fault.
TEST(Conversions, DecimalNumbers) {
    struct Case {
        const char* text;
        double value;
    } accepted[] = {
        {"12.30", 12.30}, {" -0.5 ", -0.5}, {"+7", 7}, {".5", 0.5}, {"5.", 5},
        {"0.1", 0.1},     {"123456789012345.6", 123456789012345.6},  {"12345678901234567890", 12345678901234567890.0},
        {"-109.98", -109.98},
    };
    for (const Case& c : accepted) {
        SCOPED_TRACE(c.text);
        const auto v = parse_decimal(QString::fromLatin1(c.text));
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(*v, c.value);  // the nearest double, exactly
        // The string_view overload has to agree with the QString one; comparing the optionals
        // covers both presence and value.
        EXPECT_EQ(parse_decimal(std::string_view(c.text)), v);
    }
    // A refused text gives an empty optional, not zero. The last entry is the UTF-8 form of
    // superscript two, a character with a digit value that still must not count as a digit; hence
    // fromUtf8 here.
    for (const char* text : {"", " ", "1,5", "1e3", "NaN", "inf", "-", ".", "1.2.3", "1 000", "0x10", "12 EUR",
                             "\xC2\xB2"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_decimal(QString::fromUtf8(text)).has_value());
    }
    EXPECT_EQ(parse_integer(QStringLiteral(" 42 ")), 42);
    EXPECT_FALSE(parse_integer(QStringLiteral("4.2")).has_value());
}

// Numbers of whole hundredths are left unrounded by the readers: round_amount and
// round_price must give each of them back bit for bit, up to the bound of the flag.
TEST(Conversions, WholeHundredthsComeBackFromRoundingUnchanged) {
    // Writes the mantissa with its point moved left by the given decimals, then checks the
    // reading, the flag and both roundings.
    const auto check = [](std::uint64_t mantissa, int decimals, bool negative) {
        char text[40];
        char* p = text;
        if (negative) *p++ = '-';
        char digits[24];
        // to_chars writes no terminating zero, so the returned end pointer marks the length.
        const auto end = std::to_chars(digits, digits + sizeof digits, mantissa).ptr;
        std::string d(digits, end);
        if (decimals > 0) {
            // Pads with zeros so that a digit stands before the point: mantissa 5 with two
            // decimals becomes "005", then "0.05".
            if (d.size() <= std::size_t(decimals)) d.insert(0, std::size_t(decimals) + 1 - d.size(), '0');
            d.insert(d.size() - std::size_t(decimals), ".");
        }
        p = std::copy(d.begin(), d.end(), p);
        const std::string_view t(text, std::size_t(p - text));
        bool whole = false;
        const auto v = parse_decimal(t, whole);
        ASSERT_TRUE(v.has_value()) << t;
        // The bound applies to the digits without their point: 9999999999 sets the flag both as a
        // whole number and as 99999999.99. Zero leaves it clear.
        ASSERT_EQ(whole, mantissa != 0 && mantissa < 10000000000ull) << t;
        EXPECT_EQ(parse_decimal(t), v) << t;
        if (!whole) return;
        const double amount = round_amount(*v), price = round_price(*v);
        // Compares bytes, since == would take -0.0 and 0.0 as equal.
        ASSERT_TRUE(std::memcmp(&amount, &*v, sizeof amount) == 0) << t << " " << amount;
        ASSERT_TRUE(std::memcmp(&price, &*v, sizeof price) == 0) << t << " " << price;
    };
    for (int decimals = 0; decimals <= 2; ++decimals)
        for (const bool negative : {false, true}) {
            // Covers each mantissa up to 200000, which with two decimals means amounts up to
            // 2000.00.
            for (std::uint64_t m = 0; m <= 200000; ++m) check(m, decimals, negative);
            // Spread up to the bound and past it.
            for (std::uint64_t m = 200001, step = 7919; m < 30000000000ull; m += step, step = step * 5 / 4 + 1)
                check(m, decimals, negative);
            // Steps one by one across the bound, where the flag must change from set at 9999999999
            // to clear at 10000000000.
            for (std::uint64_t m = 9999990000ull; m <= 10000000010ull; ++m) check(m, decimals, negative);
        }
    // Starts as true, so the first reading has to clear it. The list holds numbers with three
    // decimals, zeros, the bound itself and texts that can't be read.
    bool whole = true;
    for (const char* t : {"1.005", "0.125", "0", "-0.00", "10000000000", " 12.50 x", ""}) {
        SCOPED_TRACE(t);
        parse_decimal(std::string_view(t), whole);
        EXPECT_FALSE(whole);
    }
    // The comma makes the reading happen before the flag is looked at.
    EXPECT_TRUE((parse_decimal(std::string_view(" +12.5 "), whole), whole));
}

// The inline reading of plain numbers gives what the general one gives, value, sign of
// zero and flag: for every short text of digits, points, signs and blanks, for every
// amount below 20,000.00 and a spread of them up to ten million, with two decimals and
// with one, and around the length where the general reading changes its method.
TEST(Conversions, PlainNumbersReadAsTheGeneralReadingReadsThem) {
    // The two flags start with opposite values, so a successful reading that left either one unset
    // could not pass unnoticed in both cases. Flags of refused texts aren't compared.
    const auto same = [](std::string_view t) {
        bool fast_whole = false, general_whole = true;
        const auto fast = parse_decimal(t, fast_whole);
        const auto general = detail::parse_decimal_general(t, general_whole);
        ASSERT_EQ(fast.has_value(), general.has_value()) << t;
        if (!fast) return;
        ASSERT_TRUE(std::memcmp(&*fast, &*general, sizeof(double)) == 0) << t << " " << *fast << " " << *general;
        ASSERT_EQ(fast_whole, general_whole) << t;
    };
    const char alphabet[] = {'0', '1', '5', '9', '.', '-', '+', ' ', 'x'};
    std::string t;
    // Tests the current text, then extends it by each character in turn. A lambda can't call
    // itself by name, so it is passed to itself. Length 6 over nine characters gives 597,871
    // texts, the empty one included.
    const auto every = [&](auto&& self, std::size_t length) -> void {
        same(t);
        // A fatal assertion inside same leaves only same, so the recursion has to ask for the
        // failure itself in order to stop.
        if (::testing::Test::HasFatalFailure() || length == 0) return;
        for (char c : alphabet) {
            t.push_back(c);
            self(self, length - 1);
            t.pop_back();
            if (::testing::Test::HasFatalFailure()) return;
        }
    };
    every(every, 6);
    char text[32];
    // Takes each cent up to 20,000.00, then steps of 997, which shares no factor with 100 and so
    // keeps varying the last two digits.
    for (std::uint64_t cents = 0; cents < 1000000000ull; cents += cents < 2000000 ? 1 : 997) {
        const int n = std::snprintf(text, sizeof text, "%llu.%02llu", static_cast<unsigned long long>(cents / 100),
                                    static_cast<unsigned long long>(cents % 100));
        same(std::string_view(text, std::size_t(n)));
        // Dropping the last character turns "12.34" into "12.3".
        same(std::string_view(text, std::size_t(n - 1)));  // one decimal
        if (::testing::Test::HasFatalFailure()) return;
    }
    // The prefixes run to 17 digits; 9007199254740993 is 2^53 + 1, the first whole number a double
    // can't hold. The point goes in each position, both ends included.
    for (const char* digits : {"123456789012345", "1234567890123456", "9007199254740993", "99999999999999999"})
        for (std::size_t length = 1; length <= std::strlen(digits); ++length)
            for (std::size_t point = 0; point <= length; ++point) {
                std::string d(digits, length);
                same(d);
                d.insert(point, ".");
                same(d);
                // A zero in front, or one after the point, lengthens the text without changing its
                // value.
                same("0" + d);
                same(d + "0");
            }
}

// Amounts keep two decimals and prices six. The double nearest 1.005 lies slightly below it, yet
// the amount must be 1.01, so plain scaling and rounding would not do. By the same tolerance
// 0.0049999 is 0.49999 hundredths, which counts as a half and gives 0.01, while 0.00494 gives 0.
// NaN and infinity give 0.
TEST(Conversions, RoundingHalvesAwayFromZero) {
    struct Case {
        double value;
        double amount;
        double price;
    } cases[] = {
        {1.005, 1.01, 1.005},
        {-1.005, -1.01, -1.005},
        {2.675, 2.68, 2.675},
        {46.875, 46.88, 46.875},
        {0.00494, 0, 0.00494},
        // Within 0.00005 of the half, judged to four digits of the fraction, the half wins.
        {0.0049999, 0.01, 0.005},
        {1.23456749, 1.23, 1.234567},
        {1.2345665, 1.23, 1.234567},
        {-0.0000005, -0.0, -0.000001},
        // Values the readers compute: a tax, a discount, a line total, a price per unit.
        {187.50 * 25 / 100, 46.88, 46.875},
        {102.12 * 6 / 100, 6.13, 6.1272},
        {-109.98 * 6 / 100, -6.60, -6.5988},
        {0.27 / 2.70 * 100, 10, 10},
        {1.0 / 3 * 100, 33.33, 33.333333},
        {10.0 / 3, 3.33, 3.333333},
        {-2.5 / 1000, -0.0, -0.0025},
        {-0.125, -0.13, -0.125},
        {0.0000049, 0, 0.000005},
        {123456789.125, 123456789.13, 123456789.125},
        {NAN, 0, 0},
        {INFINITY, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // EXPECT_DOUBLE_EQ allows a few units in the last place and takes -0.0 as equal to 0.
        EXPECT_DOUBLE_EQ(round_amount(c.value), c.amount);
        EXPECT_DOUBLE_EQ(round_price(c.value), c.price);
    }
    // The tolerance lies between these two differences, 0.000001 and 0.00002.
    EXPECT_TRUE(same_number(9.5, 9.500001));
    EXPECT_FALSE(same_number(9.5, 9.50002));
}

// A time or zone is checked for its form and range but never moves the day: midnight at +01:00
// stays on 5 March, though it is still 4 March in UTC. An empty QDate in the table means that the
// text must be refused, as for hour 24, second 60 or an offset beyond 14:00.
TEST(Conversions, IsoDates) {
    struct Case {
        const char* text;
        QDate date;
    } cases[] = {
        {"2024-03-05", QDate(2024, 3, 5)},
        {" 2024-3-5 ", QDate(2024, 3, 5)},
        {"2024-03-05T10:20:30", QDate(2024, 3, 5)},
        {"2024-03-05T10:20:30.123", QDate(2024, 3, 5)},
        {"2024-03-05T23:59:59Z", QDate(2024, 3, 5)},
        {"2024-03-05T00:00:00+01:00", QDate(2024, 3, 5)},
        {"2024-03-05Z", QDate(2024, 3, 5)},
        {"2024-03-05-05:00", QDate(2024, 3, 5)},
        {"2024-02-29", QDate(2024, 2, 29)},
        {"1899-12-31", QDate(1899, 12, 31)},
        {"2024-02-30", {}},
        {"2023-02-29", {}},
        {"2024-13-01", {}},
        {"20240305", {}},
        {"2024-03-05T25:00:00", {}},
        {"2024-03-05T24:00:00", {}},
        {"2024-03-05T23:60:00", {}},
        {"2024-03-05T23:59:60", {}},
        {"2024-03-05T23:59:59+15:00", {}},
        {"2024-03-05T23:59:59+14:60", {}},
        {"2024-03-05T23:59:59+14:00", QDate(2024, 3, 5)},
        {"2024-03-05T10:20:30.", {}},
        {"2024-03-05T10:20", {}},
        {"2024-03-05 10:20:30", {}},
        {"05.03.2024", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(date_of(iso_date(QString::fromLatin1(c.text))), c.date);
        if (c.date.isValid()) {
            // Checks the day number directly too, so that an error cancelled out by date_of would
            // still show.
            EXPECT_EQ(iso_date(QString::fromLatin1(c.text)), day_number(c.date));
        }
    }
    // Day 0 is 30 December 1899, so 31 December is day 1.
    EXPECT_EQ(day_number(QDate(1899, 12, 30)), 0);
    EXPECT_EQ(day_number(QDate(2021, 3, 5)), 44260);
}

// The day comes before the month, so 05/03/21 is 5 March. The ISO form is read as well; an
// impossible day or a missing year gives an invalid date.
TEST(Conversions, DhlDates) {
    EXPECT_EQ(date_of(dhl_date(QStringLiteral("05/03/21"))), QDate(2021, 3, 5));
    EXPECT_EQ(date_of(dhl_date(QStringLiteral("5/3/2021"))), QDate(2021, 3, 5));
    EXPECT_EQ(date_of(dhl_date(QStringLiteral("2021-03-05"))), QDate(2021, 3, 5));
    EXPECT_EQ(date_of(dhl_date(QStringLiteral("31/02/2021"))), QDate());
    EXPECT_EQ(date_of(dhl_date(QStringLiteral("03/05"))), QDate());
    // Two-digit years fall in the 50 years before and after today.
    const int year = QDate::currentDate().year();
    EXPECT_EQ(date_of(dhl_date(QStringLiteral("01/01/%1").arg((year - 10) % 100, 2, 10, QChar('0')))).year(), year - 10);
    // Sixty years ahead falls outside the window, so the same two digits mean a century earlier:
    // if the current year were 2030, "90" would be 1990.
    EXPECT_EQ(date_of(dhl_date(QStringLiteral("01/01/%1").arg((year + 60) % 100, 2, 10, QChar('0')))).year(), year - 40);
}

TEST(Conversions, TaxNumbers) {
    EXPECT_EQ(tax_number_eslog("si12345678"), "12345678");
    EXPECT_EQ(tax_number_eslog("HR12345678901"), "HR12345678901");
    // SI need not open the text, and only the eight digits after it are taken; the ninth is
    // dropped.
    EXPECT_EQ(tax_number_eslog("xSI123456789"), "12345678");
    EXPECT_EQ(tax_number_ubl(" hr12345678901 "), "12345678901");
    // A bare prefix comes back whole, not as an empty number.
    EXPECT_EQ(tax_number_ubl("SI"), "SI");
    EXPECT_EQ(tax_number_ubl("12345678"), "12345678");
    // Ä takes two bytes in UTF-8, which must not pass for a two-letter country prefix.
    EXPECT_EQ(tax_number_ubl("Ä1234"), QString::fromUtf8("Ä1234"));
    EXPECT_EQ(tax_number_without_si(" si12345678"), "12345678");
    // Only SI is removed here; another country's prefix stays.
    EXPECT_EQ(tax_number_without_si("HR1"), "HR1");
}

}  // namespace
}  // namespace zeter::einvoice
