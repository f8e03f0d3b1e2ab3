// The database layer and the executor against a private loopback Firebird server:
// logins, a server that dies and comes back, lock conflicts between workstations,
// and the services manager.
#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/connection_rules.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/db/services.h"
#include "core/db/transaction.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "testsupport/fake_clock.h"
#include "testsupport/file_text.h"
#include "testsupport/firebird_server.h"
#include "testsupport/recording_ui.h"

#include <QDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::read_text;

// Runs statements against a private server that the tests kill and restart, and checks what the
// caller is told and what was really stored. Connections are made by name through connect(), and
// the executor finds them by that name. Table T starts with one row, so a count of 1 means that
// nothing was added. Errors that the executor handles also go to DBErr.log in the data folder,
// which some tests read back.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_company_state();
        transaction_registry().clear();
        current_company().IBInfo.ver_fb_3x = true;
        current_company().ime_programa = "ZETER";
        server_.start();
        data_ = QString::fromStdString(server_.data_folder().string());
        // The error log is written under this folder, and the tests later read it from there.
        current_company().direktorij = data_ + "/";
        path_ = QString::fromStdString(server_.address((server_.data_folder() / "test.fdb").string()));
        db::Connection c("SERVER_CREATE");
        define_connection('I', TUporabnik::Sysdba, path_, c, "SYSDBA", password());
        // The open itself creates the database file, so this parameter has to be set before it and
        // after the connection is defined.
        c.definition().set_param("OpenMode", "Create");
        c.open();
        run(c, "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(30))");
        run(c, "INSERT INTO T VALUES (1, 'ena')");
    }
    void TearDown() override {
        // Tests register local connections and definitions in global pointers. They are cleared
        // here so that the next test does not start with an address from this one.
        set_main_connection(nullptr);
        set_table_definitions(nullptr);
        reset_company_state();
    }

    QString password() const { return QString::fromStdString(server_.sysdba_password()); }

    // Returns a connection that is already open; a failed open leaves as an exception. The name
    // must not be in use by another live connection.
    std::unique_ptr<db::Connection> connect(const QString& name) {
        auto c = std::make_unique<db::Connection>(name);
        define_connection('I', TUporabnik::Sysdba, path_, *c, "SYSDBA", password());
        c->open();
        return c;
    }

    // Goes straight to the query layer, so there is no retry, log entry or message: an error comes
    // out as an exception. That keeps preparation apart from the executor being tested.
    static void run(db::Connection& c, const QString& sql) {
        db::Query q;
        q.set_connection(&c);
        q.set_sql(sql);
        q.exec_sql();
    }
    // A new query is opened for each count, so a connection can be asked again after others have
    // committed.
    static qint64 count(db::Connection& c) {
        db::Query q;
        q.set_connection(&c);
        q.set_sql("SELECT COUNT(*) FROM T");
        q.open();
        return q.field(0).as_integer();
    }

    test::LoopbackFirebirdServer server_;
    QString data_;
    QString path_;
    test::RecordingUiGuard ui_;
};

TEST_F(ServerTest, WrongPasswordFailsAtOnceWithTheLoginError) {
    db::Connection c("SERVER_WRONG");
    define_connection('I', TUporabnik::Sysdba, path_, c, "SYSDBA", password() + "x");
    try {
        c.open();
        // FAIL returns from the test instead of throwing, so the handler below cannot hide it.
        FAIL() << "opened with a wrong password";
    } catch (const db::DbException& e) {
        EXPECT_EQ(e.gds_code(), 335544472);
        EXPECT_TRUE(e.message().contains("user name and password are not defined")) << e.message().toStdString();
    }
    EXPECT_FALSE(c.connected());
    // The services manager logs in to the server and not to a database, so it gets only host and
    // port. It must refuse with the same error code as the connection.
    db::ServiceManager svc({QString::fromStdString("127.0.0.1/" + std::to_string(server_.port())), "SYSDBA", "nope"});
    try {
        svc.attach();
        FAIL();
    } catch (const db::DbException& e) {
        EXPECT_EQ(e.gds_code(), 335544472);
    }
}

