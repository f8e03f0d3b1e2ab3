// The SQL literals against real embedded databases of both dialects, and the server's
// date.
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/server_date.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/text/date_text.h"
#include "core/text/sql_literals.h"

#include "testsupport/company_database.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Literal functions write values into INSERT statements, and the tests read them back through
// typed fields, so both the text and the server's reading of it are checked. The guard ties defs_
// to the temporary database, which is how calls that name no connection reach it. The same guard
// holds the company state in which the server date is cached. Each test runs once per dialect, on
// a database of its own.
class LiteralsOnServer : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        defs_.ime_programa = "FAKT";
        db_.exec("CREATE TABLE T (ID INTEGER, S VARCHAR(40), D DATE, TS TIMESTAMP, N DOUBLE PRECISION, "
                 "M NUMERIC(18,4))");
    }
    std::unique_ptr<db::Query> row(int id) {
        return db_.query("SELECT S, D, TS, N, M FROM T WHERE ID = " + QString::number(id));
    }

    // The guard at the end takes db_ and defs_, so it must stay declared after both: members are
    // built in this order and destroyed in reverse.
    test::TempDatabase db_{GetParam()};
    TDatoteke defs_;
    test::RecordingUiGuard ui_;
    test::CompanyDatabaseGuard company_{db_, defs_};
};

TEST_P(LiteralsOnServer, ValuesReadBackExactly) {
    const double christmas = encode_date(QDate(2024, 12, 24));
    const double afternoon = encode_date_time(QDate(2024, 12, 24), QTime(13, 4, 5));
    // The apostrophe would end the literal early if it were not escaped, and the rest would be
    // read as SQL. The last two letters check that non-ASCII text survives the trip.
    const QString nasty = QString::fromUtf8("O'Brien\"; DROP TABLE T; -- čž");
    execute_sql("INSERT INTO T VALUES (1, " + sql_quote(nasty) + ", " + sql_date(christmas) + ", " +
                sql_date_time(false, afternoon) + ", " + sql_float_8(1 / 3.0) + ", " + sql_number(-12.5) + ")");
    // The second row holds the edge cases: empty text, zero dates and numbers that have to be
    // rounded.
    execute_sql("INSERT INTO T VALUES (2, " + sql_quote("") + ", " + sql_date(0) + ", " + sql_date_time(true, 0) +
                ", " + sql_float(1234.56789) + ", " + sql_float(-0.00004) + ")");
    // execute_sql is called without looking at a result, so a failed insert shows only as a
    // message. Stopping here keeps row() from reading fields of a row that was not stored.
    ASSERT_TRUE(ui_->messages().empty()) << ui_->last_message().text.toStdString();

    auto q = row(1);
    EXPECT_EQ(q->field("S").as_string(), nasty);
    // In dialect 1 a DATE column also carries a time of day, so only the date part is compared in
    // both dialects.
    EXPECT_EQ(q->field("D").as_date_time().date(), QDate(2024, 12, 24));
    EXPECT_EQ(q->field("TS").as_date_time(), QDateTime(QDate(2024, 12, 24), QTime(13, 4, 5)));
    // One third goes out with eight decimals, so 0.33333333 comes back and not the full double.
    EXPECT_DOUBLE_EQ(q->field("N").as_double(), 0.33333333);
    EXPECT_DOUBLE_EQ(q->field("M").as_double(), -12.5);

    q = row(2);
    // Empty text is stored as a single blank, not as an empty string or NULL.
    EXPECT_EQ(q->field("S").as_string(), " ");
    // A zero date becomes NULL, while a zero date-time in the next check is a real value: day zero
    // of the count, 30 December 1899.
    EXPECT_TRUE(q->field("D").is_null());
    EXPECT_EQ(q->field("TS").as_date_time(), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    // sql_float keeps four decimals: 1234.56789 becomes 1234.5679, and -0.00004 becomes 0.
    EXPECT_DOUBLE_EQ(q->field("N").as_double(), 1234.5679);
    EXPECT_DOUBLE_EQ(q->field("M").as_double(), 0);
}

TEST_P(LiteralsOnServer, ServerDateIsCachedForTheDay) {
    bool ok = false;
    const double today = server_today(false, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(decode_date(today), QDate::currentDate());
    EXPECT_EQ(decode_time(today), QTime(0, 0));
    // The call leaves its answer in the company state, and the date-only call further down depends
    // on that.
    EXPECT_EQ(current_company().server_datum.date(), QDate::currentDate());

    const double now = server_today(true, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(decode_date(now), QDate::currentDate());

    // The cached date needs no server; the time does.
    defs_.ime_baze = "NO_SUCH_CONNECTION";
    EXPECT_EQ(server_today(false, &ok), today);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(ui_->messages().empty());
    // A failed request returns 0 as well as clearing ok, so callers must look at ok before using
    // the number.
    EXPECT_EQ(server_today(true, &ok), 0);
    EXPECT_FALSE(ok);
    // Exactly one message shows that the cached call before it stayed silent and only the request
    // for the time reported.
    EXPECT_EQ(ui_->messages().size(), 1u);

    current_company().driver = 'S';  // a server kind that is not asked: the local clock
    EXPECT_EQ(decode_date(server_today(true, &ok)), QDate::currentDate());
    EXPECT_TRUE(ok);
}

INSTANTIATE_TEST_SUITE_P(Dialects, LiteralsOnServer, ::testing::Values(1, 3));

}  // namespace
}  // namespace zeter
