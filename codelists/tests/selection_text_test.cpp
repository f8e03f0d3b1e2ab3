// The picker's selection text: the edge table of reading and writing it, and round
// trips over random markings of integer and mixed-case text keys.
#include "codelists/selection_text.h"

#include "testsupport/qt_print.h"

#include <gtest/gtest.h>

#include <random>

namespace zeter {
namespace {

// Both ends are included, so numbers(1, 8) gives eight keys; with from above to the list is empty.
QStringList numbers(int from, int to) {
    QStringList keys;
    for (int i = from; i <= to; ++i) keys << QString::number(i);
    return keys;
}

// Collects the marked keys in the order m holds them, so a comparison with it checks order as well
// as content.
QStringList marked_keys(const SelectionMarks& m) {
    QStringList out;
    for (int i = 0; i < m.size(); ++i)
        if (m.marked(i)) out << m.keys()[i];
    return out;
}

// Each row goes through four steps: read the passed text, compare the marks, write them in both
// forms, and read the range form into a second object.
TEST(SelectionText, EdgeTable) {
    struct Case {
        const char* name;
        QStringList keys;
        bool numeric;
        const char* passed;
        QStringList marked;
        const char* ranges;  // recomputed, range form
        const char* listed;  // recomputed, every key listed
        // Set only for the account rows. There 101 sorts as text between 1001 and 1010, yet the
        // range is written 1000..1010 without naming it, while the missing 1002, as long as its
        // neighbours, is written as -1002.
        bool konto = false;
    };
    // The first rows fix when a range is used. Marks 1, 2, 4, 5, 7, 8 leave two gaps and give
    // 1..8-3-6; marks 1, 3, 5, 7 leave three gaps and are written as separate runs.
    const std::vector<Case> cases = {
        {"two gaps", numbers(1, 8), true, "1..8-3-6", {"1", "2", "4", "5", "7", "8"}, "1..8-3-6", "1,2,4,5,7,8"},
        {"three gaps give runs", numbers(1, 7), true, "1,3,5,7", {"1", "3", "5", "7"}, "1,3,5,7", "1,3,5,7"},
        {"one gap", numbers(1, 5), true, "1,2,3,5", {"1", "2", "3", "5"}, "1..5-4", "1,2,3,5"},
        {"a single key", numbers(1, 5), true, "4", {"4"}, "4", "4"},
        {"nothing", numbers(1, 5), true, "", {}, "", ""},
        {"minus alone marks nothing", numbers(1, 5), true, "-3", {}, "", ""},
        {"end before start", numbers(1, 9), true, "9..3", {}, "", ""},
        {"unknown codes", numbers(1, 9), true, "12,0..4,x", {}, "", ""},
        {"lines", numbers(1, 9), true, "2\r\n4\r\n 6 ", {"2", "4", "6"}, "2..6-3-5", "2,4,6"},
        {"numeric order, not text order", numbers(1, 12), true, "9..11", {"9", "10", "11"}, "9..11", "9,10,11"},
        {"dots inside a code", {"1.1", "1.2", "2.1"}, false, "1.1..1.2", {"1.1", "1.2"}, "1.1..1.2", "1.1,1.2"},
        {"accounts", {"1", "10", "100", "1000", "1001", "101", "1010", "2000"}, false, "1000,1001,1010",
         {"1000", "1001", "1010"}, "1000..1010", "1000,1001,1010", true},
        {"accounts: a long gap counts", {"1000", "1001", "1002", "1003"}, false, "1000,1001,1003",
         {"1000", "1001", "1003"}, "1000..1003-1002", "1000,1001,1003", true},
    };
    for (const Case& c : cases) {
        SelectionMarks m;
        // The numeric flag decides the key order that ranges follow. With it 9..11 covers 9, 10
        // and 11; as text 11 sorts before 9, so the range would run backwards, and a backward
        // range such as 9..3 marks nothing.
        m.set_keys(c.keys, c.numeric);
        m.read(QString::fromUtf8(c.passed), true);
        EXPECT_EQ(marked_keys(m), c.marked) << c.name;
        EXPECT_EQ(m.text(false, c.konto), c.ranges) << c.name;
        EXPECT_EQ(m.text(true, c.konto), c.listed) << c.name;
        // The range form reads back as the same marks.
        SelectionMarks again;
        // The text holds only range ends and exceptions, so it means the same marks only against
        // the same keys in the same order.
        again.set_keys(c.keys, c.numeric);
        again.read(m.text(false, false), true);
        if (!c.konto) {
            EXPECT_EQ(marked_keys(again), c.marked) << c.name;
        }
    }
}

// A key is unnameable if it holds a minus, comma, plus, blank or double dot; a single dot is
// allowed. Such keys can still be marked by set_marked, and unnameable_marked reports them.
TEST(SelectionText, KeysATextCannotName) {
    EXPECT_FALSE(selection_key_nameable("ANA-MARIJA"));
    EXPECT_FALSE(selection_key_nameable("A,B"));
    EXPECT_FALSE(selection_key_nameable("A+B"));
    EXPECT_FALSE(selection_key_nameable("1..2"));
    EXPECT_FALSE(selection_key_nameable("A B"));  // blanks are removed on reading
    EXPECT_TRUE(selection_key_nameable("1.2"));
    SelectionMarks m;
    m.set_keys({"ANA-MARIJA", "A,B", "BOR"}, false);
    m.read("BOR", true);
    EXPECT_TRUE(m.unnameable_marked().isEmpty());
    m.set_marked("ANA-MARIJA", true);
    m.set_marked("A,B", true);
    // The marked BOR is left out because a text can name it, and the two others come sorted, not
    // in the order they were given to set_keys.
    EXPECT_EQ(m.unnameable_marked(), (QStringList{"A,B", "ANA-MARIJA"}));
    // Read back, the text would name other records: the characters end the code.
    m.read("ANA-MARIJA", true);
    // BOR, ANA-MARIJA and A,B were marked before this read. That nothing is left shows that read
    // replaces the marks and does not add to them.
    EXPECT_TRUE(marked_keys(m).isEmpty());
}

TEST(SelectionText, RangesWhoseDotsWouldRunTogetherAreListed) {
    SelectionMarks m;
    m.set_keys({"a.", "b", "c"}, false);
    m.read("a.,b,c", true);
    EXPECT_EQ(m.text(false, false), "a.,b,c");  // not "a...c"
    // The leading dot is the mirror case: a range from x to .z would be written x...z.
    m.set_keys({"x", "y", ".z", "w"}, false);
    for (const char* marks : {"x,y,.z,w", "x,.z", "y,.z,w"}) {
        m.read(marks, true);
        // Copied before m itself is read again, since that read overwrites its marks.
        const QStringList before = marked_keys(m);
        const QString text = m.text(false, false);
        EXPECT_FALSE(text.contains("...")) << text.toStdString();
        m.read(text, true);
        EXPECT_EQ(marked_keys(m), before) << text.toStdString();
    }
}

TEST(SelectionText, LongTextIsShownCut) {
    const QString text(6000, u'1');
    // The cut text is 5125 characters long: the first 5120 and the five of the ending.
    EXPECT_EQ(shown_selection_text(text), text.left(5120) + " ... ");
    EXPECT_EQ(shown_selection_text("1..5"), "1..5");
}

TEST(SelectionText, RandomMarkingsReadBackAsTheyWereWritten) {
    // The fixed seed gives the same keys and markings in each run, so a failure can be repeated.
    std::mt19937 random(20240601);
    QStringList integer_keys;
    for (int i = 0; i < 60; ++i) integer_keys << QString::number(i * 7 + 1);  // a minus would end the code
    QStringList text_keys;
    // Decoded from UTF-8 so that č and Č count as one letter each when a key is picked by index.
    const QString letters = QString::fromUtf8("aAbBčČzZ0.");
    for (int i = 0; i < 60; ++i) {
        QString k;
        const int len = 1 + int(random() % 4);
        for (int j = 0; j < len; ++j) k += letters[int(random() % letters.size())];
        // Duplicates and keys with a double dot are dropped, so there may be fewer than 60. The
        // comparison is case-sensitive: a and A both stay.
        if (!text_keys.contains(k) && !k.contains("..")) text_keys << k;
    }
    for (const auto& [keys, numeric] : {std::pair{integer_keys, true}, std::pair{text_keys, false}}) {
        SelectionMarks m;
        m.set_keys(keys, numeric);
        for (int run = 0; run < 1000; ++run) {
            m.clear_marks();
            // Drawn anew for each run, from 0 (nothing marked) to 99 (nearly everything), so both
            // sparse and dense markings occur.
            const int density = int(random() % 100);
            for (int i = 0; i < m.size(); ++i) m.set_marked(i, int(random() % 100) < density);
            const QStringList before = marked_keys(m);
            for (const bool listed : {false, true}) {
                const QString text = m.text(listed, false);
                SelectionMarks back;
                back.set_keys(keys, numeric);
                back.read(text, true);
                // ASSERT ends the test at the first mismatch, so one fault does not print
                // thousands of failures.
                ASSERT_EQ(marked_keys(back), before) << text.toStdString() << (numeric ? " numeric" : " text");
            }
        }
    }
}

}  // namespace
}  // namespace zeter
