// Explicit transactions that cannot lose work, connection names that cannot be taken
// twice, cursors whose commit fails, and statements with parameters under the
// executor's rules.
#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/db/connection_rules.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/lookups/table_code_page.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"
#include "core/sql/sql_monitor.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "testsupport/company_database.h"
#include "testsupport/file_text.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <QDir>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::read_text;

// Interrupts explicit transactions in different ways and checks that their work is stored whole or
// not at all, and that the caller is told. Work goes through the main connection, while other_ is
// a second attachment that sees only committed rows. Transaction depth is kept per connection name
// in a global registry, which has to be empty at the start of each test. Later tests send
// statements with parameters through the same executor and look at its log, trace and monitor.
class TransactionMends : public ::testing::Test {
protected:
    void SetUp() override {
        reset_sql_monitor();
        transaction_registry().clear();
        defs_.driver = 'I';
        // The guard is built here and not as a plain member, so that it gets the definitions with
        // the driver already set.
        company_.emplace(db_, defs_);
        db_.exec("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, X INTEGER)");
        // The table starts with IDs 1 to 120 and X = 0. Tests insert higher IDs, so the default
        // condition of committed_count sees only their rows.
        db_.exec("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 120) DO BEGIN "
                 "INSERT INTO T VALUES (:I, 0); I = I + 1; END END");
        other_ = db_.open_second("MENDS_OTHER");
    }
    void TearDown() override {
        other_.reset();
        // A depth left behind by a failed test would otherwise be inherited by the next one.
        transaction_registry().clear();
        company_.reset();
    }
    // Reads through the second attachment and past the executor, so it neither sees uncommitted
    // work nor adds entries to the trace or the monitor.
    qint64 committed_count(const QString& where = "ID > 120") {
        db::Query q;
        q.set_connection(other_.get());
        q.set_sql("SELECT COUNT(*) FROM T WHERE " + where);
        q.open();
        return q.field(0).as_integer();
    }
    QString name() const { return db_.connection_name(); }

    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
    test::RecordingUiGuard ui_;
    std::unique_ptr<db::Connection> other_;
};

TEST_F(TransactionMends, StartWhileACursorIsOpenBeginsARealTransaction) {
    std::unique_ptr<db::Query> cursor;
    OdpriQOptions o;
    // With 50 of 120 rows read, the cursor stays open and keeps its transaction. That is the
    // situation in which the explicit one has to begin.
    o.rowset_size = 50;
    ASSERT_TRUE(odpri_q("SELECT * FROM T ORDER BY ID", cursor, o));
    ASSERT_EQ(cursor->fetched_count(), 50);  // its own transaction is still open

    start_transaction(&db_.connection());
    execute_sql("INSERT INTO T VALUES (500, 1)", true, name());
    EXPECT_EQ(cursor->record_count(), 120);  // the cursor ends and commits its transaction
    // If the insert had run in the cursor's transaction, reading to the end would have committed
    // it and the count would be 1.
    EXPECT_EQ(committed_count(), 0) << "the explicit work was committed with the cursor";
    EXPECT_TRUE(rollback_transaction(&db_.connection()));
    EXPECT_EQ(committed_count(), 0);
    EXPECT_TRUE(ui_->messages().empty());
}

// Closing or redefining the connection in the middle of an explicit transaction rolls
// it back and says so; nothing after that runs on its own until the caller ends it.
TEST_F(TransactionMends, ClosingOrRedefiningInsideATransactionRollsBackAndReports) {
    const std::vector<std::pair<const char*, std::function<void(db::Connection&)>>> cases = {
        {"close", [](db::Connection& c) { c.close(); }},
        {"define_connection",
         [this](db::Connection& c) { define_connection('I', TUporabnik::Sysdba, db_.path(), c, "SYSDBA"); }},
    };
    for (const auto& [what, interrupt] : cases) {
        SCOPED_TRACE(what);
        // The check below expects exactly one message for each way of interrupting, so the
        // previous round must not leave any.
        ui_->clear_messages();
        db::Connection& c = db_.connection();
        start_transaction(&c);
        execute_sql("INSERT INTO T VALUES (501, 1)", true, name());
        interrupt(c);
        EXPECT_EQ(committed_count(), 0) << "the half-done work was committed";
        ASSERT_EQ(ui_->messages().size(), 1u);
        EXPECT_TRUE(ui_->last_message().text.contains("transakcija je razveljavljena"))
            << ui_->last_message().text.toStdString();

        QString err;
        // The connection can be used again, but the caller still believes it is inside its
        // transaction. Running this statement would commit it alone.
        execute_sql_ex("INSERT INTO T VALUES (502, 1)", false, name(), true, 0, &err);
        EXPECT_FALSE(err.isEmpty());
        EXPECT_EQ(committed_count(), 0) << "a later statement was committed on its own";
        // The failed commit is what ends the broken transaction; until it is called, statements
        // stay refused.
        EXPECT_FALSE(commit_transaction(&c, false, &err));
        EXPECT_TRUE(err.contains("razveljavljena")) << err.toStdString();
        EXPECT_TRUE(read_text(db_.folder() + "/DBErr.log").contains("zaprta med odprto transakcijo"));

        // The next transaction works.
        start_transaction(&c);
        execute_sql("INSERT INTO T VALUES (503, 1)", true, name());
        EXPECT_TRUE(commit_transaction(&c));
        EXPECT_EQ(committed_count(), 1);
        // Row 503 was committed and would upset the zero counts of the next round.
        execute_sql("DELETE FROM T WHERE ID > 120", true, name());
    }
}