// Kills the server on the first wait of the executor and brings it back on the third.
class RestartingClock : public test::FakeClock {
public:
    explicit RestartingClock(test::LoopbackFirebirdServer& s) : server_(s) {}
    // The base class counts the wait first, so the comparison includes the current one. The server
    // is started inside the third wait, and the attempt that follows is the first that can
    // succeed. Killing it is left to the test, which does so before the clock is installed.
    void wait_ms(int ms) override {
        FakeClock::wait_ms(ms);
        if (wait_count() == 3) server_.start();
    }

private:
    test::LoopbackFirebirdServer& server_;
};

TEST_F(ServerTest, MainConnectionReconnectsWhenTheServerComesBack) {
    auto main = connect("MAIN_SERVER");
    set_main_connection(main.get());
    server_.kill();
    auto previous = set_clock(std::make_unique<RestartingClock>(server_));
    QString err;
    execute_sql_ex("INSERT INTO T VALUES (2, 'dva')", true, "MAIN_SERVER", true, 0, &err);
    // The clock was handed over to set_clock, so it is reached through the global accessor. The
    // namespace is spelled out to tell it from the C library's clock().
    auto* clock = static_cast<RestartingClock*>(&zeter::clock());
    // A copy is needed, because putting the previous clock back destroys the one that holds the
    // list.
    const auto waits = clock->waits();
    set_clock(std::move(previous));

    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    EXPECT_TRUE(ui_->messages().empty());
    EXPECT_EQ(waits.front(), 200);
    // The server returns during the third wait, so fewer cannot be enough; eleven is the number
    // after which the executor gives up.
    EXPECT_GE(waits.size(), 3u);
    EXPECT_LE(waits.size(), 11u);
    const QString log = read_text(data_ + "/DBErr.log");
    // The text depends on whether the lost link is noticed while sending or while receiving, so
    // either is accepted.
    EXPECT_TRUE(log.contains("Error reading data from the connection") ||
                log.contains("Error writing data to the connection"))
        << log.toStdString();
    EXPECT_TRUE(log.contains(" - Postaja: ")) << log.toStdString();
    // The repeated insert is stored once, next to the row from SetUp.
    EXPECT_EQ(count(*main), 2);
}

TEST_F(ServerTest, MainConnectionGivesUpAfterElevenTries) {
    auto main = connect("MAIN_GONE");
    set_main_connection(main.get());
    server_.kill();
    // This clock does not bring the server back, so the executor uses up all its attempts.
    test::FakeClockGuard clock;
    QString err;
    execute_sql_ex("INSERT INTO T VALUES (2, 'dva')", true, "MAIN_GONE", true, 0, &err);
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(clock->wait_count(), 11);
    // The user sees one message for the whole series, while the log gets at least one line for
    // each try.
    EXPECT_EQ(ui_->messages().size(), 1u);
    EXPECT_GE(read_text(data_ + "/DBErr.log").count('\n'), 11);
}

TEST_F(ServerTest, OtherConnectionsReportTheLostServerWithoutReconnect) {
    auto main = connect("MAIN_ALIVE");
    auto other = connect("OTHER_SERVER");
    // Only the connection registered here is reconnected. The statement below goes to the other
    // one, so it must end with an error.
    set_main_connection(main.get());
    server_.kill();
    test::FakeClockGuard clock;
    QString err;
    execute_sql_ex("INSERT INTO T VALUES (3, 'tri')", true, "OTHER_SERVER", true, 0, &err);
    EXPECT_TRUE(is_broken_connection(err) || is_network_loss(err)) << err.toStdString();
    EXPECT_EQ(clock->wait_count(), 3);  // read/write errors: three tries, no reconnect
    EXPECT_EQ(ui_->messages().size(), 1u);
    server_.start();
    EXPECT_FALSE(other->connected() && other->open_dataset_count() > 0);
}

