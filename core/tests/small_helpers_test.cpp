// E-mail check, range texts and their SQL, address lines, service credentials and the
// seller branding.
#include "core/branding/seller_data.h"
#include "core/settings/settings.h"
#include "core/text/address_line.h"
#include "core/identity/email_check.h"
#include "core/sql/ranges.h"
#include "core/partners/service_credentials.h"
#include "testsupport/temp_settings.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

// The second argument decides whether an empty text is acceptable. Among the rejected forms are a
// domain without a dot, a dot at either edge of the local part, letters outside ASCII and two
// addresses in one text; an apostrophe, plus or underscore before the @ is allowed.
TEST(EmailCheck, AcceptedAndRejected) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},                   {"ime@domena.si", true},    {"ime.priimek@sub.domena.si", true},
        {"a@b.co", true},             {"o'neil+x@firma-d.o.o.si", true}, {"x_y@d.si", true},
        {"ime@domena", false},        {"ime priimek@domena.si", false}, {"ime@dom ena.si", false},
        {"@domena.si", false},        {"ime@@domena.si", false},  {".ime@domena.si", false},
        {"ime.@domena.si", false},     {"ime@.domena.si", false},  {"žan@domena.si", false},
        {"a@b.si;c@d.si", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_email(text, true), valid) << text;
    EXPECT_FALSE(is_valid_email("", false));
}

// Builds the expected ranges from literals so that the table rows below stay short. A single value
// is given as a pair with equal ends, as the parser returns it.
std::vector<TvObmocjePar> pairs(std::initializer_list<std::pair<const char*, const char*>> list) {
    std::vector<TvObmocjePar> out;
    for (const auto& [a, b] : list) out.push_back({a, b});
    return out;
}

// Commas separate the parts, ".." joins the ends of a range, and a leading minus excludes a value.
// "1..5,7,-9" gives the ranges 1 to 5 and 7 to 7 and puts 9 into Brez1. A single dot belongs to
// the value, so "1.5" is one number, and a hyphen never makes a range: "1-3" is the value 1 with 3
// excluded.
TEST(Ranges, ParseTable) {
    struct Case {
        const char* text;
        bool result;
        std::vector<TvObmocjePar> ranges;
        const char* brez1;
        const char* brez2;
    };
    // Only two exclusions fit. A third makes the result false but leaves the first two in place.
    // The open "5.." yields nothing, while "..5" yields 5.
    const Case cases[] = {
        {"1..5,7,-9", true, pairs({{"1", "5"}, {"7", "7"}}), "9", ""},
        {"-5,-7", true, {}, "5", "7"},
        {"5..", true, {}, "", ""},
        {"..5", true, pairs({{"5", "5"}}), "", ""},
        {"3,1..2", true, pairs({{"3", "3"}, {"1", "2"}}), "", ""},
        {"1.5", true, pairs({{"1.5", "1.5"}}), "", ""},
        {"abc", true, {}, "", ""},
        {"1,2 and more", true, pairs({{"1", "1"}, {"2", "2"}}), "", ""},
        {"1-3", true, pairs({{"1", "1"}}), "3", ""},
        {"-1,-2,-3", false, {}, "1", "2"},
        {"", false, {}, "", ""},
    };
    for (const Case& c : cases) {
        TvObmocje r;
        // Leftover content that parse_ranges must clear, even for the empty text where it returns
        // false.
        r.Brez1 = "stale";
        EXPECT_EQ(parse_ranges(c.text, r), c.result) << c.text;
        EXPECT_EQ(r.Obmocje, c.ranges) << c.text;
        // The count is kept beside the list and has to agree with it.
        EXPECT_EQ(r.Stevilo, static_cast<int>(c.ranges.size())) << c.text;
        EXPECT_EQ(r.Brez1, QString(c.brez1)) << c.text;
        EXPECT_EQ(r.Brez2, QString(c.brez2)) << c.text;
    }
}

// Takes where by value and returns the changed copy, so each table row starts from its own text.
// The parser's result is not looked at, because rows such as "abc" are meant to reach the SQL step
// with no ranges.
QString condition(const char* text, QString where, const char* prefix, bool negate, bool text_values, bool no_where = false) {
    TvObmocje r;
    parse_ranges(text, r);
    add_range_condition("SIFRA", r, where, prefix, negate, text_values, no_where);
    return where;
}