// Work that must be stored whole learns when no transaction opens (no table definitions,
// a server kind without them, a begin the server refuses): no level is left taken, and
// nothing it would have written goes out on its own.
TEST_F(TransactionMends, AUnitThatGetsNoTransactionIsToldSoAndTakesNoLevel) {
    // The connection name is the right one and only the driver differs, so the refusal comes from
    // the server kind.
    TDatoteke other_kind;
    other_kind.driver = 'S';
    other_kind.ime_baze = name();
    std::unique_ptr<db::Connection> closed = db_.open_second("MENDS_CLOSED");
    const std::vector<std::pair<const char*, std::function<db::Connection*()>>> cases = {
        {"no table definitions",
         [&] {
             // Each case prepares its own obstacle and returns the connection to try, so the
             // checks after it are the same for all.
             set_table_definitions(nullptr);
             return &db_.connection();
         }},
        {"another server kind",
         [&] {
             set_table_definitions(&other_kind);
             return &db_.connection();
         }},
        {"a begin the server refuses",
         [&] {
             closed->close();  // opened again by the begin, on a database that is not there
             closed->definition().set_param("DATABASE", db_.folder() + "/ni.fdb");
             return closed.get();
         }},
    };
    for (const auto& [what, prepare] : cases) {
        SCOPED_TRACE(what);
        db::Connection* c = prepare();
        // Remembered so that a failed start can be shown to leave later writes with the
        // transaction they had before.
        db::Transaction* own = c->update_transaction();
        QString why;
        EXPECT_FALSE(start_unit_transaction(c, &why));
        // The first two cases replaced the global definitions, so they are put back before the
        // checks and the next case.
        set_table_definitions(&defs_);
        EXPECT_TRUE(why.contains("Transakcije na bazi " + c->name() + " ni mogoče začeti")) << why.toStdString();
        EXPECT_FALSE(c->in_explicit());
        EXPECT_EQ(c->update_transaction(), own);
        // The name may have no entry at all or one with depth zero; both mean that no level was
        // taken.
        const TransactionRegistryEntry* entry = find_transaction_entry(c->name());
        EXPECT_EQ(entry ? entry->stevec : 0, 0);
    }
    EXPECT_TRUE(read_text(db_.folder() + "/DBErr.log").contains("ni mogoče začeti"));
    // Opened: nested in a caller's transaction too, and each level ends as usual.
    db::Connection& c = db_.connection();
    ASSERT_TRUE(start_unit_transaction(&c));
    ASSERT_TRUE(start_unit_transaction(&c));
    execute_sql("INSERT INTO T VALUES (700, 1)", true, name());
    // The inner commit only gives back its level: row 700 is not visible outside until the outer
    // commit.
    EXPECT_TRUE(commit_transaction(&c));
    EXPECT_EQ(committed_count(), 0);
    EXPECT_TRUE(commit_transaction(&c));
    EXPECT_EQ(committed_count(), 1);
    for (const auto& m : ui_->messages()) EXPECT_FALSE(m.text.contains("POZOR")) << m.text.toStdString();
}

TEST_F(TransactionMends, ATakenConnectionNameIsRefusedAndTheFirstOwnerKeepsIt) {
    db::Connection& first = db_.connection();
    {
        // The name differs only in case, which must count as the same name. Building the object is
        // allowed; the refusal comes when it is opened.
        db::Connection second(name().toLower());
        second.definition().set_param("DATABASE", db_.path());
        EXPECT_EQ(db::find_connection(name()), &first);
        try {
            second.open();
            FAIL() << "a second connection of the same name opened";
        } catch (const db::DbException& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8("že obstaja"))) << e.message().toStdString();
        }
    }
    // The refused connection has been destroyed by now, and its end must not take the first
    // owner's entry with it.
    EXPECT_EQ(db::find_connection(name()), &first);
    // The executor looks the connection up by name, so this shows that the name still leads to the
    // first one.
    execute_sql("UPDATE T SET X = 9 WHERE ID = 1", true, name());
    EXPECT_EQ(committed_count("X = 9"), 1);
}

