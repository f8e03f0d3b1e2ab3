// The quick search's SELECT: golden statements for the search modes, the text quoting
// and the texts that give no statement.
#include "codelists/search_statement.h"
#include "codelists/vp_n_sifrant_vnos.h"
#include "core/lookups/code_list_registry.h"
#include "testsupport/recording_ui.h"

#include "testsupport/qt_print.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Works on a registry of its own with one list, PARTNER: an integer code SIFRA, a name NAZIV and
// the further text field DAVCNA. Statements are compared as text, so no database is needed.
class SearchStatement : public ::testing::Test {
protected:
    void SetUp() override {
        partner_ = reg_.dodaj("PARTNER", {}, {}, "SIFRA", "NAZIV", u'I', 0, 0);
        TSifrant::dodaj_polje_pogoj_rec(*partner_, "DAVCNA", u'C', false);
    }
    // pred is put in front of the usual order and must bring its own comma: "SIFRA," gives "order
    // by SIFRA,NAZIV,SIFRA".
    QString statement(const QString& text, bool anywhere, const QString& filter = {}, const QString& pred = {}) {
        return nastavi_sql_select_order(*partner_, "PARTNER", {"SIFRA", "NAZIV", "DAVCNA"}, text, anywhere, filter)
            .statement(pred);
    }

    test::RecordingUiGuard ui_;
    TSifrant reg_;
    Trec_sifrant* partner_ = nullptr;
};

TEST_F(SearchStatement, GoldenStatements) {
    const QString head = "select SIFRA, NAZIV, DAVCNA from PARTNER where ";
    struct Case {
        const char* text;
        bool anywhere;
        const char* filter;
        const char* pred;
        const char* where_and_order;
    };
    // Expected texts are exact, spaces and parentheses included. The field conditions are joined
    // with "or", so a filter is added around them in parentheses; without these its AND would bind
    // to the last condition alone.
    const std::vector<Case> cases = {
        // Every word in the same field; an integer code never matches a word.
        {"abc//def", true, "", "",
         "((upper(NAZIV) like '%ABC%') and (upper(NAZIV) like '%DEF%')) order by NAZIV,SIFRA"},
        {"123", true, "", "SIFRA,", "((upper(NAZIV) like '%123%')) order by SIFRA,NAZIV,SIFRA"},
        // By prefix the code takes a whole number; the tax number needs five characters.
        {"12", false, "", "", "((SIFRA=12)) or ((upper(NAZIV) like '12%')) order by NAZIV,SIFRA"},
        {"12345", false, "", "",
         "((SIFRA=12345)) or ((upper(NAZIV) like '12345%')) or ((upper(DAVCNA) like '12345%')) order by NAZIV,SIFRA"},
        {"0", false, "", "", "((upper(NAZIV) like '0%')) order by NAZIV,SIFRA"},
        {"O'Brien", true, "", "",
         "((upper(NAZIV) like '%O''BRIEN%')) or ((upper(DAVCNA) like '%O''BRIEN%')) order by NAZIV,SIFRA"},
        {"50%--", true, "", "", "((upper(NAZIV) like '%50%--%')) or ((upper(DAVCNA) like '%50%--%')) order by NAZIV,SIFRA"},
        {"ab", true, "SIFRA < 100", "",
         " (((upper(NAZIV) like '%AB%'))) AND  (SIFRA < 100)  order by NAZIV,SIFRA"},
        {"a//", true, "", "", "((upper(NAZIV) like '%A%')) order by NAZIV,SIFRA"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statement(c.text, c.anywhere, c.filter, c.pred), head + c.where_and_order) << c.text;
}

TEST_F(SearchStatement, ATextWithoutAWordGivesNoStatement) {
    for (const char* text : {"//", "////", " // ", ""})
        EXPECT_FALSE(nastavi_sql_select_order(*partner_, "PARTNER", {"SIFRA"}, text, true).valid()) << text;
    // Without a word the whole statement is empty, not a select that lacks its condition.
    EXPECT_EQ(statement("//", true), "");
}

TEST_F(SearchStatement, TheDescriptorsTemplateTakesTheQuotedText) {
    // The template takes the place of the conditions per field. Each # becomes the upper-cased
    // text in quotes with the apostrophe doubled, and no % is added although anywhere is true.
    partner_->sql_pogoj = "NAZIV STARTING WITH # OR KRATICA = #";
    EXPECT_EQ(statement("o'b", true), "select SIFRA, NAZIV, DAVCNA from PARTNER where NAZIV STARTING WITH 'O''B' OR "
                                      "KRATICA = 'O''B' order by NAZIV,SIFRA");
}

TEST_F(SearchStatement, ANamedCodeOfIntegersMatchesOnlyWholeNumbers) {
    // The text is no whole number, so SIFRA is left out and the input appears just inside quoted
    // patterns. Its eight characters are enough for DAVCNA, while "-5" below is a valid code but
    // too short for it.
    EXPECT_EQ(sifrant_search_condition(*partner_, "1 OR 1=1", false),
              "((upper(NAZIV) like '1 OR 1=1%')) or ((upper(DAVCNA) like '1 OR 1=1%'))");
    EXPECT_EQ(sifrant_search_condition(*partner_, "-5", false), "((SIFRA=-5)) or ((upper(NAZIV) like '-5%'))");
}

TEST(JoinListQuoted, QuotesEachItemOrJoinsThemAsTheyAre) {
    // The old content shows that the result replaces out and is not appended; an empty list
    // therefore clears it. An empty separator stands for a comma.
    QString out = "old";
    join_list_quoted({"A", "O'B"}, {}, true, out);
    EXPECT_EQ(out, "'A','O''B'");
    join_list_quoted({"A", "O'B"}, {}, false, out);
    EXPECT_EQ(out, "A,O'B");
    join_list_quoted({"A", "B"}, ";", false, out);
    EXPECT_EQ(out, "A;B");
    join_list_quoted({}, ";", true, out);
    EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace zeter
