// The executor on embedded databases: transaction choice, lock-conflict waits, the
// error log, the trace and the monitor, the masking of passwords and batch runs.
#include "core/db/connection.h"
#include "core/db/kept_statements.h"
#include "core/db/lock_timeout.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/files/private_temp.h"
#include "core/sql/activity_log.h"
#include "core/sql/batch_lock_wait.h"
#include "core/sql/db_error_log.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"
#include "core/sql/sql_monitor.h"
#include "core/sql/sql_trace.h"
#include "core/state/company_state.h"
#include "core/settings/settings.h"
#include "core/state/table_definitions.h"
#include "core/text/sql_literals.h"
#include "core/ui/batch_run.h"
#include "core/ui/batch_user_interaction.h"
#include "testsupport/fake_clock.h"
#include "testsupport/file_text.h"
#include "testsupport/process_watch.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include "logdat_table.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::read_text;

// Returns the first column of the first row, whatever it holds, so the tests pass it both COUNT(*)
// queries and a plain SELECT X. It does not look at eof, so the query has to yield a row.
qint64 count_rows(db::Connection& c, const QString& sql) {
    db::Query q;
    q.set_connection(&c);
    q.set_sql(sql);
    q.open();
    return q.field(0).as_integer();
}

using test::kLogdat;

// Each test gets a database of its own with LOGDAT and one row (1, 0) in T. Statements go through
// the executor by connection name, and the results are read back from the database, the log files,
// the recorded messages or the monitor buffer. The fake clock lets the tests of lock waits count
// seconds without spending them.
class Executor : public ::testing::Test {
protected:
    void SetUp() override {
        // Company state, the monitor buffer and the transaction registry are global and outlive a
        // test. They are cleared before the new database is set up, so that what an earlier test
        // left cannot change a count here.
        reset_company_state();
        reset_sql_monitor();
        transaction_registry().clear();
        // The tests expect DBErr.log in this folder. Those that need the log to fail point
        // direktorij at a folder that does not exist.
        current_company().direktorij = db_.folder() + "/";
        current_company().ime_programa = "ZETER";
        defs_.ime_programa = "FAKT";  // another program's definitions: it keeps a LOGDAT
        // A call without a connection name runs on the database named here, which is how the
        // shorter execute_sql calls below reach T.
        defs_.ime_baze = db_.connection_name();
        defs_.driver = 'I';
        set_table_definitions(&defs_);
        db_.exec("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, X INTEGER)");
        db_.exec("INSERT INTO T VALUES (1, 0)");
        db_.exec(kLogdat);
    }
    void TearDown() override {
        // The global keeps the address of defs_, a member of this fixture, so it has to be cleared
        // before the fixture is destroyed.
        set_table_definitions(nullptr);
        reset_company_state();
    }

    test::TempDatabase db_;
    TDatoteke defs_;
    test::RecordingUiGuard ui_;
    test::FakeClockGuard clock_;
};

