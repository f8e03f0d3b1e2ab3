// The text conventions of reports: size codes, frame letters, substring formats, range
// captions, the company name of page headers and the field names of sheet columns.

#include "core/settings/program_parameters.h"
#include "core/state/company_state.h"
#include "core/text/date_text.h"
#include "printing/report/report_text.h"
#include "printing/sheets/grid_sheets.h"

#include <QDate>

#include <gtest/gtest.h>

#include <map>

namespace zeter {
namespace {

TEST(ReportText, TheTwentyThreeCodesInRecordOrder) {
    const auto& codes = report_codes();
    const QStringList expected = {"#$vpff", "#$vp_a", "#$vp_e", "#$vp_f", "#$vp_0", "#$vp_1", "#$vp_4", "#$vp_5",
                                  "#$vp24", "#$vp25", "#$vp32", "#$vp33", "#$vp36", "#$vpw1", "#$vpw0", "#$vph1",
                                  "#$vph0", "#$vpp1", "#$vpd4", "#$vpd6", "#$vpd0", "#$vp6l", "#$vp8l"};
    // The size is asserted before the loop, because a shorter table would be indexed past its end
    // there and a longer one would pass unnoticed once the loop stops at 23.
    ASSERT_EQ(codes.size(), 23u);
    for (int i = 0; i < 23; ++i) EXPECT_EQ(codes[static_cast<std::size_t>(i)], expected[i]) << i;
}

TEST(ReportText, SizeCodeOfALineWidth) {
    struct Case {
        bool landscape;
        int width;
        const char* code;
    };
    // The widths sit on both sides of the steps. With landscape off, 78 still gets _0 and 79
    // already _1, 132 gets _4 and 133 gets _5; the step from _1 to _4 lies between 93 and 95.
    // Landscape moves the steps out to 132, 158 and 224, so a line of 132 is _4 without it and _1
    // with it. Zero and negative widths take the first code.
    for (const Case& c : std::vector<Case>{{false, 78, "#$vp_0"},  {false, 79, "#$vp_1"},  {false, 93, "#$vp_1"},
                                           {false, 95, "#$vp_4"},  {false, 132, "#$vp_4"}, {false, 133, "#$vp_5"},
                                           {true, 131, "#$vp_0"},  {true, 132, "#$vp_1"},  {true, 157, "#$vp_1"},
                                           {true, 158, "#$vp_4"},  {true, 223, "#$vp_4"},  {true, 224, "#$vp_5"},
                                           {false, 0, "#$vp_0"},   {false, -5, "#$vp_0"}})
        EXPECT_EQ(code_for_line_width(c.landscape, c.width), c.code) << c.landscape << " " << c.width;
}

TEST(ReportText, SizeAndWeightCodes) {
    struct Case {
        double cpi;
        int style;
        const char* code;
    };
    // Styles 0 and 10 give the bare size code, 1 and 11 the heavier one. Sizes 10 and 12 have a
    // separate code for that, 24 and 25, while 5, 8, 17 and 20 get #$vp_e appended. Size 14 has no
    // code and gives an empty string. Both 9.5 and 10.5 end at the code of 10, so halves are not
    // simply rounded up.
    for (const Case& c : std::vector<Case>{{5, 0, "#$vp32"},         {5, 1, "#$vp32#$vp_e"}, {6, 0, "#$vp33"},
                                           {8, 11, "#$vp36#$vp_e"}, {10, 0, "#$vp_0"},      {10, 1, "#$vp24"},
                                           {10, 10, "#$vp_0"},      {12, 0, "#$vp_1"},      {12, 1, "#$vp25"},
                                           {17, 0, "#$vp_4"},       {17, 1, "#$vp_4#$vp_e"}, {20, 1, "#$vp_5#$vp_e"},
                                           {14, 0, ""},             {9.5, 0, "#$vp_0"},     {10.5, 0, "#$vp_0"}})
        EXPECT_EQ(code_for_font(c.cpi, c.style), c.code) << c.cpi << " " << c.style;
}

TEST(ReportText, FrameLetters) {
    struct Case {
        bool graphic;
        const char* first;
        const char* second;
        const char* result;
    };
    // A leading N turns the list round: NS is the set L, D, Z, S without S, hence LDZ. With
    // graphic off Z and S drop out, so NS and ALL both give LD. Letter case does not matter,
    // naming the four letters folds to ALL, and unknown letters vanish, so xyz leaves Z. The
    // second text is a default for an empty first one: L wins over ZS.
    for (const Case& c : std::vector<Case>{{false, "NS", "", "LD"},     {true, "NS", "", "LDZ"},
                                           {true, "all", "", "ALL"},    {false, "ALL", "", "LD"},
                                           {true, "nl", "", "DZS"},     {true, "ND", "", "LZS"},
                                           {true, "NZ", "", "LDS"},     {true, "sdzl", "", "ALL"},
                                           {true, "", "ZS", "ZS"},      {true, "L", "ZS", "L"},
                                           {false, "", "ZS", ""},       {true, "xyz", "", "Z"},
                                           {true, "", "", ""},          {false, "D", "", "D"}})
        EXPECT_EQ(normalize_frame(c.graphic, c.first, c.second), c.result)
            << c.graphic << " " << c.first << " " << c.second;
}

TEST(ReportText, PartsOfATextByPositionAndByWord) {
    struct Case {
        int start;
        int count;
        const char* text;
        const char* part;
    };
    // Positions count from 1. A start alone takes that many characters from the front (3 gives
    // ABC) or, if negative, from the end (-3 gives EFG). With a count, 3 and 2 give CD, and -2 and
    // -3 give the three characters before the last two, CDE. Start 0 switches to words: 2 is the
    // second word, -1 the last, 9 stops at the last, and 0 is the trimmed text. Values past either
    // end are clipped, not refused.
    for (const Case& c : std::vector<Case>{{-3, 0, "ABCDEFG", "EFG"},
                                           {0, -1, "ena dve tri", "tri"},
                                           {2, -5, "ABCDEFG", "AB"},
                                           {3, 0, "ABCDEFG", "ABC"},
                                           {3, 2, "ABCDEFG", "CD"},
                                           {-2, 3, "ABCDEFG", "FG"},
                                           {-2, -3, "ABCDEFG", "CDE"},
                                           {0, 2, "  ena  dve tri ", "dve"},
                                           {0, 9, "ena dve tri", "tri"},
                                           {0, 0, " ena dve ", "ena dve"},
                                           {99, 0, "ABC", "ABC"},
                                           {-99, 0, "ABC", "ABC"},
                                           {5, 2, "", ""},
                                           {0, 1, "", ""}})
        EXPECT_EQ(take_text_part(c.start, c.count, c.text), c.part) << c.start << " " << c.count << " " << c.text;
    // The digits after !S are the start and an optional count of take_text_part, so 2,3 gives BCD.
    // The letter may be lower case, and a missing count works as 0: -2 gives the last two
    // characters.
    EXPECT_EQ(apply_substring_format("!S2,3", "ABCDEFG"), "BCD");
    EXPECT_EQ(apply_substring_format("!s-2", "ABCDEFG"), "FG");
    EXPECT_EQ(apply_substring_format("!S0,-1", "ena dve tri"), "tri");
    EXPECT_EQ(apply_substring_format("!Sxy", "ABC"), "ABC");  // no number: the whole word list
}

TEST(ReportText, RangeCaptions) {
    const QString zacetek = QString::fromUtf8(" od začetka do ");
    // The mark # is an open end, and its wording depends on the side: "od začetka" below, "dalje"
    // above, and no caption at all when both ends are open. An empty lower end is not the same as
    // #, as it leaves just "do 1200". Equal ends shrink to one value after a colon, or to the bare
    // value without a title.
    EXPECT_EQ(range_caption("Konto", "#", "1200"), "Konto" + zacetek + "1200");
    EXPECT_EQ(range_caption("Konto", "100", "1200"), "Konto od 100 do 1200");
    EXPECT_EQ(range_caption("Konto", "1200", "1200"), "Konto: 1200");
    EXPECT_EQ(range_caption("", "1200", "1200"), "1200");
    EXPECT_EQ(range_caption("Konto", "#", "#"), "");
    EXPECT_EQ(range_caption("Konto", "100", "#"), "Konto od 100 dalje");
    EXPECT_EQ(range_caption("Konto", "", "1200"), "Konto do 1200");
    EXPECT_EQ(date_range_caption("Obdobje", encode_date(QDate(2024, 1, 1)), encode_date(QDate(2024, 3, 31))),
              "Obdobje od 01.01.2024 do 31.03.2024");
    EXPECT_EQ(date_range_caption("Obdobje", 0, encode_date(QDate(2024, 3, 31))), "Obdobje" + zacetek + "31.03.2024");
    // For dates the pair 0 and -1 is the fully open range and gives no caption, as # on both sides
    // does for texts.
    EXPECT_EQ(date_range_caption("Obdobje", 0, -1), "");
}

// An in-memory parameter store. Its map is public so that a test can seed parameters and also see
// what the tested code wrote back through set_value.
class FakeStore : public ProgramParameterStore {
public:
    bool is_open() const override { return true; }
    // An absent name comes back as nullopt, while a stored empty value comes back as a value.
    std::optional<QVariant> value(const QString& name) const override {
        auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional<QVariant>(it->second);
    }
    void set_value(const QString& name, const QVariant& v) override { values[name] = v; }
    std::map<QString, QVariant> values;
};

TEST(ReportText, CompanyNameOfPageHeaders) {
    TPodatkiPodjetja& c = current_company();
    // The company is shared global state reached by reference, so a full copy is kept and put back
    // at the end. The checks between are EXPECT, not ASSERT: a failing ASSERT would return early
    // and leave the changed company and the fake store to later tests.
    const TPodatkiPodjetja saved = c;
    c.naziv = "Kratko";
    c.NazivDodatniMenu = "Trgovina";
    c.podatki_leto = 2023;
    // Without a parameter store: the company's name and nothing more.
    EXPECT_EQ(report_company_name({}, true), "Kratko");

    const QString saved_program = c.ime_programa;
    c.ime_programa = "TEST";
    auto store = std::make_unique<FakeStore>();
    // Ownership goes to the program with the move below, so this plain pointer is the test's way
    // back to the map. It is good only until the previous store is put back.
    FakeStore* s = store.get();
    s->values["NAZIV_PODJETJA"] = "Kratko podjetje d.o.o.";
    auto previous = set_program_parameters(std::move(store));
    // A name shorter than 10 characters is replaced by NAZIV_PODJETJA, which is kept.
    EXPECT_EQ(report_company_name({}, true), "Kratko podjetje d.o.o. - Trgovina (Leto-2023)");
    // The name picked is stored for later calls. The next step replaces it with "Za izpise", which
    // has 9 characters and is still used, so the length rule is not applied to a kept name.
    // Passing false drops the year part.
    EXPECT_EQ(s->values["NAZIV_PODJETJA_ZA_IZPISE"].toString(), "Kratko podjetje d.o.o.");
    s->values["NAZIV_PODJETJA_ZA_IZPISE"] = "Za izpise";
    EXPECT_EQ(report_company_name({}, false), "Za izpise - Trgovina");
    set_program_parameters(std::move(previous));
    c = saved;
}

TEST(SheetFieldNames, FromColumnTitles) {
    struct Case {
        const char* title;
        const char* name;
    };
    // Š, Č and Ž fold to plain letters, and other characters that are not letters or digits become
    // underscores, so the dot and space of "Št. računa" give two. One underscore is then cut from
    // each end: "a__" keeps one, and "Znesek (EUR)" loses the one from its bracket. Ć is not
    // folded; it turns into an underscore and is cut, leaving EVAPI. If nothing remains, the name
    // is X.
    for (const Case& c : std::vector<Case>{{"Št. računa", "ST__RACUNA"},
                                           {"_Konto_", "KONTO"},
                                           {".", "X"},
                                           {"Ćevapi", "EVAPI"},
                                           {"", "X"},
                                           {"   ", "X"},
                                           {"Žaga Čop", "ZAGA_COP"},
                                           {"Znesek (EUR)", "ZNESEK__EUR"},
                                           {"__", "X"},
                                           {"a__", "A_"},
                                           {"123", "123"},
                                           {"naziv", "NAZIV"}})
        EXPECT_EQ(caption_to_field_name(QString::fromUtf8(c.title)), c.name) << c.title;
}

}  // namespace
}  // namespace zeter