TEST_F(ServerTest, TwoWorkstationsMakeARealLockConflict) {
    auto a = connect("WS_A");
    auto b = connect("WS_B");
    b->close();
    // With waiting switched on, the second update would block until the first transaction ended,
    // and that cannot happen because the same thread would have to end it. The connection is
    // closed around the change so that it opens with the new setting.
    b->definition().lock_wait = false;
    b->open();
    // This transaction stays open and holds the lock on row 1 until the commit further down.
    a->transaction()->start();
    run(*a, "UPDATE T SET NAZIV = 'a' WHERE ID = 1");
    test::FakeClockGuard clock;
    QString err;
    execute_sql_ex("UPDATE T SET NAZIV = 'b' WHERE ID = 1", true, "WS_B", true, 2, &err);
    EXPECT_TRUE(is_lock_conflict(err)) << err.toStdString();
    EXPECT_EQ(clock->wait_count(), 3);
    a->transaction()->commit();
    execute_sql_ex("UPDATE T SET NAZIV = 'b' WHERE ID = 1", true, "WS_B", true, 2, &err);
    // The same statement now passes, and err is emptied again, so text from the earlier failure is
    // not taken for a new one.
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
}

TEST_F(ServerTest, FailedCommitIsReportedAndRolledBack) {
    auto c = connect("COMMIT_LOST");
    TDatoteke defs;
    // execute_sql below names no connection and finds it through these definitions.
    defs.ime_baze = "COMMIT_LOST";
    set_table_definitions(&defs);
    start_transaction(c.get());
    execute_sql("INSERT INTO T VALUES (4, 'stiri')");
    server_.kill();
    QString err;
    // The server is dead, so the commit cannot be confirmed. The result, the error text and the
    // message all have to say so.
    EXPECT_FALSE(commit_transaction(c.get(), false, &err));
    EXPECT_FALSE(err.isEmpty());
    ASSERT_FALSE(ui_->messages().empty());
    EXPECT_EQ(ui_->last_message().kind, MessageKind::Error);
    // The connection must not stay in a transaction that no longer exists, and later writes must
    // go back to its own update transaction.
    EXPECT_FALSE(c->transaction()->active());
    EXPECT_EQ(c->update_transaction(), c->own_update_transaction());
    server_.start();
    auto check = connect("COMMIT_CHECK");
    EXPECT_EQ(count(*check), 1);  // the insert is gone, and the caller was told
}

// The link is lost inside an explicit transaction: the reconnect must not let later
// statements commit one by one in its place.
TEST_F(ServerTest, ServerKilledInsideAnExplicitTransactionCommitsNothingOfIt) {
    auto main = connect("MAIN_TX");
    set_main_connection(main.get());
    TDatoteke defs;
    defs.ime_baze = "MAIN_TX";
    defs.driver = 'I';
    set_table_definitions(&defs);
    start_transaction(main.get());
    execute_sql("INSERT INTO T VALUES (10, 'pred')");
    // The link breaks between two statements of one transaction, so the insert of row 10 is lost
    // with it.
    server_.kill();
    auto previous = set_clock(std::make_unique<RestartingClock>(server_));
    QString err;
    execute_sql_ex("INSERT INTO T VALUES (11, 'po')", true, "MAIN_TX", true, 0, &err);
    set_clock(std::move(previous));
    // The server is back by the third wait, but repeating only this statement would store row 11
    // without row 10. It fails with the reason instead.
    EXPECT_TRUE(err.contains("prekinjena med transakcijo")) << err.toStdString();
    // The refusal lasts for later statements too, although the server can be reached again.
    execute_sql_ex("INSERT INTO T VALUES (12, 'se')", false, "MAIN_TX", true, 0, &err);
    EXPECT_FALSE(err.isEmpty());
    // The caller still has to end its transaction. The commit reports the loss, and only after
    // that can a new one begin.
    EXPECT_FALSE(commit_transaction(main.get(), false, &err));
    EXPECT_TRUE(err.contains("prekinjena med transakcijo")) << err.toStdString();
    EXPECT_TRUE(read_text(data_ + "/DBErr.log").contains("prekinjena med transakcijo"));
    auto check = connect("TX_CHECK");
    EXPECT_EQ(count(*check), 1) << "work of the lost transaction was committed";

    start_transaction(main.get());
    execute_sql("INSERT INTO T VALUES (13, 'nova')");
    EXPECT_TRUE(commit_transaction(main.get()));
    // Row 13 joins the row from SetUp; rows 10, 11 and 12 are nowhere.
    EXPECT_EQ(count(*check), 2);
}

