// The next free code of a table on a real embedded database: bounds, operators, the
// extra condition's " AND"/" OR" rule, and names that are no table or field.
#include "webservices/invoicing/next_free_code.h"

#include "core/db/query.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <gtest/gtest.h>

namespace zeter::invoicing {
namespace {

// Asks for the next free code of a table and compares it with the value worked out from a few
// known rows: the highest code that passes the bounds and the condition, plus one. The first test
// covers the numbers, the second the refusals, where the result is 0 and the user gets one
// message. Both tables are made anew for each test, and PRAZNA stays empty.
class NextFreeCode : public ::testing::Test {
protected:
    void SetUp() override {
        db_.exec("CREATE TABLE T (SIFRA INTEGER, KODA INTEGER, VRSTA VARCHAR(5))");
        db_.exec("CREATE TABLE PRAZNA (SIFRA INTEGER)");
    }
    test::TempDatabase db_;
    test::RecordingUiGuard ui_;
};

TEST_F(NextFreeCode, RangesConditionsAndResultRules) {
    for (const char* row : {"(5, 50, 'A')", "(7, 70, 'B')", "(1200, 12, 'B')", "(-5, -5, 'C')"})
        db_.exec(QString("INSERT INTO T VALUES ") + row);
    // A bound of 0 sets no limit. The rows give SIFRA 5, 7, 1200 and -5: with upper 1000 and <=
    // the highest is 7, so 8 comes out; with upper 7 and < it is 5, so 6. Where no row qualifies,
    // the lower bound itself comes back, or 1 without one. A maximum of -5 also gives 1, not -4.
    struct Case {
        const char* table;
        int upper, lower;
        const char* field;
        const char* condition;
        const char* op;
        int expected;
    };
    const Case cases[] = {
        {"PRAZNA", 0, 1000, "", "", "<=", 1000},  // empty table: the lower bound
        {"PRAZNA", 0, 0, "", "", "<=", 1},
        {"T", 0, 0, "", "", "<=", 1201},
        {"T", 0, 0, "SIFRA", "", "", 1201},
        {"T", 0, 1000, "", "", "<=", 1201},
        {"T", 1000, 0, "", "", "<=", 8},
        {"T", 7, 0, "", "", "<", 6},
        {"T", 7, 0, "", "", "<=", 8},
        {"T", 1000, 2000, "", "", "<=", 2000},  // nothing in range
        {"T", 0, 0, "KODA", "", "<=", 71},
        {"T", 0, 0, "koda", " and VRSTA = 'A'", "<=", 51},  // " and" becomes " WHERE"
        {"T", 0, 0, "", " Or VRSTA = 'A'", "<=", 6},         // " Or" too
        {"T", 0, 1, "", " AND VRSTA = 'B'", "<=", 1201},      // after a range: kept
        {"T", 0, 0, "", " AND VRSTA = 'C'", "<", 1},          // maximum -5
        {"T", 0, 0, "", " AND VRSTA = 'X'", "<", 1},          // no row
    };
    for (const Case& c : cases) {
        EXPECT_EQ(next_free_code(c.table, c.upper, c.lower, false, c.field, db_.connection_name(), c.condition, c.op),
                  c.expected)
            << c.table << " " << c.upper << " " << c.lower << " " << c.field << c.condition << " " << c.op;
    }
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(NextFreeCode, WrongNamesAndOperatorsAreBoxesAndNothingRuns) {
    struct Case {
        const char* table;
        const char* field;
        int upper;
        // Matters only when an upper bound uses it: the empty operator passes in the test above
        // with upper 0 and is refused here with 10.
        const char* op;
        const char* box;
    };
    const Case cases[] = {
        {"NI_TABELE", "", 0, "<=", "Napačno ime tabele (NI_TABELE)! Tabela ne obstaja!"},
        {"T; DROP TABLE PRAZNA", "", 0, "<=", "Napačno ime tabele (T; DROP TABLE PRAZNA)! Tabela ne obstaja!"},
        {"\"T\"", "", 0, "<=", "Napačno ime tabele (\"T\")! Tabela ne obstaja!"},
        {"T", "NIKJER", 0, "<=", "V tabeli (T) ne obstaja polje (NIKJER)!"},
        {"T", "SIFRA) FROM PRAZNA; --", 0, "<=", "V tabeli (T) ne obstaja polje (SIFRA) FROM PRAZNA; --)!"},
        {"T", "", 10, "; DROP", "Napačen primerjalni operator (; DROP)!"},
        {"T", "", 10, ">", "Napačen primerjalni operator (>)!"},
        {"T", "", 10, "", "Napačen primerjalni operator ()!"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the count of one below belongs to this call.
        ui_->clear_messages();
        EXPECT_EQ(next_free_code(c.table, c.upper, 0, false, c.field, db_.connection_name(), "", c.op), 0) << c.box;
        ASSERT_EQ(ui_->messages().size(), 1u) << c.box;
        EXPECT_EQ(ui_->last_message().text.trimmed(), QString::fromUtf8(c.box));
    }
    // The system catalogue still lists PRAZNA, so the DROP TABLE carried in a table name never
    // ran.
    EXPECT_EQ(db_.query("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'PRAZNA'")->field(0).as_integer(), 1);
}

}  // namespace
}  // namespace zeter::invoicing
