// The multi-code selection: the several-codes syntax, bounds, membership and the SQL
// condition of each kind.
#include "paramdialog/multisif/multi_sif_result.h"
#include "testsupport/recording_ui.h"

#include "testsupport/qt_print.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

// The code type and the string flag are set before the text. Both bounds are 0, so the text alone
// carries the selection even though the kind passed in is mstEden.
TvMultiSifResult several(const QString& text, bool strings = false) {
    TvMultiSifResult r;
    r.FSifraJeString = strings;
    r.FTipSifre = strings ? u'C' : u'I';
    r.NastaviVrednosti(mstEden, 0, 0, text);
    return r;
}

// Reads the text again, then copies the list without its first element, which is no part of the
// expected items. That element must exist even when nothing was selected, since begin() + 1 on an
// empty list would be undefined: "0" gives a list of one and so an empty result here.
std::vector<TKatereSifreItem> items(TvMultiSifResult& r) {
    r.NastaviKatereSifre(false);
    return {r.KatereSifre.begin() + 1, r.KatereSifre.end()};
}

// Asks about each code from "from" to "to", both ends included, with no inversion. Codes come out
// ascending, so a result can be compared with a plain list.
QList<int> admitted(TvMultiSifResult& r, int from, int to) {
    QList<int> out;
    for (int c = from; c <= to; ++c)
        if (r.OkKatereSifre(c, true, false)) out << c;
    return out;
}

TEST(MultiSifResult, SeveralCodesTextsReadAsTheSyntaxSays) {
    struct Case {
        const char* text;
        std::vector<TKatereSifreItem> items;
    };
    // An item holds the lower and upper code, the lower and upper number after "/", and whether it
    // includes or excludes. Neighbouring single codes join: 1,2,3 becomes 1 to 3, and a single 6
    // extends 1..5 to 1 to 6, but the two ranges 1..5 and 6..9 stay apart. Blanks vanish, so "1 2"
    // is code 12, while ";" and ")" end the reading and leave just 1.
    const std::vector<Case> cases = {
        {"1,2,3,5", {{1, 3, 0, 0, true}, {5, 5, 0, 0, true}}},
        {"1..5,6", {{1, 6, 0, 0, true}}},
        {"1..5,6..9", {{1, 5, 0, 0, true}, {6, 9, 0, 0, true}}},
        {"-7", {{7, 7, 0, 0, false}}},
        {"1..100-50,60", {{1, 100, 0, 0, true}, {50, 50, 0, 0, false}, {60, 60, 0, 0, true}}},
        {"7/2,1/1..20/5", {{7, 7, 2, 2, true}, {1, 20, 1, 5, true}}},
        {"0", {}},
        {" ", {}},
        {"1,2,+,-", {{1, 2, 0, 0, true}}},
        {"1;5", {{1, 1, 0, 0, true}}},
        {"1)5", {{1, 1, 0, 0, true}}},
        {"1 , 2", {{1, 2, 0, 0, true}}},
        {"1 2", {{12, 12, 0, 0, true}}},
        {"2099999999", {{2099999999, 2099999999, 0, 0, true}}},
    };
    for (const Case& c : cases) {
        TvMultiSifResult r = several(c.text);
        EXPECT_TRUE(r.NastaviKatereSifre(false)) << c.text;
        // items() reads the same object a second time, so this also fails if a repeated reading
        // adds to the list instead of rebuilding it.
        EXPECT_EQ(items(r), c.items) << c.text;
    }
}

TEST(MultiSifResult, SyntaxErrorsAreShownOnlyWhenAsked) {
    test::RecordingUiGuard ui;
    // "0" alone is an empty selection, but 0 as one of several codes is an error. 2100000000 is
    // refused where 2099999999 was still read.
    for (const char* text : {"a1", "0,5", "2100000000", "1..", "1/x"}) {
        TvMultiSifResult r = several(text);
        EXPECT_FALSE(r.NastaviKatereSifre(false)) << text;
    }
    EXPECT_TRUE(ui->messages().empty());
    TvMultiSifResult r = several("a1");
    EXPECT_FALSE(r.NastaviKatereSifre(true));
    // The message quotes the text as the reader holds it, upper-cased and closed with ";": "a1"
    // shows as "A1;".
    EXPECT_EQ(ui->last_message().text.trimmed(), QString::fromUtf8("Nastavi-katere-šifre: napačna nastavitev (A1;)!"));
    // Here 1 is read first, and a single dot is neither a separator nor a range, so the message
    // quotes just the unread rest, ".5;".
    TvMultiSifResult dot = several("1.5");
    EXPECT_FALSE(dot.NastaviKatereSifre(true));
    EXPECT_EQ(ui->last_message().text.trimmed(),
              QString::fromUtf8("Nastavi-katere-šifre: pričakovan znak \",;+-\" (.5;)!"));
}