TEST_F(Executor, BlankStatementDoesNothingAtAll) {
    command_switches().sql_trace_on = true;
    sql_monitor_buffer().Aktiviran = true;
    const QString old_dir = QDir::currentPath();
    // The trace file SqlScript.txt is looked for in the current directory. Tests that turn the
    // trace on therefore move into the database folder and move back before they check anything,
    // so a failing check cannot leave the process there.
    QDir::setCurrent(db_.folder());
    // Starts non-empty so that the check below proves the executor cleared it, not that it merely
    // left it alone.
    QString err = "x";
    execute_sql_ex("   \r\n ", true, {}, true, 0, &err);
    QDir::setCurrent(old_dir);
    EXPECT_TRUE(err.isEmpty());
    EXPECT_EQ(sql_monitor_buffer().MaxPos, 0);
    EXPECT_FALSE(QFileInfo::exists(db_.folder() + "/SqlScript.txt"));
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(Executor, EmptyConnectionNameMeansTheDefinitionsDatabase) {
    execute_sql("UPDATE T SET X = 5");
    EXPECT_EQ(count_rows(db_.connection(), "SELECT X FROM T"), 5);
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(Executor, TrailingSemicolonIsBlankedOnlyOnOracleAndOnlyByExecuteSql) {
    sql_monitor_buffer().Aktiviran = true;
    struct Case {
        QChar driver;
        bool remove;
        const char* executed;
    } cases[] = {{'O', true, "UPDATE T SET X = 1 "},
                 {'O', false, "UPDATE T SET X = 1;"},
                 {'I', true, "UPDATE T SET X = 1;"},
                 {'I', false, "UPDATE T SET X = 1;"}};
    for (const auto& c : cases) {
        // Only the company's driver letter changes. The statement still runs on the same embedded
        // database, so all four cases must execute without an error.
        current_company().driver = c.driver;
        QString err;
        execute_sql_ex("UPDATE T SET X = 1;", false, db_.connection_name(), c.remove, 0, &err);
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        // The monitor holds the text as it was executed, which is the one place the difference
        // shows. Blanked means replaced by a space: the Oracle case ends in "1 " and keeps its 19
        // characters.
        EXPECT_EQ(sql_monitor_buffer().Pos.back().SqlText, QString::fromLatin1(c.executed));
    }
}

TEST_F(Executor, TheMonitorRecordsWhenAStatementStartedAndEnded) {
    sql_monitor_buffer().Aktiviran = true;
    // Both bounds come from the system time, so the entry's two times must lie between them in the
    // order before, start, return, after. Equal times are allowed, as a quick statement can start
    // and end within one millisecond.
    const QDateTime before = QDateTime::currentDateTime();
    // An empty name marks a positional parameter: the single value 3 goes to the single question
    // mark.
    ASSERT_TRUE(execute_sql_params("UPDATE T SET X = ?", {{{}, 3}}));
    const QDateTime after = QDateTime::currentDateTime();
    ASSERT_EQ(sql_monitor_buffer().MaxPos, 1);
    const SqlMonitorEntry& e = sql_monitor_buffer().Pos.back();
    EXPECT_EQ(e.SqlType, "Q-Tmp");
    EXPECT_LE(before, e.SqlStart);
    EXPECT_LE(e.SqlStart, e.SqlReturn);
    EXPECT_LE(e.SqlReturn, after);
}

TEST_F(Executor, SyntaxErrorIsLoggedReportedAndReturned) {
    // Eight random hex digits make the word unique to this run, so a match in a log can only come
    // from this statement.
    const QString token = "BOGUS" + QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
    QString err;
    execute_sql_ex(token + " T SET X = 1", true, db_.connection_name(), true, 0, &err);
    EXPECT_TRUE(err.contains("Token unknown")) << err.toStdString();
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(ui_->last_message().kind, MessageKind::Error);
    EXPECT_TRUE(ui_->last_message().text.contains("Token unknown"));

    const QString log = read_text(db_.folder() + "/DBErr.log");
    // Without the multiline option the anchors tie the pattern to the whole text, and a dot does
    // not cross a line feed. The log must therefore hold exactly this one line, ended by CR LF,
    // with the program name taken from the company state.
    static const QRegularExpression line(
        "^\\d\\d\\.\\d\\d\\.\\d{4} \\d{1,2}:\\d\\d:\\d\\d - Postaja: \\S+ Program: ZETER - EDatabaseError: .*" + token +
        ".*\\r\\n$");
    EXPECT_TRUE(line.match(log).hasMatch()) << log.toStdString();
}

TEST_F(Executor, ErrorLogFallsBackToThePrivateFolderWhenTheDataFolderFails) {
    // DBErr.log cannot be created in a folder that does not exist, so both error lines have to go
    // to the fallback file.
    current_company().direktorij = db_.folder() + "/no/such/folder/";
    const QString token = "FALLBACK" + QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
    // The fallback file lies outside the test's own folder and may already hold lines of other
    // runs, so the check counts this run's token and not the lines. Two failing statements must
    // give two.
    for (int i = 0; i < 2; ++i) execute_sql(token + " X", false, db_.connection_name());
    const QString fallback = db_error_fallback_path();
    ASSERT_FALSE(fallback.isEmpty());
    EXPECT_EQ(read_text(fallback).count(token), 2);  // lines accumulate
    EXPECT_EQ(QFileInfo(user_temp_folder()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
              QFileDevice::Permissions());
}

// Both log names are links to a file that must not change. The first statement succeeds and would
// write only the trace; the second fails and would also write the error log. Each log thus gets
// its chance to write through its link.
TEST_F(Executor, LogsNeverWriteThroughAPlantedLink) {
    const QString victim = db_.folder() + "/victim";
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep\n");
    }
    ASSERT_TRUE(QFile::link(victim, db_.folder() + "/SqlScript.txt"));
    ASSERT_TRUE(QFile::link(victim, db_.folder() + "/DBErr.log"));
    command_switches().sql_trace_on = true;
    const QString token = "LINKED" + QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
    const QString old_dir = QDir::currentPath();
    QDir::setCurrent(db_.folder());
    execute_sql("UPDATE T SET X = 4", true, db_.connection_name());
    execute_sql(token + " X", false, db_.connection_name());
    QDir::setCurrent(old_dir);
    EXPECT_EQ(read_text(victim), "keep\n");
    // The link itself must still be there: the error log leaves it in place and does not swap it
    // for a file of its own.
    EXPECT_TRUE(QFileInfo(db_.folder() + "/DBErr.log").isSymLink());
    // The error line is not lost: it goes where a failing data folder sends it.
    EXPECT_EQ(read_text(db_error_fallback_path()).count(token), 1);
}

TEST_F(Executor, TraceLinesHaveTheirFormatSkipLogdatAndMaskPasswords) {
    command_switches().sql_trace_on = true;
    current_company().user = "ANA";
    const QString old_dir = QDir::currentPath();
    QDir::setCurrent(db_.folder());
    // The spaces around the statement must be gone from the trace line, which ends the text with a
    // semicolon instead.
    execute_sql("  UPDATE T SET X = 2  ", true, db_.connection_name());
    // This insert leaves no trace line, so the three statements give the two lines expected below.
    execute_sql("insert into LOGDAT (IME_PROGRAMA) values ('X')", true, db_.connection_name());
    // The doubled quote belongs to the literal, so the mask has to read past it to find the end.
    // The unknown last word makes the statement fail, which sends its text to DBErr.log as well as
    // to the trace.
    execute_sql("CREATE USER TRACEUSER PASSWORD 'tajno''geslo' NOSUCHWORD", false, db_.connection_name());
    QDir::setCurrent(old_dir);
    const QStringList lines = read_text(db_.folder() + "/SqlScript.txt").split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << lines.join("|").toStdString();
    static const QRegularExpression stamp("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: ");
    EXPECT_TRUE(stamp.match(lines[0]).hasMatch());
    EXPECT_TRUE(lines[0].endsWith(": ANA; " + db_.connection_name() + "; UPDATE T SET X = 2;")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("PASSWORD '***'")) << lines[1].toStdString();
    EXPECT_FALSE(lines[1].contains("tajno"));
    EXPECT_FALSE(read_text(db_.folder() + "/DBErr.log").contains("tajno"));
}

TEST_F(Executor, MonitorRecordsStatementsOnlyWhileActive) {
    // Runs before the monitor is switched on and must leave no entry; the count below starts from
    // zero.
    execute_sql("UPDATE T SET X = 3", true, db_.connection_name());
    EXPECT_EQ(sql_monitor_buffer().MaxPos, 0);
    sql_monitor_buffer().Aktiviran = true;
    int shown = 0;
    sql_monitor_buffer().Prikazan = true;
    // The callback receives 1 for the first entry, while the entry itself is at index 0 of Pos.
    sql_monitor_buffer().Forma = [&](int n) { shown = n; };
    execute_sql("UPDATE T SET X = 4", true, db_.connection_name());
    ASSERT_EQ(sql_monitor_buffer().MaxPos, 1);
    EXPECT_EQ(sql_monitor_buffer().Pos[0].SqlType, "Q-Tmp");
    EXPECT_EQ(sql_monitor_buffer().Pos[0].ImeBaze, db_.connection_name());
    EXPECT_EQ(shown, 1);
}

TEST_F(Executor, DropNeverRunsInTheUpdateTransaction) {
    db_.exec("CREATE TABLE GONE (A INTEGER)");
    db_.exec("CREATE TABLE GONE2 (A INTEGER)");
    db_.exec("CREATE TABLE KEPT (A INTEGER)");
    // A second connection sees only what has been committed, so it tells apart the transaction
    // each statement ran in.
    auto other = db_.open_second("EXEC_DROP_OTHER");
    // With this transaction open, a drop that joins it stays uncommitted until the commit below. A
    // drop in the update transaction would be visible to the other connection at once.
    db_.connection().transaction()->start();  // the default transaction is busy
    execute_sql("DROP TABLE GONE", true, db_.connection_name());
    // Leading white space and lower case must not hide that this is a drop.
    execute_sql(" \n\tdrop table GONE2 \n", true, db_.connection_name());
    execute_sql("INSERT INTO KEPT VALUES (1)", true, db_.connection_name());
    const char* exists = "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN ('GONE', 'GONE2')";
    EXPECT_EQ(count_rows(*other, exists), 2);                            // the drops wait for the commit
    EXPECT_EQ(count_rows(*other, "SELECT COUNT(*) FROM KEPT"), 1);  // the insert committed at once
    db_.connection().transaction()->commit();
    EXPECT_EQ(count_rows(*other, exists), 0);
}

TEST_F(Executor, NestedExplicitTransactionsCommitOnceAndLogdatSurvivesRollback) {
    auto other = db_.open_second("EXEC_NEST_OTHER");
    db::Connection& c = db_.connection();
    // Kept for comparison: the connection must get this same transaction back after the outermost
    // commit and also after a rollback.
    db::Transaction* own_update = c.update_transaction();
    start_transaction(&c);
    start_transaction(&c);
    // While an explicit transaction is open the connection has no separate update transaction, so
    // the statements of the executor join the explicit one and are not committed one by one.
    EXPECT_EQ(c.update_transaction(), nullptr);
    execute_sql("INSERT INTO T VALUES (2, 0)", true, db_.connection_name());
    EXPECT_TRUE(commit_transaction(&c));
    // Two starts need two commits. After the first the other connection still counts only the row
    // from SetUp; after the second it counts two.
    EXPECT_EQ(count_rows(*other, "SELECT COUNT(*) FROM T"), 1);  // the inner commit does nothing
    EXPECT_TRUE(commit_transaction(&c));
    EXPECT_EQ(count_rows(*other, "SELECT COUNT(*) FROM T"), 2);
    EXPECT_EQ(c.update_transaction(), own_update);

    start_transaction(&c);
    execute_sql("INSERT INTO T VALUES (3, 0)", true, db_.connection_name());
    // The activity rows must be written outside the explicit transaction: the rollback below takes
    // back row 3 of T but leaves both of these. Equal texts are not merged, so two calls give two
    // rows.
    log_activity("001", "002", "K", "opis", {}, db_.connection_name());
    log_activity("001", "002", "K", "opis", {}, db_.connection_name());  // the same text again
    EXPECT_TRUE(rollback_transaction(&c));
    EXPECT_EQ(count_rows(*other, "SELECT COUNT(*) FROM T"), 2);
    EXPECT_EQ(count_rows(*other, "SELECT COUNT(*) FROM LOGDAT"), 2);
    EXPECT_EQ(c.update_transaction(), own_update);
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(Executor, NamesDifferingInCaseShareOneRegistryEntryAndExtraCommitIsReported) {
    db::Connection& c = db_.connection();
    start_transaction(&c);
    // The entry is found by the lower-case form of the name, so the registry does not hold a
    // second entry for another spelling.
    ASSERT_NE(find_transaction_entry(c.name().toLower()), nullptr);
    EXPECT_EQ(transaction_registry().size(), 1u);
    EXPECT_TRUE(commit_transaction(&c));
    // One start and one commit bring the count to 0. The extra commit takes it to -1, the number
    // its message shows, and returns false.
    EXPECT_FALSE(commit_transaction(&c));
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(ui_->last_message().text.contains("je -1-krat v transakciji!"));

    // This connection was never started, so it has no registry entry at all and gets a different
    // message from the one with a commit too many.
    db::Connection never("NEVER_IN_TRANSACTION");
    EXPECT_FALSE(commit_transaction(&never));
    EXPECT_TRUE(ui_->last_message().text.contains("Podatkovna baza NEVER_IN_TRANSACTION ni med bazami v transakciji!"));
}

TEST_F(Executor, TextWithANulCharacterIsRefusedWhole) {
    db_.exec("INSERT INTO T VALUES (2, 0)");
    // If the text were cut at the NUL, "DELETE FROM T" would remain, a valid statement that
    // empties the table. The count of 2 afterwards shows that nothing ran.
    const QString cut = QString("DELETE FROM T") + QChar(0) + " WHERE ID = 2";
    QString err;
    execute_sql_ex(cut, true, db_.connection_name(), true, 0, &err);
    EXPECT_TRUE(err.contains("NUL")) << err.toStdString();
    EXPECT_EQ(count_rows(db_.connection(), "SELECT COUNT(*) FROM T"), 2);
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(ui_->last_message().text.contains("NUL"));

    // A literal holding one cannot reach the server either.
    execute_sql_ex("UPDATE T SET X = 7 WHERE ID = 1 AND " + quote_sql_text(QString("a") + QChar(0) + "b") + " = 'a'",
                   false, db_.connection_name(), true, 0, &err);
    EXPECT_TRUE(err.contains("NUL")) << err.toStdString();
    // X is still the 0 from SetUp, so no part of the update was executed.
    EXPECT_EQ(count_rows(db_.connection(), "SELECT X FROM T WHERE ID = 1"), 0);

    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = db_.connection_name();
    o.show_errors = false;
    // Cut at the NUL this would be a valid "SELECT ID FROM T" and would open, so false means that
    // the helper for opening queries refuses the text as well.
    EXPECT_FALSE(odpri_q(QString("SELECT ID FROM T") + QChar(0) + " WHERE ID = 0", q, o));
}

TEST_F(Executor, ASelectThatFailsWhileFetchingIsAFailure) {
    QString err;
    // The statement is valid and prepares without an error; the division fails only when the row
    // is computed. The executor has to fetch to notice it.
    execute_sql_ex("SELECT 1/0 FROM RDB$DATABASE", false, db_.connection_name(), true, 0, &err);
    EXPECT_TRUE(err.contains("divide by zero")) << err.toStdString();
    // A select that succeeds must also clear the error the previous one left in err.
    execute_sql_ex("SELECT ID FROM T", false, db_.connection_name(), true, 0, &err);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
}

// The secret of a statement reaches none of the places a statement or its error goes.
TEST_F(Executor, PasswordsReachNoLogBoxOrMonitor) {
    command_switches().sql_trace_on = true;
    sql_monitor_buffer().Aktiviran = true;
    const QString old_dir = QDir::currentPath();
    QDir::setCurrent(db_.folder());
    QString err;
    // Without quotes the secret itself is the word the parser stumbles on, and Firebird's "Token
    // unknown" error names that word. Masking the statement is not enough here: the error text
    // needs it too.
    execute_sql_ex("CREATE USER MASKUSER PASSWORD hunter2geslo", true, db_.connection_name(), true, 0, &err);
    execute_sql_ex("ALTER USER MASKUSER SET PASSWORD = 'hunter2geslo' NOSUCHWORD", true, db_.connection_name(), true, 0,
                   &err);
    QDir::setCurrent(old_dir);
    EXPECT_TRUE(err.contains("Token unknown")) << err.toStdString();
    // err holds only the second statement's error by now. The first one's is covered by its
    // message box and by DBErr.log.
    QStringList seen{err, read_text(db_.folder() + "/DBErr.log"), read_text(db_.folder() + "/SqlScript.txt")};
    for (const auto& m : ui_->messages()) seen << m.text;
    for (const auto& e : sql_monitor_buffer().Pos) seen << e.SqlText;
    ASSERT_EQ(sql_monitor_buffer().Pos.size(), 2u);
    ASSERT_EQ(ui_->messages().size(), 2u);
    // Looks for the beginning of the secret, so a mask that leaves part of it in front is caught
    // as well.
    for (const QString& text : seen) EXPECT_FALSE(text.contains("hunter2")) << text.toStdString();
    EXPECT_TRUE(sql_monitor_buffer().Pos[0].SqlText.endsWith("PASSWORD ***"));
}

TEST_F(Executor, LogFilesAndTheFallbackFolderAreTheUsersAlone) {
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                        QFile::ExeOther;
    command_switches().sql_trace_on = true;
    const QString old_dir = QDir::currentPath();
    QDir::setCurrent(db_.folder());
    // One failing statement with the trace on creates both files: the error goes to DBErr.log and
    // the text to SqlScript.txt.
    execute_sql("BOGUS STATEMENT", false, db_.connection_name());
    EXPECT_EQ(QFileInfo(db_.folder() + "/DBErr.log").permissions() & others, QFileDevice::Permissions());
    EXPECT_EQ(QFileInfo(db_.folder() + "/SqlScript.txt").permissions() & others, QFileDevice::Permissions());

    current_company().direktorij = db_.folder() + "/no/such/folder/";
    // The folder is shared by every test process of this user: widened, not removed, so
    // that the write has to make it private again while other tests go on using it.
    const QString shared_folder = QFileInfo(db_error_fallback_path()).absolutePath();
    ASSERT_TRUE(QFile::setPermissions(shared_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                          QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                          QFile::ExeOther));
    // This write goes to the fallback, because the data folder is missing. It must take away the
    // rights just given to the group and others, on the folder as well as on the file.
    execute_sql("BOGUS STATEMENT", false, db_.connection_name());
    const QString fallback = db_error_fallback_path();
    ASSERT_TRUE(QFileInfo::exists(fallback));
    EXPECT_EQ(QFileInfo(fallback).permissions() & others, QFileDevice::Permissions());
    EXPECT_EQ(QFileInfo(QFileInfo(fallback).absolutePath()).permissions() & others, QFileDevice::Permissions());
    QDir::setCurrent(old_dir);  // the trace of both statements stays in the test's folder
}

// Another connection holds a lock on the row the executor updates.
class LockConflict : public Executor {
protected:
    void SetUp() override {
        Executor::SetUp();
        blocker_ = db_.open_second("LOCK_BLOCKER");
        // The update below stays uncommitted in this transaction, which keeps row 1 locked until
        // the transaction ends.
        blocker_->transaction()->start();
        db::Query q;
        q.set_connection(blocker_.get());
        q.set_sql("UPDATE T SET X = 99 WHERE ID = 1");
        q.exec_sql();
        waiter_ = db_.open_second("LOCK_WAITER");
        // The waiter is closed before its definition changes and is not used again until run()
        // names it to the executor, so its later transactions are started with the new lock mode.
        waiter_->close();
        waiter_->definition().lock_wait = false;  // "lock conflict on no wait transaction"
    }
    void TearDown() override {
        // The lock is released while both connections and the database still exist; they are
        // members and are destroyed only after TearDown.
        blocker_->transaction()->rollback();
        Executor::TearDown();
    }
    // Updates the locked row through the waiter and returns the error, empty on success. A limit
    // of 0 reports the conflict at once, a positive one allows that many retries and one more, and
    // -1 waits until the lock goes, the user cancels or a batch run reaches its limit.
    QString run(int retry_limit) {
        QString err;
        execute_sql_ex("UPDATE T SET X = 1 WHERE ID = 1", true, "LOCK_WAITER", true, retry_limit, &err);
        return err;
    }
    std::unique_ptr<db::Connection> blocker_;
    std::unique_ptr<db::Connection> waiter_;
};

TEST_F(LockConflict, LimitZeroReportsAtOnceAndLogs) {
    const QString err = run(0);
    EXPECT_TRUE(is_lock_conflict(err)) << err.toStdString();
    EXPECT_EQ(clock_->wait_count(), 0);
    EXPECT_TRUE(ui_->splashes().empty());
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(is_lock_conflict(read_text(db_.folder() + "/DBErr.log")));
}

TEST_F(LockConflict, PositiveLimitTriesOnceMoreThanTheLimitOneSecondApart) {
    const QString err = run(3);
    EXPECT_TRUE(is_lock_conflict(err));
    // A limit of 3 gives four waits of 1000 ms, and the splash counts along with them up to 4.
    EXPECT_EQ(clock_->waits(), (std::vector<int>{1000, 1000, 1000, 1000}));
    ASSERT_EQ(ui_->splashes().size(), 1u);
    const auto& s = ui_->last_splash();
    EXPECT_EQ(s.text, "Čakam na končanje transakcije ");
    EXPECT_EQ(s.cancel_buttons, 0);
    EXPECT_FALSE(s.open);
    EXPECT_EQ(s.texts2.last(), "Čakam 4 sekund ");
    EXPECT_EQ(ui_->messages().size(), 1u);
    // Four conflicts are too few for an activity row; the longer wait of the next test leaves one.
    EXPECT_EQ(count_rows(db_.connection(), "SELECT COUNT(*) FROM LOGDAT"), 0);
}

TEST_F(LockConflict, UnlimitedWaitOffersCancelFromTheEleventhAndLogsTheTenth) {
    // The recording UI cancels while events are processed, which can take effect only once the
    // splash has a cancel button. That is why the wait still gets to the eleventh conflict.
    ui_->click_cancel_on_events(true);
    const QString err = run(-1);
    EXPECT_TRUE(is_lock_conflict(err));
    const auto& s = ui_->last_splash();
    EXPECT_EQ(s.cancel_buttons, 1);
    EXPECT_EQ(s.cancel_caption, "&Prekinitev");
    EXPECT_EQ(s.texts2.last(), "Čakam 11 sekund ");
    EXPECT_EQ(clock_->wait_count(), 10);  // cancelled at the eleventh conflict, before its wait
    // The error box names the conflict; the question came before it.
    EXPECT_TRUE(is_lock_conflict(ui_->last_message().text)) << ui_->last_message().text.toStdString();

    db::Query q;
    q.set_connection(&db_.connection());
    q.set_sql("SELECT PODOPRAVILO, OPIS, OPIS2, IME_PROGRAMA FROM LOGDAT");
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q["PODOPRAVILO"].as_string(), "SQL_ERR_TR");
    EXPECT_EQ(q["OPIS"].as_string(), "UPDATE T SET X = 1 WHERE ID = 1");
    // The activity row takes the program name from the table definitions, FAKT, while the line in
    // DBErr.log names the company's ZETER.
    EXPECT_EQ(q["IME_PROGRAMA"].as_string(), "FAKT");
    // Eleven conflicts leave a single row, not one for each.
    q.next();
    EXPECT_TRUE(q.eof());
}

TEST_F(LockConflict, WaitEndsWhenTheOtherTransactionCommits) {
    // The blocker commits while the executor waits its second second.
    struct CommittingClock : test::FakeClock {
        db::Connection* blocker = nullptr;
        void wait_ms(int ms) override {
            FakeClock::wait_ms(ms);
            // The base class has counted this wait already, so the condition holds during the
            // second one. The rollback drops the uncommitted 99 and frees the row, and the next
            // attempt succeeds, leaving X at 1.
            if (wait_count() == 2) blocker->transaction()->rollback();
        }
    };
    auto committing = std::make_unique<CommittingClock>();
    committing->blocker = blocker_.get();
    // This clock takes the place of the fixture's, which comes back before the checks. The waits
    // are therefore counted by this clock and not by clock_.
    auto previous = set_clock(std::move(committing));
    const QString err = run(-1);
    set_clock(std::move(previous));
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    EXPECT_EQ(count_rows(db_.connection(), "SELECT X FROM T"), 1);
    EXPECT_TRUE(ui_->messages().empty());
}

// A batch run has no user to cancel a wait: it ends after the configured limit.
class BatchLockConflict : public LockConflict {
protected:
    void SetUp() override {
        LockConflict::SetUp();
        // The batch interaction replaces the recording one, so messages arrive in log_ as lines
        // and not in ui_. The callback holds this, so TearDown has to remove the interaction
        // before the fixture goes.
        previous_ui_ = set_user_interaction(std::make_unique<BatchUserInteraction>([this](const QString& line) {
            log_ << line;
        }));
        // The outcome is global: a failure left by an earlier batch run would already make the
        // exit code 1.
        reset_batch_run_outcome();
    }
    void TearDown() override {
        // The recording interaction goes back first, so that the base fixture ends with the one it
        // was set up with.
        set_user_interaction(std::move(previous_ui_));
        reset_batch_run_outcome();
        LockConflict::TearDown();
    }
    test::TempSettings settings_;
    std::unique_ptr<UserInteraction> previous_ui_;
    QStringList log_;
};

TEST_F(BatchLockConflict, AnUnlimitedWaitEndsAtTheLimitAndFailsTheRun) {
    // The temporary settings hold no limit yet, so this is the default.
    EXPECT_EQ(batch_lock_wait_seconds(), 600);
    ASSERT_TRUE(write_setting("SQL", "PaketnoCakanjeNaZaklep", 5, RegistryRoot::Default, true));
    EXPECT_EQ(batch_exit_code(), 0);
    const QString err = run(-1);
    EXPECT_TRUE(is_lock_conflict(err)) << err.toStdString();
    // The setting of 5 seconds ends the otherwise endless wait after 5000 ms on the fake clock.
    EXPECT_EQ(clock_->waited_ms(), 5000);
    EXPECT_EQ(batch_exit_code(), 1);
    EXPECT_TRUE(is_lock_conflict(log_.last())) << log_.join("|").toStdString();
    // Neither update was committed: not the blocker's 99 and not the waiter's 1.
    EXPECT_EQ(count_rows(db_.connection(), "SELECT X FROM T"), 0);
}

TEST_F(BatchLockConflict, AWaitModeTransactionGetsALockTimeOut) {
    ASSERT_TRUE(write_setting("SQL", "PaketnoCakanjeNaZaklep", 2, RegistryRoot::Default, true));
    // Now the server itself blocks the update and the executor gets no conflict to retry, so the
    // limit has to reach the server as a lock timeout.
    waiter_->definition().lock_wait = true;
    auto fake = set_clock(nullptr);  // the wait is the server's: real time
    QElapsedTimer timer;
    timer.start();
    const QString err = run(-1);
    EXPECT_TRUE(is_lock_conflict(err)) << err.toStdString();
    set_clock(std::move(fake));
    // The limit is 2 seconds of real time. The bound is wide so that a slow machine passes, while
    // a wait without an end would not.
    EXPECT_LT(timer.elapsed(), 30000);
    EXPECT_EQ(batch_exit_code(), 1);
}

// The limit is asked at every transaction start and kept between looks at the settings:
// this process's change counts at once, another process's soon.
TEST(BatchLockWait, KeptLimitFollowsTheSettings) {
    test::TempSettings settings;
    ASSERT_TRUE(write_setting("SQL", "PaketnoCakanjeNaZaklep", 5, RegistryRoot::Default, true));
    EXPECT_EQ(batch_lock_wait_seconds(), 5);
    ASSERT_TRUE(write_setting("SQL", "PaketnoCakanjeNaZaklep", 9, RegistryRoot::Default, true));
    // The kept value must not hide a change made by this process: the very next call returns 9 and
    // not 5.
    EXPECT_EQ(batch_lock_wait_seconds(), 9);

    // Another process rewrites the file in place, the same size, without this store knowing.
    QByteArray text = settings.contents();
    ASSERT_TRUE(text.contains("=dword:00000009")) << text.toStdString();
    text.replace("=dword:00000009", "=dword:00000007");
    {
        // ReadWrite does not truncate, and both numbers have eight digits, so the file is
        // overwritten in place and its size gives no hint of the change.
        QFile f(settings.file());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_EQ(f.write(text), text.size());
    }
    // The kept 9 may still be returned for a while, so the test polls until a fresh look at the
    // settings yields 7.
    EXPECT_TRUE(test::wait_until([] { return batch_lock_wait_seconds() == 7; }));
    // Zero does not mean "no wait" or "no limit": the default applies instead.
    ASSERT_TRUE(write_setting("SQL", "PaketnoCakanjeNaZaklep", 0, RegistryRoot::Default, true));
    EXPECT_EQ(batch_lock_wait_seconds(), kDefaultBatchLockWaitSeconds);
}

TEST_F(LockConflict, TheWaitsActivityRowHoldsNoPassword) {
    current_company().IBInfo.ver_firebird = true;  // the row gets its second text
    // Ends the transaction from SetUp, which held the lock on T. The blocker then starts a new one
    // after GESLA and its row are committed, and locks that row instead.
    blocker_->transaction()->rollback();
    db_.exec("CREATE TABLE GESLA (ID INTEGER NOT NULL PRIMARY KEY, PASSWORD VARCHAR(20))");
    db_.exec("INSERT INTO GESLA VALUES (1, 'staro')");
    blocker_->transaction()->start();
    db::Query lock;
    lock.set_connection(blocker_.get());
    lock.set_sql("UPDATE GESLA SET PASSWORD = 'drugo' WHERE ID = 1");
    lock.exec_sql();
    ui_->click_cancel_on_events(true);
    QString err;
    // Here PASSWORD is an ordinary column followed by an equals sign. The mask must cover this
    // form as well as that of CREATE USER.
    execute_sql_ex("UPDATE GESLA SET PASSWORD = 'hunter2geslo' WHERE ID = 1", true, "LOCK_WAITER", true, -1, &err);
    EXPECT_TRUE(is_lock_conflict(err)) << err.toStdString();

    db::Query q;
    q.set_connection(&db_.connection());
    q.set_sql("SELECT OPIS, OPIS2 FROM LOGDAT WHERE PODOPRAVILO = 'SQL_ERR_TR'");
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q["OPIS"].as_string(), "UPDATE GESLA SET PASSWORD = '***' WHERE ID = 1");
    EXPECT_FALSE(q["OPIS2"].as_string().contains("hunter2")) << q["OPIS2"].as_string().toStdString();
    // The second text also carries the statement, so it needs the mask just as OPIS does.
    EXPECT_TRUE(q["OPIS2"].as_string().contains("PASSWORD = '***'"));
}

// Statements of this attachment the server holds prepared, by the start of their text.
qint64 prepared_on_server(db::Connection& c, const QString& start) {
    // The query's own text begins with SELECT, so it does not count itself when the start is that
    // of an insert or update. The start is put between quotes as it is and must not contain a
    // quote.
    return count_rows(c, "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION "
                         "AND MON$SQL_TEXT STARTING WITH '" + start + "'");
}

TEST_F(Executor, ParameterStatementsStayPreparedUntilTheirTableIsDropped) {
    db::Connection& c = db_.connection();
    execute_sql("CREATE TABLE P (ID INTEGER NOT NULL, X VARCHAR(10))");
    const QString insert = "INSERT INTO P (ID, X) VALUES (?, ?)";
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(execute_sql_params(insert, {{{}, i}, {{}, QString("v%1").arg(i)}}));
    // One statement for the three runs, still prepared; named parameters are another key.
    EXPECT_EQ(db::kept_statement_count(c), 1);
    EXPECT_EQ(prepared_on_server(c, "INSERT INTO P"), 1);
    // The text differs from the positional insert, so it gets a kept statement of its own and the
    // count rises from 1 to 2.
    ASSERT_TRUE(execute_sql_params("INSERT INTO P (ID, X) VALUES (:ID, :X)", {{"ID", 4}, {"X", "v4"}}));
    EXPECT_EQ(db::kept_statement_count(c), 2);
    EXPECT_EQ(count_rows(c, "SELECT COUNT(*) FROM P"), 4);

    // A kept statement would hold the table: the drop frees it first.
    QString error;
    execute_sql_ex("DROP TABLE P", false, {}, true, 0, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(db::kept_statement_count(c), 0);
    // Its text is prepared again and fails clearly, then works once the table is back.
    SqlResult result;
    // Row 5 is never stored: the statement is prepared anew while the table is missing, and the
    // server reports that.
    EXPECT_FALSE(execute_sql_params(insert, {{{}, 5}, {{}, "v5"}}, {}, false, 0, &result));
    EXPECT_TRUE(result.error.contains("Table unknown")) << result.error.toStdString();
    execute_sql("CREATE TABLE P (ID INTEGER NOT NULL, X VARCHAR(10))");
    ASSERT_TRUE(execute_sql_params(insert, {{{}, 6}, {{}, "v6"}}, {}, false, 0, &result));
    EXPECT_EQ(result.rows_affected, 1);
    EXPECT_EQ(count_rows(c, "SELECT COUNT(*) FROM P WHERE ID = 6"), 1);

    // A closed connection keeps none; the next run attaches and prepares anew.
    c.close();
    EXPECT_EQ(db::kept_statement_count(c), 0);
    ASSERT_TRUE(execute_sql_params(insert, {{{}, 7}, {{}, "v7"}}));
    // The new table holds only rows 6 and 7. The first four went with the dropped table, and row 5
    // failed.
    EXPECT_EQ(count_rows(c, "SELECT COUNT(*) FROM P"), 2);
}

TEST_F(Executor, ManyPositionalValuesBindInOrder) {
    db::Connection& c = db_.connection();
    execute_sql("CREATE TABLE W (A1 INTEGER, A2 INTEGER, A3 INTEGER, A4 INTEGER, A5 INTEGER, A6 INTEGER, "
                "A7 INTEGER, A8 INTEGER, A9 INTEGER, A10 VARCHAR(10), A11 INTEGER)");
    const QString insert = "INSERT INTO W VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    // Run 0 binds 1 to 9, "run0" and a null; run 1 binds 101 to 109, "run1" and a null. With
    // eleven values, an order that goes by text would show, as it puts 10 before 2.
    for (int run = 0; run < 2; ++run) {
        SqlParams params;
        for (int i = 1; i <= 9; ++i) params.push_back({{}, run * 100 + i});
        params.push_back({{}, QString("run%1").arg(run)});
        params.push_back({{}, QVariant()});
        ASSERT_TRUE(execute_sql_params(insert, params));
    }
    // Integer division gives back the run: 1 / 100 is 0 and 101 / 100 is 1, matching "run0" and
    // "run1". Both rows must fit, so the neighbours A1, A2 and A8, A9 have not changed places.
    EXPECT_EQ(count_rows(c, "SELECT COUNT(*) FROM W WHERE A1 + 1 = A2 AND A8 + 1 = A9 AND A11 IS NULL AND "
                            "A10 = 'run' || CAST(A1 / 100 AS VARCHAR(2))"),
              2);
    EXPECT_EQ(count_rows(c, "SELECT COUNT(*) FROM W WHERE A9 = 109"), 1);
}

TEST_F(Executor, AKeptStatementBindsEachRunsValuesAfresh) {
    db::Connection& c = db_.connection();
    execute_sql("CREATE TABLE V (ID INTEGER NOT NULL, X VARCHAR(40), N NUMERIC(15,2))");
    const QString insert = "INSERT INTO V (ID, X, N) VALUES (?, ?, ?)";
    // Longer, shorter, missing and non-ASCII values in turn through one prepared statement.
    const QString slovenian = QString::fromUtf8("Čšž ĆĐ čćđ");
    // The first text fills all 40 characters, so a tail left in the buffer would show in the
    // shorter ones after it. Nulls stand between values in both columns, so a null mark left from
    // the run before would show too.
    const std::vector<std::pair<QVariant, QVariant>> runs = {
        {QString(40, 'd'), 1.25},
        {QString("kratko"), QVariant()},
        {QVariant(), 3},
        {slovenian, -0.5},
        {QString("z"), 12345678.99},
    };
    for (std::size_t i = 0; i < runs.size(); ++i)
        ASSERT_TRUE(execute_sql_params(insert, {{{}, int(i)}, {{}, runs[i].first}, {{}, runs[i].second}}));
    // Five runs with different lengths, nulls and number types still share one prepared statement.
    EXPECT_EQ(db::kept_statement_count(c), 1);
    // A value the code page cannot hold fails alone; the statement still runs afterwards.
    SqlResult result;
    // The capital omega has no place in WIN1250, so the value cannot be converted for the server.
    // The error must name the code page.
    EXPECT_FALSE(execute_sql_params(insert, {{{}, 99}, {{}, QString::fromUtf8("Ω")}, {{}, 1}}, {}, false, 0, &result));
    EXPECT_TRUE(result.error.contains("WIN1250")) << result.error.toStdString();
    ASSERT_TRUE(execute_sql_params(insert, {{{}, 100}, {{}, QString("po napaki")}, {{}, 2}}));

    db::Query q;
    q.set_connection(&c);
    q.set_sql("SELECT ID, X, N FROM V ORDER BY ID");
    q.open();
    // Rows come back by ID, which is the index in runs, so each is compared with the values bound
    // for it alone.
    for (std::size_t i = 0; i < runs.size(); ++i, q.next()) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(q.eof());
        EXPECT_EQ(q.field(0).as_integer(), int(i));
        EXPECT_EQ(q.value(1), runs[i].first.isValid() ? runs[i].first : QVariant());
        EXPECT_EQ(q.value(2).isNull(), !runs[i].second.isValid());
        if (runs[i].second.isValid()) {
            EXPECT_DOUBLE_EQ(q.value(2).toDouble(), runs[i].second.toDouble());
        }
    }
    // The row after the five is 100: the failed run with 99 stored nothing, and the next one was
    // not affected.
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.field(0).as_integer(), 100);
    EXPECT_EQ(q.value(1).toString(), "po napaki");
    q.next();
    EXPECT_TRUE(q.eof());
}

TEST_F(Executor, KeptStatementsAreFewAndTheLeastRecentlyUsedGoFirst) {
    db::Connection& c = db_.connection();
    for (int i = 0; i < db::kMaxKeptStatements + 4; ++i)
        ASSERT_TRUE(execute_sql_params(QString("UPDATE T SET X = ? WHERE ID = %1").arg(i), {{{}, i}}));
    EXPECT_EQ(db::kept_statement_count(c), db::kMaxKeptStatements);
    // The server's own count must agree, so the statements dropped from the kept ones are also
    // released there and not just forgotten on this side.
    EXPECT_EQ(prepared_on_server(c, "UPDATE T SET X"), db::kMaxKeptStatements);
}

}  // namespace
}  // namespace zeter
