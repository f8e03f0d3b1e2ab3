// Named values in TQ_PARAM of a real embedded company database: inserted, updated and
// read back, shared and per user apart, names that carry quotes, a missing table.
#include "webservices/cloud/named_values.h"

#include "core/db/query.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "testsupport/company_database.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <gtest/gtest.h>

#include <optional>

namespace zeter::cloud {
namespace {

// Stores named values in a TQ_PARAM table of a temporary database and reads them back through the
// named-value functions. The fixture attaches a company to the database and sets the signed-in
// user in the shared company state, which is where per-user reads and writes find out whose row
// they mean; a test changes user by changing that state. The table is not created by the fixture,
// so a test can first run against a database without it and call create_table() later.
class NamedValues : public ::testing::Test {
protected:
    void SetUp() override {
        defs_.ime_programa = "QO";
        // The guard takes defs_ with the program name already filled in, so it is built here and
        // not with the members; the user is set once the company exists.
        company_.emplace(db_, defs_);
        current_company().user = "ANA";
        current_company().user_id = 7;
    }
    void TearDown() override { company_.reset(); }
    void create_table() {
        db_.exec("CREATE TABLE TQ_PARAM (IME VARCHAR(40), VREDNOST_STR VARCHAR(100), VREDNOST_INT INTEGER, "
                 "VREDNOST_DATE DATE, VREDNOST_DATETIME TIMESTAMP, VREDNOST_REAL DOUBLE PRECISION, "
                 "VREDNOST_BLOB BLOB SUB_TYPE 1, UPORABNIK VARCHAR(20), ID_UPORABNIK INTEGER, POSTAJA VARCHAR(20))");
    }
    // Takes the first field of the first row, so the query must yield one, as COUNT(*) does even
    // on an empty table.
    qint64 count(const QString& sql) { return db_.query(sql)->field(0).as_integer(); }

    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
    test::RecordingUiGuard ui_;
};

TEST_F(NamedValues, SharedAndPerUserValuesAreKeptApart) {
    create_table();
    const QDateTime fallback(QDate(2000, 1, 1), QTime(0, 0));
    const QDateTime shared(QDate(2024, 3, 5), QTime(13, 4, 5));
    const QDateTime mine(QDate(2024, 4, 6), QTime(7, 8, 9));
    const QString name = "SYNC_HASH_DATE_VK_P";

    EXPECT_EQ(named_value_get_datetime(name, false, fallback), fallback);
    named_value_set_datetime(name, false, shared);
    named_value_set_datetime(name, true, mine);
    // One name now has two rows, one shared and one of the user; the updates below must keep it at
    // two.
    EXPECT_EQ(count("SELECT COUNT(*) FROM TQ_PARAM"), 2);
    EXPECT_EQ(named_value_get_datetime(name, false, fallback), shared);
    EXPECT_EQ(named_value_get_datetime(name, true, fallback), mine);

    // Updating the shared value leaves the user's row alone, and the other way round.
    const QDateTime later = shared.addDays(1);
    named_value_set_datetime(name, false, later);
    EXPECT_EQ(named_value_get_datetime(name, false, fallback), later);
    EXPECT_EQ(named_value_get_datetime(name, true, fallback), mine);
    named_value_set_datetime(name, true, mine.addSecs(60));
    EXPECT_EQ(named_value_get_datetime(name, false, fallback), later);
    EXPECT_EQ(named_value_get_datetime(name, true, fallback), mine.addSecs(60));
    EXPECT_EQ(count("SELECT COUNT(*) FROM TQ_PARAM"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TQ_PARAM WHERE UPORABNIK = 'ANA' AND ID_UPORABNIK = 7"), 1);

    // Another user sees the shared value only.
    current_company().user = "BOJAN";
    current_company().user_id = 8;
    // A user without a row of his own gets the caller's fallback, not the shared value.
    EXPECT_EQ(named_value_get_datetime(name, true, fallback), fallback);
    EXPECT_EQ(named_value_get_datetime(name, false, fallback), later);

    // Every column of a full write; an empty text is one blank, a zero date NULL.
    ASSERT_TRUE(named_value_set("VSE", "", 42, QDate(), QDateTime(), 2.5, "dolgo besedilo", false));
    auto q = db_.query("SELECT * FROM TQ_PARAM WHERE IME = 'VSE'");
    EXPECT_EQ(q->field("VREDNOST_STR").as_string(), " ");
    EXPECT_EQ(q->field("VREDNOST_INT").as_integer(), 42);
    EXPECT_TRUE(q->field("VREDNOST_DATE").is_null());
    EXPECT_TRUE(q->field("VREDNOST_DATETIME").is_null());
    EXPECT_DOUBLE_EQ(q->field("VREDNOST_REAL").as_double(), 2.5);
    EXPECT_EQ(q->field("VREDNOST_BLOB").as_string(), "dolgo besedilo");
    EXPECT_TRUE(q->field("UPORABNIK").is_null());
    // Here the row exists, so the fallback is not used: it stands in for a missing row, while a
    // NULL column reads as an invalid time.
    EXPECT_FALSE(named_value_get_datetime("VSE", false, fallback).isValid()) << "a NULL time stamp";
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(NamedValues, NamesWithQuotesAndAMissingTableLoseNothing) {
    const QDateTime fallback(QDate(2000, 1, 1), QTime(0, 0));
    EXPECT_EQ(named_value_get_datetime("A", false, fallback), fallback);
    EXPECT_FALSE(named_value_set("A", "x", 1, QDate(), QDateTime(), 0, "", false));
    // One message in all: the read above returned its fallback and the write returned false, and
    // together they told the user once.
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(ui_->last_message().text.contains("TQ_PARAM"));

    create_table();
    // Pasted into SQL text, the quote would end the literal and the rest would empty the table.
    // The name must travel as plain data, so three rows remain, the unrelated DRUGO among them.
    const QString odd = "O'Brien'; DELETE FROM TQ_PARAM; --";
    const QDateTime when(QDate(2023, 1, 2), QTime(3, 4, 5));
    named_value_set_datetime("DRUGO", false, when);
    named_value_set_datetime(odd, false, when);
    named_value_set_datetime(odd, true, when.addDays(2));
    EXPECT_EQ(count("SELECT COUNT(*) FROM TQ_PARAM"), 3);
    EXPECT_EQ(named_value_get_datetime(odd, false, fallback), when);
    EXPECT_EQ(named_value_get_datetime(odd, true, fallback), when.addDays(2));
    EXPECT_EQ(named_value_get_datetime("", false, fallback), fallback);
}

}  // namespace
}  // namespace zeter::cloud