TEST(MultiSifResult, MembershipAndBounds) {
    TvMultiSifResult a = several("1,2,3,5");
    EXPECT_EQ(admitted(a, 0, 6), (QList<int>{1, 2, 3, 5}));
    EXPECT_EQ(a.MinIntSifra(), 1);
    EXPECT_EQ(a.MaxIntSifra(), 5);

    TvMultiSifResult minus = several("-7");
    // With exclusions alone every other code is admitted, hence all of 5 to 9 but 7.
    EXPECT_EQ(admitted(minus, 5, 9), (QList<int>{5, 6, 8, 9}));
    EXPECT_EQ(minus.MinIntSifra(), 0) << "exclusions alone give no bounds";
    EXPECT_EQ(minus.MaxIntSifra(), 0);

    // The minus holds for one piece only: after "-50" the comma returns to including, so 60 is
    // admitted and not excluded.
    TvMultiSifResult hole = several("1..100-50,60");
    EXPECT_FALSE(hole.OkKatereSifre(50, true, false));
    EXPECT_TRUE(hole.OkKatereSifre(60, true, false));
    EXPECT_TRUE(hole.OkKatereSifre(49, true, false));
    EXPECT_FALSE(hole.OkKatereSifre(101, true, false));

    TvMultiSifResult last = several("10..20,15..30-17");
    // The overlapping ranges together cover 10 to 30, which is 21 codes; leaving out 17 gives 20.
    EXPECT_EQ(admitted(last, 9, 31).size(), 20);
    EXPECT_FALSE(last.OkKatereSifre(17, true, false));
    EXPECT_TRUE(last.OkKatereSifre(30, true, false));
    EXPECT_TRUE(last.OkKatereSifre(17, true, true)) << "inverted";

    TvMultiSifResult none = several("0");
    // When the text selects nothing, the second argument is the answer.
    EXPECT_TRUE(none.OkKatereSifre(4, true, false));
    EXPECT_FALSE(none.OkKatereSifre(4, false, false));

    TvMultiSifResult range;
    range.NastaviVrednosti(mstEden, 3, 8, {});
    // Two different bounds turn mstEden into a range, and membership then works from the bounds
    // without a list text.
    EXPECT_EQ(range.Tip, mstOdDo);
    EXPECT_EQ(admitted(range, 1, 9), (QList<int>{3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(range.OkKatereSifre(5, true, true));
}

TEST(MultiSifResult, SettingValuesCorrectsTheKind) {
    TvMultiSifResult r;
    // A second bound of "0", an empty one or one equal to the first does not make a range.
    r.NastaviVrednosti(mstEden, 3, "0", {});
    EXPECT_EQ(r.Tip, mstEden);
    r.NastaviVrednosti(mstEden, 3, "", {});
    EXPECT_EQ(r.Tip, mstEden);
    r.NastaviVrednosti(mstEden, 3, 3, {});
    EXPECT_EQ(r.Tip, mstEden);
    // A list text outweighs the bounds: 3 and 8 are given, yet the kind becomes mstVec.
    r.NastaviVrednosti(mstOdDo, 3, 8, "4");
    EXPECT_EQ(r.Tip, mstVec);
}

TEST(MultiSifResult, SqlConditions) {
    struct Case {
        TvMultiSifTip tip;
        QVariant s1, s2;
        const char* vec;
        bool strings, negative;
        const char* field;
        const char* alias;
        const char* expected;
    };
    // A range with equal ends shrinks to one comparison, and negating 5 to 9 selects what lies
    // outside: below 5 or above 9. Character codes are upper-cased, repeated ones dropped and
    // inner quotes doubled, so a,b,a gives 'A','B'. An empty selection adds no condition.
    const std::vector<Case> cases = {
        {mstVec, 0, 0, "3,5,9", false, false, "FIRMA", "", " WHERE FIRMA IN (3,5,9) "},
        {mstEden, 5, 0, "", false, true, "F", "", " WHERE F <> 5"},
        {mstOdDo, 5, 5, "", false, true, "F", "", " WHERE F <> 5"},
        {mstOdDo, 5, 9, "", false, false, "F", "a", " WHERE (( a.F >= 5) AND ( a.F <= 9))"},
        {mstOdDo, 5, 9, "", false, true, "F", "", " WHERE (( F < 5) OR ( F > 9))"},
        {mstVec, 0, 0, "a,b,a", true, false, "S", "", " WHERE S IN ('A','B') "},
        {mstVec, 0, 0, "O'B", true, false, "S", "", " WHERE S IN ('O''B') "},
        {mstVec, 0, 0, "-7", false, false, "C", "", " WHERE (C NOT IN (7))"},
        {mstEden, 0, 0, "", false, false, "F", "", ""},
        {mstVec, 0, 0, " ", false, false, "F", "", ""},
    };
    for (const Case& c : cases) {
        TvMultiSifResult r;
        r.FSifraJeString = c.strings;
        // The fields are set directly, not through NastaviVrednosti, so dodaj_pogoj gets the kind
        // exactly as the case states it.
        r.Tip = c.tip;
        r.Sifra1 = c.s1;
        r.Sifra2 = c.s2;
        r.Vec = c.vec;
        QString where;
        r.dodaj_pogoj(where, c.field, c.alias, c.negative, false, false);
        EXPECT_EQ(where, c.expected) << c.vec << " " << c.s1.toString().toStdString();
    }
    TvMultiSifResult joined;
    joined.Tip = mstVec;
    joined.Vec = "1,2";
    // Text already in the condition makes the new part join with AND instead of opening with
    // WHERE.
    QString where = " WHERE X=1";
    joined.dodaj_pogoj(where, "F", "", false, false, false);
    EXPECT_EQ(where, " WHERE X=1 AND F IN (1,2) ");
    QString filter;
    // The fifth argument asks for the filter form, which has no leading WHERE.
    joined.dodaj_pogoj(filter, "F", "", false, true, false);
    EXPECT_EQ(filter, "F IN (1,2) ");
}

TEST(MultiSifResult, AnIntegerListTakesOnlyWholeNumbers) {
    test::RecordingUiGuard ui;
    // NastaviKatereSifre stops at ")" and keeps what came before, but the condition refuses the
    // whole text: the readable codes 1 and 2 are not used on their own.
    for (const char* text : {"1,2) OR (1=1", "1,x", "1..5) OR (1=1"}) {
        TvMultiSifResult r;
        r.Tip = mstVec;
        r.Vec = text;
        QString where;
        r.dodaj_pogoj(where, "F", "", false, false, false);
        EXPECT_EQ(where, "") << text;
    }
    EXPECT_EQ(ui->messages().size(), 3u);
}

// A range text that does not read as written is refused with a message naming the part,
// instead of a condition that selects other codes (or none, which selects every code).
TEST(MultiSifResult, OpenOrUnreadableRangesAreRefused) {
    test::RecordingUiGuard ui;
    struct Case {
        TvMultiSifTip tip;
        QVariant s1, s2;
        const char* vec;
        bool strings;
        const char* part;  // named in the message
    };
    // Only the part that cannot be read is named: "3,1.." reports 1.., and three exclusions after
    // a range report the last one, -4. A range may not start at 0 or be excluded as a whole. The
    // last two rows have no list text, so the bound itself is named.
    const std::vector<Case> refused = {
        {mstVec, 0, 0, "1..", false, "(1..)"},
        {mstVec, 0, 0, "..5", false, "(..5)"},
        {mstVec, 0, 0, "3,1..", false, "(1..)"},
        {mstVec, 0, 0, "a..z", true, "(a..z)"},
        {mstVec, 0, 0, "1..A7", true, "(1..A7)"},
        {mstVec, 0, 0, "1..99999999999", false, "(1..99999999999)"},
        {mstVec, 0, 0, "0..5", false, "(0..5)"},
        {mstVec, 0, 0, "1.5..7", false, "(1.5..7)"},
        {mstVec, 0, 0, "1..9-2-3-4", false, "(-4)"},
        {mstVec, 0, 0, "1..9,-2..3", false, "(-2..3)"},
        {mstOdDo, 1, "99999999999", "", false, "(99999999999)"},
        {mstEden, "x1", 0, "", false, "(x1)"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.vec);
        // Cleared for each case, so the count below proves one message per refusal.
        ui->clear_messages();
        TvMultiSifResult r;
        r.FSifraJeString = c.strings;
        r.Tip = c.tip;
        r.Sifra1 = c.s1;
        r.Sifra2 = c.s2;
        r.Vec = c.vec;
        // A condition is already present, to show that a refusal leaves it unchanged.
        QString where = " WHERE X = 1";
        EXPECT_FALSE(r.dodaj_pogoj(where, "F", "", false, false, false));
        EXPECT_EQ(where, " WHERE X = 1");
        ASSERT_EQ(ui->messages().size(), 1u);
        EXPECT_TRUE(ui->messages()[0].text.contains(QString::fromLatin1(c.part))) << ui->messages()[0].text.toStdString();
    }
    // What reads as written is taken, blanks and trailing separators as the syntax says.
    const std::vector<std::tuple<const char*, bool, const char*>> taken = {
        {"1..5, 7", false, " WHERE ((F BETWEEN 1 AND 5) OR (F = 7))"},
        {"1..5,", false, " WHERE (F BETWEEN 1 AND 5)"},
        {"1..100-50", false, " WHERE (F BETWEEN 1 AND 100) AND (F NOT IN (50))"},
        {"10..20", true, " WHERE (F BETWEEN '10' AND '20X')"},
        {"1.1..1.9", true, " WHERE (F BETWEEN '1.1' AND '1.9X')"},
    };
    ui->clear_messages();
    // Included parts are joined with OR and exclusions are added with AND. For character codes the
    // upper end gets an X, so 10..20 ends at '20X' and not at '20'.
    for (const auto& [vec, strings, expected] : taken) {
        TvMultiSifResult r;
        r.FSifraJeString = strings;
        r.Tip = mstVec;
        r.Vec = vec;
        QString where;
        EXPECT_TRUE(r.dodaj_pogoj(where, "F", "", false, false, false)) << vec;
        EXPECT_EQ(where, expected) << vec;
    }
    EXPECT_TRUE(ui->messages().empty());
}

}  // namespace
}  // namespace zeter