// Ranges are joined with OR and get an outer pair of brackets when there are several, so that the
// AND for the exclusions applies to the whole group. Negating turns this into NOT(...) AND
// NOT(...) and the exclusion from NOT IN to IN. The prefix is trimmed and upper-cased, so " t. "
// and "p" become "T." and "P.".
TEST(Ranges, SqlConditionTable) {
    struct Case {
        const char* text;
        const char* where;
        const char* prefix;
        bool negate, text_values, no_where;
        const char* result;
    };
    // With text values a single 7 becomes BETWEEN '7' AND '7X', whereas a real range such as
    // 1000..2000 keeps its ends as given.
    const Case cases[] = {
        {"1..5,7,-9", "", "p", false, false, false,
         " WHERE ((P.SIFRA BETWEEN 1 AND 5) OR (P.SIFRA = 7)) AND (P.SIFRA NOT IN (9))"},
        {"7", "", "P", true, false, false, " WHERE NOT(P.SIFRA = 7)"},
        {"7", "", "P", false, true, false, " WHERE (P.SIFRA BETWEEN '7' AND '7X')"},
        {"1000..2000", "", "", false, true, false, " WHERE (SIFRA BETWEEN '1000' AND '2000')"},
        {"1..5,7,-9", "", " t. ", true, false, false,
         " WHERE (NOT(T.SIFRA BETWEEN 1 AND 5) AND NOT(T.SIFRA = 7)) AND (T.SIFRA IN (9))"},
        {"-5,-7", "", "", false, true, false, " WHERE (SIFRA NOT IN ('5','7'))"},
        {"3", "naziv = 'abc'", "", false, false, false, " NAZIV = 'ABC' AND (SIFRA = 3)"},
        {"3", "", "", false, false, true, "(SIFRA = 3)"},
        {"abc", "naziv = 'abc'", "", false, false, false, "naziv = 'abc'"},  // nothing to add: untouched
        // No numeric literal: a second point, a lone one.
        {"1.2.3,.5,.", "", "", false, false, false, " WHERE ((SIFRA = '1.2.3') OR (SIFRA = .5) OR (SIFRA = '.'))"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(condition(c.text, c.where, c.prefix, c.negate, c.text_values, c.no_where), QString(c.result)) << c.text;
}

// Fills the structure directly, past the parser, so the SQL step has to decide by itself what may
// stand unquoted: 1 is a number and stays bare, anything else becomes a quoted literal.
TEST(Ranges, HandMadeValuesReachSqlOnlyAsLiterals) {
    TvObmocje r;
    r.Obmocje = {{"1", "1; DROP TABLE X"}};
    // Set by hand along with the list, since no parser has filled it here.
    r.Stevilo = 1;
    r.Brez1 = "2 OR 1=1";
    QString where;
    add_range_condition("SIFRA", r, where);
    EXPECT_EQ(where, " WHERE (SIFRA BETWEEN 1 AND '1; DROP TABLE X') AND (SIFRA NOT IN ('2 OR 1=1'))");
    // Without a field name no condition can be formed, and the text passed in must come back
    // unchanged.
    QString untouched = "x";
    add_range_condition("", r, untouched);
    EXPECT_EQ(untouched, "x");
}

// The first word is taken as the postal code in rows where it carries the number, with or without
// a country prefix; otherwise the whole line is the town. Blanks around and between the parts are
// dropped, but a line break inside the town turns into blanks, one for each of its two characters.
TEST(AddressLine, SplitTable) {
    struct Case {
        QString line;
        const char* code;
        const char* town;
    };
    const Case cases[] = {
        {"1000 Ljubljana", "1000", "Ljubljana"},
        {"SI-1000 Ljubljana", "SI-1000", "Ljubljana"},
        {"Nova Gorica", "", "Nova Gorica"},
        {"  2000   Maribor  ", "2000", "Maribor"},
        {"1000", "1000", ""},
        {"Koper", "", "Koper"},
        {QStringLiteral("4000 Kranj\r\nSlovenija"), "4000", "Kranj  Slovenija"},
        {QStringLiteral("3000\u00A0Celje"), "3000 Celje", ""},  // no blank: one part
        {"", "", ""},
        {"1000 " + QString(120, u'x'), "1000", nullptr},
    };
    for (const Case& c : cases) {
        const PostalCodeAndTown r = split_address_line(c.line);
        EXPECT_EQ(r.postal_code, QString(c.code)) << c.line.toStdString();
        // A null town marks the row that checks only the length: 120 letters are cut to 98.
        if (c.town) EXPECT_EQ(r.town, QString(c.town)) << c.line.toStdString();
        else EXPECT_EQ(r.town.size(), 98);
    }
}

// The user name is matched without regard to case but in full, so one character less is refused.
// Both password functions must answer from the same setting.
TEST(ServiceCredentials, PasswordIsASettingWithAnEmptyDefault) {
    test::TempSettings settings;
    EXPECT_EQ(default_service_user(), "IGJYQ257");
    for (const char* name : {"IGJYQ257", "igjyq257", "IgJyQ257"}) EXPECT_TRUE(is_default_service_user(name)) << name;
    EXPECT_FALSE(is_default_service_user("IGJYQ25"));
    EXPECT_EQ(builtin_service_password(), QString());
    // Independent, because a program section would need a program name and this test sets none.
    // The value written here must show in the very next call, so it cannot be remembered from the
    // earlier one.
    ASSERT_TRUE(write_setting("Gesla", "builtin_service_password", "ABCDEFGHIJKLM", RegistryRoot::Default, true));
    EXPECT_EQ(builtin_service_password(), "ABCDEFGHIJKLM");
    EXPECT_EQ(kso_service_password(), "ABCDEFGHIJKLM");
}

// Code 1 picks the values ending in 1; the other codes tried, a negative one included, fall back
// to those ending in 0.
TEST(SellerData, MakerByDefaultAndResellerWithOneProgram) {
    test::TempSettings settings;
    // Only the first element names std::pair; the type of the whole list is deduced from it and
    // the remaining braces are converted.
    for (const auto& [name, value] : {std::pair{"Naziv0", "Izdelovalec d.o.o."}, {"Url0", "https://izdelovalec.si/"},
                                      {"Eposta0", "info@izdelovalec.si"}, {"Naziv1", "Prodajalec d.o.o."},
                                      {"Url1", "https://prodajalec.si"}, {"Eposta1", "pomoc@prodajalec.si"}})
        ASSERT_TRUE(write_setting("Prodajalec", name, value, RegistryRoot::Default, true));

    for (int code : {0, 2, -1}) {
        set_seller_data(code);
        const TPodatkiProdajalca& s = seller_data();
        EXPECT_EQ(s.Sifra, 0);
        EXPECT_EQ(s.Naziv, "Izdelovalec d.o.o.");
        EXPECT_EQ(s.Url, "https://izdelovalec.si/");
        EXPECT_EQ(s.Eposta, "info@izdelovalec.si");
        EXPECT_EQ(s.Client1, "NetViewerK.exe");
        EXPECT_EQ(s.Client2, "ISLLightClient.exe");
        // The configured address already ends in a slash, and none is doubled. Further down the
        // one for code 1 has no slash, and its download address gets one.
        EXPECT_EQ(s.UrlDatoteke, "https://izdelovalec.si/datoteke/");
        EXPECT_EQ(s.UrlClient1, "https://izdelovalec.si/datoteke/NetViewerK.exe");
        EXPECT_EQ(s.UrlClient2, "https://izdelovalec.si/datoteke/ISLLightClient.exe");
        EXPECT_EQ(s.UrlDloadZeter, "https://izdelovalec.si/datoteke/zeter.zip");
    }
    set_seller_data(1);
    const TPodatkiProdajalca& r = seller_data();
    EXPECT_EQ(r.Sifra, 1);
    EXPECT_EQ(r.Naziv, "Prodajalec d.o.o.");
    EXPECT_EQ(r.Url, "https://prodajalec.si/news.php");
    EXPECT_EQ(r.Client1, "ISLClient.exe");
    EXPECT_EQ(r.UrlClient1, "https://prodajalec.si/datoteke/ISLClient.exe");
    // The loop above last left a second client in the shared data, so an empty one here shows that
    // switching sellers clears old fields.
    EXPECT_TRUE(r.Client2.isEmpty());
    EXPECT_TRUE(r.UrlClient2.isEmpty());
    // Blanks around the name are ignored, and an unknown name gives code 0.
    EXPECT_EQ(seller_code_for_ini_name(" Kalvesta "), 1);
    EXPECT_EQ(seller_code_for_ini_name("drugi"), 0);
}

// File names are fixed but download addresses depend on the configured site. Without one the
// address must be empty and not a bare path such as "datoteke/NetViewerK.exe".
TEST(SellerData, NoConfiguredSiteLeavesTheAddressesEmpty) {
    test::TempSettings settings;
    set_seller_data(0);
    EXPECT_EQ(seller_data().Client1, "NetViewerK.exe");
    EXPECT_TRUE(seller_data().Url.isEmpty());
    EXPECT_TRUE(seller_data().UrlClient1.isEmpty());
    EXPECT_TRUE(seller_data().Naziv.isEmpty());
}

}  // namespace
}  // namespace zeter