// A routine that starts and rolls back its own level inside the caller's transaction
// leaves that transaction and its depth to the caller, whose commit then fails.
TEST_F(TransactionMends, AnInnerRollbackLeavesTheCallersTransactionToFail) {
    db_.exec("CREATE TABLE K (ID INTEGER, A VARCHAR(20))");
    // The text holds a character that the conversion replaces, so the routine has to issue an
    // UPDATE for this row, and the trigger below makes that fail.
    db_.exec("INSERT INTO K VALUES (1, '{ola')");
    db_.exec("CREATE EXCEPTION E_NE 'ne smem'");
    db_.exec("CREATE TRIGGER K_BU FOR K BEFORE UPDATE AS BEGIN EXCEPTION E_NE; END");
    db::Connection& c = db_.connection();
    start_transaction(&c);
    execute_sql("INSERT INTO T VALUES (600, 1)", true, name());
    EXPECT_FALSE(convert_table_code_page("K", &c));
    ASSERT_NE(find_transaction_entry(name()), nullptr);
    // The routine gave back its own level and no more: depth 1 is the caller's.
    EXPECT_EQ(find_transaction_entry(name())->stevec, 1);
    EXPECT_TRUE(c.in_explicit());
    QString err;
    // The caller must not commit as if nothing had happened. The commit fails, brings the depth to
    // zero and leaves row 600 unstored.
    EXPECT_FALSE(commit_transaction(&c, false, &err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(find_transaction_entry(name())->stevec, 0);
    EXPECT_EQ(committed_count(), 0);
    for (const auto& m : ui_->messages()) EXPECT_FALSE(m.text.contains("POZOR")) << m.text.toStdString();
}

TEST_F(TransactionMends, ACursorWhoseCommitFailsIsReportedAndFails) {
    db_.exec("CREATE TABLE DNEVNIK (X INTEGER)");
    db_.exec("CREATE EXCEPTION E_COMMIT 'potrditev zavrnjena'");
    // The trigger runs at commit and not at the insert, so the statement itself succeeds and the
    // error appears only when the cursor's transaction ends.
    db_.exec("CREATE TRIGGER NO_NEGATIVE ON TRANSACTION COMMIT AS BEGIN "
             "IF (EXISTS(SELECT 1 FROM DNEVNIK WHERE X < 0)) THEN EXCEPTION E_COMMIT; END");
    // Both ways of opening are tried: reading everything and reading in rowsets. The result has a
    // single row, so a rowset of 50 also reaches its end during the open.
    for (int rowset : {0, 50}) {
        SCOPED_TRACE(rowset);
        ui_->clear_messages();
        std::unique_ptr<db::Query> q;
        OdpriQOptions o;
        o.rowset_size = rowset;
        // The block writes and returns a row, so opening it as a query leaves something to commit.
        EXPECT_FALSE(odpri_q("EXECUTE BLOCK RETURNS (N INTEGER) AS BEGIN INSERT INTO DNEVNIK VALUES (-1); "
                             "N = 1; SUSPEND; END",
                             q, o));
        ASSERT_EQ(ui_->messages().size(), 1u);
        EXPECT_TRUE(ui_->last_message().text.contains("potrditev zavrnjena")) << ui_->last_message().text.toStdString();
        EXPECT_FALSE(q->active());
        EXPECT_TRUE(read_text(db_.folder() + "/DBErr.log").contains("potrditev zavrnjena"));
    }
}

TEST_F(TransactionMends, StatementsWithParametersRunUnderTheExecutorsRules) {
    command_switches().sql_trace_on = true;
    sql_monitor_buffer().Aktiviran = true;
    const QString old_dir = QDir::currentPath();
    // The trace file is written to the current directory, so it is moved to the test's folder and
    // put back afterwards.
    QDir::setCurrent(db_.folder());
    SqlResult r;
    // The names :ID and :id are one parameter, so the single value 1 fills both places and one row
    // changes.
    EXPECT_TRUE(execute_sql_params("UPDATE T SET X = :X WHERE ID = :ID OR ID = :id", {{"X", 5}, {"ID", 1}}, name(),
                                   true, 0, &r));
    EXPECT_EQ(r.rows_affected, 1);
    // Values without a name fill the question marks in order: ID 700, X 7. The returned expression
    // is 700 * 10 = 7000.
    EXPECT_TRUE(execute_sql_params("INSERT INTO T (ID, X) VALUES (?, ?) RETURNING ID * 10", {{{}, 700}, {{}, 7}},
                                   name(), true, 0, &r));
    ASSERT_EQ(r.returned.size(), 1u);
    EXPECT_EQ(r.returned[0].toInt(), 7000);
    // An invalid QVariant is stored as NULL, which the count further down confirms.
    EXPECT_TRUE(execute_sql_params("UPDATE T SET X = ? WHERE ID = ?", {{{}, QVariant()}, {{}, 700}}, name()));
    // Row 700 exists already, so the primary key refuses it. The error has to reach the result,
    // the message and the log, like that of a statement without parameters.
    EXPECT_FALSE(execute_sql_params("INSERT INTO T (ID, X) VALUES (?, ?)", {{{}, 700}, {{}, 1}}, name(), true, 0, &r));
    QDir::setCurrent(old_dir);
    command_switches().sql_trace_on = false;

    EXPECT_TRUE(r.error.contains("violation of PRIMARY or UNIQUE KEY")) << r.error.toStdString();
    EXPECT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(read_text(db_.folder() + "/DBErr.log").contains("violation of PRIMARY"));
    EXPECT_EQ(committed_count("X = 5"), 1);
    EXPECT_EQ(committed_count("ID = 700 AND X IS NULL"), 1);
    const QString trace = read_text(db_.folder() + "/SqlScript.txt");
    EXPECT_TRUE(trace.contains("UPDATE T SET X = :X WHERE ID = :ID OR ID = :id;")) << trace.toStdString();
    // The insert with RETURNING begins with the same text, so the two hits are that one and the
    // refused one: a failed statement is traced too.
    EXPECT_EQ(trace.count("INSERT INTO T (ID, X) VALUES (?, ?)"), 2);
    // Four statements went through the executor, the failed one among them.
    EXPECT_EQ(sql_monitor_buffer().MaxPos, 4);
}

// A kept statement runs again with other values, NULL among them, and is prepared again
// after the attachment changed.
TEST_F(TransactionMends, AKeptStatementRunsAgainAndSurvivesAReconnect) {
    // The query is declared outside the loop so that its prepared statement is carried from one
    // run to the next.
    db::Query kept;
    const QString sql = "UPDATE T SET X = ? WHERE ID = ? RETURNING X";
    // The kinds change from run to run: integer, NULL, text and floating point. A NULL in one run
    // must not stick to the next, and all have to fit an integer column.
    const std::vector<QVariant> values = {QVariant(7), QVariant(), QVariant("12"), QVariant(3.0)};
    for (int i = 0; i < static_cast<int>(values.size()); ++i) {
        SCOPED_TRACE(i);
        // Closing the attachment ends the prepared statement on the server, so the third run works
        // only if the statement is prepared again.
        if (i == 2) {
            db_.connection().close();
            db_.connection().open();
        }
        SqlResult r;
        ASSERT_TRUE(execute_sql_params(kept, sql, {{{}, values[i]}, {{}, i + 1}}, name(), true, 0, &r)) << r.error.toStdString();
        EXPECT_EQ(r.rows_affected, 1);
        ASSERT_EQ(r.returned.size(), 1u);
        // NULL is turned into -1 on both sides so that it can be compared; no real value in the
        // list is -1.
        EXPECT_EQ(r.returned[0].isValid() ? r.returned[0].toInt() : -1, values[i].isValid() ? values[i].toInt() : -1);
    }
    EXPECT_EQ(committed_count("X = 7 AND ID = 1"), 1);
    EXPECT_EQ(committed_count("X IS NULL AND ID = 2"), 1);
    EXPECT_EQ(committed_count("X = 12 AND ID = 3"), 1);
    EXPECT_EQ(committed_count("X = 3 AND ID = 4"), 1);
}

// The routines that used to run their statements by themselves now show in the trace.
TEST_F(TransactionMends, CodePageConversionIsTraced) {
    db_.exec("CREATE TABLE K (ID INTEGER, A VARCHAR(20))");
    // Without a character to convert there would be no UPDATE and nothing to find in the trace.
    db_.exec("INSERT INTO K VALUES (1, '{ola')");
    command_switches().sql_trace_on = true;
    const QString old_dir = QDir::currentPath();
    QDir::setCurrent(db_.folder());
    EXPECT_TRUE(convert_table_code_page("K", &db_.connection()));
    QDir::setCurrent(old_dir);
    command_switches().sql_trace_on = false;
    // The trace shows the statement with its parameter names in place of values, and the row is
    // addressed by its database key.
    EXPECT_TRUE(read_text(db_.folder() + "/SqlScript.txt").contains("UPDATE K SET A = :V0 WHERE RDB$DB_KEY = :K;"));
}

}  // namespace
}  // namespace zeter
