// The conditions a code list's descriptor gives: the filter condition in both forms and
// the quick choice's statements, as golden strings; typed texts reach them only quoted.
#include "codelists/code_list_conditions.h"
#include "core/lookups/code_list_registry.h"
#include "testsupport/recording_ui.h"

#include "testsupport/qt_print.h"

#include <gtest/gtest.h>

#include <QDate>

namespace zeter {
namespace {

// Compares generated condition texts with exact strings, so blanks, brackets and the case of "and"
// count as part of the result. Filter entries are built in memory, wrapped into a descriptor and
// passed to GetFilter, once for each of its two forms. The quick-choice tests fill one partner
// descriptor with search fields, turn a typed text into a condition and wrap that into a select
// statement. The descriptor is built anew for each test, so a test may change it freely.
TSifrantFilterPos entry(QChar tip, const QString& polje, const QVariant& v1, const QVariant& v2 = {},
                        bool nic1 = false, bool nic2 = false, bool negate = false, int kind = 0) {
    TSifrantFilterPos e;
    e.vrsta_filtra = kind;
    e.tip = tip;
    e.polje = polje;
    e.vrednost1 = v1;
    e.vrednost2 = v2;
    e.tudi_nic1 = nic1;
    e.tudi_nic2 = nic2;
    e.obratni_filter = negate;
    return e;
}

// The entry count is kept apart from the vector, so max has to be set whenever pos is filled
// directly.
Trec_sifrant with_entries(std::vector<TSifrantFilterPos> entries) {
    Trec_sifrant d;
    d.filter.pos = std::move(entries);
    d.filter.max = static_cast<int>(d.filter.pos.size());
    return d;
}

TEST(GetFilter, GoldenConditionsInBothForms) {
    test::RecordingUiGuard ui;
    struct Case {
        const char* name;
        std::vector<TSifrantFilterPos> entries;
        const char* filter_form;  // afilter true
        // Range entries (I, C, R, D) have an extra blank after the bracket in this form; B and T
        // entries read the same in both.
        const char* sql_form;     // afilter false
    };
    // A bound of 0 gives no part unless its tudi_nic flag is set: 5 and 0 give KOLICINA>=5 alone,
    // and with the second flag KOLICINA<=0 joins it. Reals are written with four decimals, and an
    // upper bound of 0.0005 counts as zero. For a B entry 1 means <>0, 2 means =0 and 0 means no
    // condition. A T entry keeps its SQL in polje, uses vrednost1 as the on switch and loses a
    // leading WHERE but not the blank after it.
    const std::vector<Case> cases = {
        {"integer lower bound only", {entry(u'I', "KOLICINA", 5, 0)}, " (KOLICINA>=5)", " ( KOLICINA>=5)"},
        {"integer upper bound forced",
         {entry(u'I', "KOLICINA", 5, 0, false, true)},
         " (KOLICINA>=5 AND KOLICINA<=0)",
         " ( KOLICINA>=5 AND KOLICINA<=0)"},
        {"yes/no choice 2, negation ignored", {entry(u'B', "AKTIVEN", 2, {}, false, false, true)}, " (AKTIVEN=0)",
         " (AKTIVEN=0)"},
        {"yes/no choice 1 then 0", {entry(u'B', "A", 1), entry(u'B', "B", 0)}, " (A<>0)", " (A<>0)"},
        {"free SQL with WHERE", {entry(u'T', "WHERE STATUS=1", 1)}, " ( STATUS=1)", " ( STATUS=1)"},
        {"free SQL negated", {entry(u'T', "  WHERE STATUS=1", 1, {}, false, false, true)}, " (NOT ( STATUS=1))",
         " (NOT ( STATUS=1))"},
        {"free SQL switched off", {entry(u'T', "STATUS=1", 0)}, "", ""},
        {"text with a quote", {entry(u'C', "NAZIV", "O'B", "P")}, " (NAZIV>='O''B' AND NAZIV<='P')",
         " ( NAZIV>='O''B' AND NAZIV<='P')"},
        {"forced empty text", {entry(u'C', "NAZIV", "", {}, true)}, " (NAZIV>='')", " ( NAZIV>=' ')"},
        {"real with a decimal point", {entry(u'R', "CENA", 1.5, 0.0005)}, " (CENA>=1.5000)", " ( CENA>=1.5000)"},
        {"date range", {entry(u'D', "DATUM", QDate(2024, 3, 1), QDate(2024, 3, 31))},
         " (DATUM>='01.03.2024' AND DATUM<='31.03.2024')", " ( DATUM>='01.03.2024' AND DATUM<='31.03.2024')"},
        {"forced 0 date", {entry(u'D', "DATUM", QVariant(), {}, true)}, nullptr, " ( DATUM>=null)"},
        {"negated range and a second entry",
         {entry(u'I', "K", 1, 9, false, false, true), entry(u'B', "A", 1)},
         " (NOT (K>=1 AND K<=9)) and (A<>0)",
         " (NOT ( K>=1 AND K<=9)) and (A<>0)"},
        {"no entries", {}, "", ""},
    };
    for (const Case& c : cases) {
        const Trec_sifrant d = with_entries(c.entries);
        // A null filter_form skips this form; the forced 0 date uses it and states only the SQL
        // text.
        if (c.filter_form) {
            EXPECT_EQ(GetFilter(d, true, true), c.filter_form) << c.name;
        }
        EXPECT_EQ(GetFilter(d, true, false), c.sql_form) << c.name;
    }
    EXPECT_TRUE(ui->messages().empty());
}

TEST(GetFilter, WithoutAllFiltersOnlyFixedEntriesCount) {
    // K has kind 0 and drops out when the second argument of GetFilter is false. The fixed X=1
    // counts although its value is 0, which would switch off a T entry of kind 0.
    const Trec_sifrant d = with_entries({entry(u'I', "K", 5), entry(u'I', "F", 7, {}, false, false, false, 1),
                                         entry(u'T', "X=1", 0, {}, false, false, false, 1)});
    EXPECT_EQ(GetFilter(d, false, true), " (F>=7) AND (X=1)");
    EXPECT_EQ(GetFilter(d, true, true), " (K>=5) AND (F>=7) AND (X=1)");
}

class QuickChoice : public ::testing::Test {
protected:
    // The order of these calls is the order of the "or" parts. The last argument asks for a whole
    // match: DAVCNA gives = 'BEO' where NAZIV gives like 'BEO%'. The date field adds nothing for
    // the texts used here.
    QuickChoice() {
        partner_.ime_sifra = "SIFRA";
        partner_.ime_naziv = "NAZIV";
        TSifrant::dodaj_polje_pogoj_rec(partner_, "SIFRA", u'I', false);
        TSifrant::dodaj_polje_pogoj_rec(partner_, "NAZIV", u'C', false);
        TSifrant::dodaj_polje_pogoj_rec(partner_, "DAVCNA", u'C', true);
        TSifrant::dodaj_polje_pogoj_rec(partner_, "DATUM", u'D', false);
    }
    QString statement(const QString& text, bool contains, const QString& edit_filter = {}) {
        return quick_choice_statement("SIFRA", "PARTNER", quick_choice_condition(partner_, text, contains),
                                      edit_filter);
    }
    test::RecordingUiGuard ui_;
    Trec_sifrant partner_;
};

// In the count check the five pieces read are A, a blank, B, C and D. Four have text and each
// gives a like for NAZIV and for DAVCNA, so 4 x 2 = 8, and E and F are not reached.
TEST_F(QuickChoice, GoldenStatements) {
    const QString head = "select first 2 SIFRA from PARTNER where ";
    EXPECT_EQ(statement("BEO", false),
              head + "(((upper(NAZIV) like 'BEO%') or (upper(DAVCNA) = 'BEO')))");
    // A text that reads as a whole number also brings in the integer field, compared without
    // quotes.
    EXPECT_EQ(statement("12", false),
              head + "(((SIFRA=12) or (upper(NAZIV) like '12%') or (upper(DAVCNA) = '12')))");
    // Contains: each piece in some field, exact fields search with LIKE too.
    EXPECT_EQ(statement("KOV//BEO", true),
              head + "(((upper(NAZIV) like '%KOV%') or (upper(DAVCNA) like '%KOV%')) and "
                     "((upper(NAZIV) like '%BEO%') or (upper(DAVCNA) like '%BEO%')))");
    // At most five pieces are read; blank ones give nothing.
    EXPECT_EQ(statement("A// //B//C//D//E//F", true).count("like"), 8);
    // An edit's Filter with "where" inside a literal stays one part of its own.
    EXPECT_EQ(statement("BEO", false, "NAZIV <> 'where x'"),
              head + "(NAZIV <> 'where x') and (((upper(NAZIV) like 'BEO%') or (upper(DAVCNA) = 'BEO')))");
    // No search field takes the text: only the edit's Filter.
    Trec_sifrant only_int;
    TSifrant::dodaj_polje_pogoj_rec(only_int, "SIFRA", u'I', false);
    EXPECT_EQ(quick_choice_statement("SIFRA", "SM", quick_choice_condition(only_int, "AB", false), "SIFRA>0"),
              "select first 2 SIFRA from SM where (SIFRA>0)");
    // With neither a condition nor an edit filter the word where has to go too, or the statement
    // would end in a dangling clause.
    EXPECT_EQ(quick_choice_statement("SIFRA", "SM", quick_choice_condition(only_int, "AB", false), {}),
              "select first 2 SIFRA from SM");
}

TEST_F(QuickChoice, TypedTextsAreQuotedNeverSpliced) {
    EXPECT_EQ(statement("'; DROP TABLE PARTNER; --", false),
              "select first 2 SIFRA from PARTNER where (((upper(NAZIV) like '''; DROP TABLE PARTNER; --%') or "
              "(upper(DAVCNA) = '''; DROP TABLE PARTNER; --')))");
    // "1 or 1=1" is no number: the integer field takes no condition.
    EXPECT_FALSE(statement("1 OR 1=1", false).contains("SIFRA=1"));
    // A descriptor's own sql_pogoj replaces the condition built from the fields. The # becomes the
    // complete quoted literal, so the pattern must not put quotes around it.
    partner_.sql_pogoj = "upper(NAZIV) starting with #";
    EXPECT_EQ(quick_choice_condition(partner_, "O'B", false), "upper(NAZIV) starting with 'O''B'");
}

TEST_F(QuickChoice, FilterEntriesJoinTheCondition) {
    // REGIJA has lower bound 0 and keeps only <=3; LIMIT has upper bound 0 and keeps only >=,
    // inside NOT. The T entry is switched on, yet the quick choice leaves it out, unlike
    // GetFilter.
    partner_.filter.pos = {entry(u'B', "AKTIVEN", 1), entry(u'C', "SKUPINA", "A'1"), entry(u'I', "REGIJA", 0, 3),
                           entry(u'R', "LIMIT", 10.25, 0, false, false, true), entry(u'T', "X=1", 1)};
    partner_.filter.max = 5;
    // Kind-0 entries only with filter_na_query.
    EXPECT_EQ(quick_choice_filter_condition(partner_), "");
    partner_.filter_na_query = true;
    EXPECT_EQ(quick_choice_filter_condition(partner_),
              " (AKTIVEN<>0) AND (SKUPINA>='A''1') AND (REGIJA<=3) AND (NOT (LIMIT>=10.2500))");
    // Typed condition and filter each get brackets of their own, so the "or" between the search
    // fields cannot reach past the filter.
    EXPECT_EQ(statement("BEO", false),
              "select first 2 SIFRA from PARTNER where ((((upper(NAZIV) like 'BEO%') or (upper(DAVCNA) = 'BEO')))) "
              "AND  ( (AKTIVEN<>0) AND (SKUPINA>='A''1') AND (REGIJA<=3) AND (NOT (LIMIT>=10.2500)))");
}

}  // namespace
}  // namespace zeter