TEST_F(ServerTest, LiveDatasetWritesThroughTheServerAndSeesConflicts) {
    auto c = connect("LIVE_SRV");
    auto other = connect("LIVE_SRV_OTHER");
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.live = o.find_update_target = true;
    o.connection_name = "LIVE_SRV";
    o.show_errors = false;
    ASSERT_TRUE(odpri_q("SELECT * FROM T ORDER BY ID", q, o));
    ASSERT_TRUE(q->edit()) << q->last_error().toStdString();
    q->set_value("NAZIV", QString::fromUtf8("ena čšž"));
    ASSERT_TRUE(q->post()) << q->last_error().toStdString();
    ASSERT_TRUE(q->append());
    q->set_value("ID", 2);
    q->set_value("NAZIV", "dva");
    ASSERT_TRUE(q->post()) << q->last_error().toStdString();
    // The count comes from another connection, so both posts were committed while the dataset
    // stayed open.
    EXPECT_EQ(count(*other), 2);

    // The row is changed behind the dataset's back, while q still holds the old text as the value
    // it read.
    run(*other, "UPDATE T SET NAZIV = 'drugi' WHERE ID = 2");
    ASSERT_TRUE(q->edit());
    q->set_value("NAZIV", "moj");
    EXPECT_FALSE(q->post());
    // After the refused post the row stays in edit with the typed text, so the user's input is not
    // lost.
    EXPECT_EQ(q->state(), db::EditState::Edit);
    EXPECT_EQ(q->field("NAZIV").as_string(), "moj");
    // The pending edit has to be dropped before the dataset moves to another row.
    q->cancel();
    q->first();
    ASSERT_TRUE(q->delete_record()) << q->last_error().toStdString();
    db::Query check;
    check.set_connection(other.get());
    check.set_sql("SELECT ID, NAZIV FROM T");
    check.open();
    EXPECT_EQ(check.field(0).as_integer(), 2);
    // The other workstation's text stands: the refused post did not overwrite it.
    EXPECT_EQ(check.field(1).as_string(), "drugi");
    EXPECT_EQ(count(*other), 1);
}

TEST_F(ServerTest, EmbeddedAttachToAFileTheServerHoldsFailsCleanly) {
    auto held = connect("HELD_BY_SERVER");
    db::Connection local("EMBEDDED_SAME_FILE");
    // This driver gets a plain file path without host or port, so it opens the file itself while
    // the server has it open.
    local.definition().driver_name = "FB";
    local.definition().set_param("DATABASE", data_ + "/test.fdb");
    EXPECT_THROW(local.open(), db::DbException);
    EXPECT_FALSE(local.connected());
    EXPECT_EQ(count(*held), 1);  // the server's attachment is unharmed
}

TEST_F(ServerTest, ServicesManagerAdministersServerUsers) {
    db::ServiceManager svc({QString::fromStdString("127.0.0.1/" + std::to_string(server_.port())), "SYSDBA", password()});
    EXPECT_TRUE(svc.server_version().contains("Firebird 3.0"));
    db::ServerUser u;
    u.user_name = "ANA";
    u.first_name = QString::fromUtf8("Ančka");
    svc.add_user(u, "geslo1");
    // Reads the list from the server on each call, so it shows the state after an add or a delete.
    auto names = [&] {
        QStringList n;
        for (const auto& x : svc.users()) n << x.user_name;
        return n;
    };
    EXPECT_TRUE(names().contains("ANA")) << names().join(",").toStdString();
    db::Connection c("AS_ANA");
    define_connection('I', TUporabnik::Merko, path_, c, "ANA", "geslo1");
    // Logging in as the new user proves that the password was stored, not just the name.
    EXPECT_NO_THROW(c.open());
    c.close();
    svc.delete_user("ANA");
    EXPECT_FALSE(names().contains("ANA"));
    // An empty password is refused with an exception, so no account without one is made.
    EXPECT_THROW(svc.add_user(u, ""), db::DbException);
}

}  // namespace
}  // namespace zeter
