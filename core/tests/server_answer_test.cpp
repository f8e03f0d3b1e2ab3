// A database at a server that does not answer, refuses the login or goes away in the
// middle of the work: real failures of the client library, each told in our words with
// the file, the address and the state of this machine's Firebird server.
#include "core/db/connection.h"
#include "core/db/connection_rules.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/db/server_answer.h"
#include "testsupport/firebird_server.h"
#include "testsupport/loopback_port.h"
#include "testsupport/recording_ui.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace zeter::db {
namespace {

// Turns real and made-up server failures into the sentences the user reads and checks their
// wording. open_failure makes one attempt to attach as SYSDBA and hands the DbException back as a
// value, so a test can go on working with it; an attempt that succeeds is closed again and gives
// nullopt. The first two tests need no server: they feed literal paths and states to the address
// parser and the sentence builder. The last two get exceptions from the client library, sort them
// with server_trouble_of and then build the text from the exception and the path together.
std::optional<DbException> open_failure(const QString& database, const QString& password) {
    Connection c(QStringLiteral("SERVER_ANSWER_TEST"));
    c.definition().set_param(QStringLiteral("DATABASE"), database);
    c.definition().set_param(QStringLiteral("USER_NAME"), QStringLiteral("SYSDBA"));
    c.definition().set_param(QStringLiteral("PASSWORD"), password);
    try {
        c.open();
    } catch (const DbException& e) {
        return e;
    }
    c.close();
    return std::nullopt;
}

// The host ends at the first colon, unless a single letter stands before it: "C:\merko\firme.fdb"
// is a drive and gives an empty host, while "streznik:C:\merko\firme.fdb" gives "streznik". A port
// follows the host after "/", and without one 3050 is filled in. The file is the last part of the
// path, cut at either kind of separator.
TEST(ServerAnswer, AddressesOfPaths) {
    struct Case {
        const char* path;
        const char* host;
        int port;
        const char* file;
    };
    const Case cases[] = {
        {"127.0.0.1:/srv/merko/firme.fdb", "127.0.0.1", 3050, "firme.fdb"},
        {"127.0.0.1/3051:firme.fdb", "127.0.0.1", 3051, "firme.fdb"},
        {"streznik:C:\\merko\\firme.fdb", "streznik", 3050, "firme.fdb"},
        {"/srv/merko/firme.fdb", "", 3050, "firme.fdb"},
        {"C:\\merko\\firme.fdb", "", 3050, "firme.fdb"},
    };
    for (const Case& c : cases) {
        const ServerAddress a = server_address_of(QString::fromLatin1(c.path));
        EXPECT_EQ(a.host, QLatin1String(c.host)) << c.path;
        EXPECT_EQ(a.port, c.port) << c.path;
        EXPECT_EQ(a.file, QLatin1String(c.file)) << c.path;
    }
    EXPECT_TRUE(is_this_machine("127.0.0.1"));
    EXPECT_TRUE(is_this_machine("LOCALHOST"));
    EXPECT_FALSE(is_this_machine("192.0.2.7"));
}

TEST(ServerAnswer, TheSentencesNameTheFileTheAddressAndThisMachinesServer) {
    // Port 3050 is the default and is left out after the address; another port is named there, as
    // in "(vrata 3051)" below. The first flag of LocalServerState says whether the server is
    // installed, the second whether it answers.
    const ServerAddress here{"127.0.0.1", 3050, "firme.fdb"};
    EXPECT_EQ(
        server_trouble_text(ServerTrouble::NotAnswering, here, LocalServerState{false, false}),
        QString::fromUtf8("Podatkovni strežnik na naslovu 127.0.0.1 se ne odziva, zato baze firme.fdb ni mogoče "
                          "odpreti. Strežnik Firebird na tem računalniku ni nameščen (paket firebird3.0-server)."));
    EXPECT_TRUE(server_trouble_text(ServerTrouble::NotAnswering, here, LocalServerState{true, false})
                    .endsWith(QString::fromUtf8("je na tem računalniku nameščen, a ne teče: na vratih 3050 se nihče ne "
                                                "oglasi (zaženite ga, npr. \"systemctl start firebird3.0\").")));
    // Without a local state (nullopt) the text ends with the advice to check the server at that
    // address, and says nothing about this computer.
    const QString remote = server_trouble_text(ServerTrouble::Lost, {"192.0.2.7", 3051, "merko.fdb"}, std::nullopt);
    EXPECT_EQ(remote, QString::fromUtf8("Podatkovni strežnik na naslovu 192.0.2.7 (vrata 3051) se je med delom z bazo "
                                        "merko.fdb prenehal odzivati. Preverite, ali strežnik na tem naslovu teče in "
                                        "je dosegljiv."));
    // An empty text means there is nothing to tell: either no server trouble was recognised, or
    // the path has no host and so no server address to name.
    EXPECT_TRUE(server_trouble_text(ServerTrouble::None, here, std::nullopt).isEmpty());
    EXPECT_TRUE(server_trouble_text(ServerTrouble::NotAnswering, {"", 3050, "firme.fdb"}, std::nullopt).isEmpty());
}

// Nobody at the port: not answering; this machine's server is looked at on that port,
// where nobody answers either.
TEST(ServerAnswer, NoServerAtTheAddress) {
    // The helper must give a usable port number; with zero or less the path below would not test a
    // refused connection, so the test stops here.
    const int port = test::closed_loopback_port();
    ASSERT_GT(port, 0);
    // The folder need not exist. The attempt ends at the closed port, before a server could look
    // for the file.
    const QString path = QStringLiteral("127.0.0.1/%1:/nikjer/firme.fdb").arg(port);
    const std::optional<DbException> e = open_failure(path, QStringLiteral("x"));
    ASSERT_TRUE(e);
    EXPECT_EQ(server_trouble_of(*e), ServerTrouble::NotAnswering) << e->message().toStdString();
    // The same reason passed on as text alone (a tool's output, a backup's error) is known by its words.
    EXPECT_EQ(server_trouble_of(DbException(e->message())), ServerTrouble::NotAnswering) << e->message().toStdString();
    EXPECT_FALSE(local_server_state(port).answering);
    const QString text = server_trouble_text(*e, path);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Podatkovni strežnik na naslovu 127.0.0.1 (vrata %1) se ne odziva, zato "
                                               "baze firme.fdb ni mogoče odpreti.")
                                    .arg(port)))
        << text.toStdString();
    // The server package is one the build installs.
    EXPECT_TRUE(text.contains(QString::fromUtf8("je na tem računalniku nameščen, a ne teče"))) << text.toStdString();
}

// One server is taken through three stages whose order matters: the database is created with the
// right password, then a login with a wrong one is refused, and last the server is killed under an
// open connection. The kill has to come last because the refusal text must still report a server
// that answers on its port.
TEST(ServerAnswer, ARefusedLoginAndAServerThatGoesAway) {
    test::RecordingUiGuard ui;
    test::LoopbackFirebirdServer server;
    server.start();
    const QString path = QString::fromStdString(server.address((server.data_folder() / "proba.fdb").string()));
    const QString password = QString::fromStdString(server.sysdba_password());
    ASSERT_TRUE(create_database(path, QStringLiteral("SYSDBA"), password));

    const std::optional<DbException> refused = open_failure(path, QStringLiteral("napacno"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(server_trouble_of(*refused), ServerTrouble::LoginRefused) << refused->message().toStdString();
    const QString refusal = server_trouble_text(*refused, path);
    EXPECT_TRUE(refusal.contains(QString::fromUtf8("zavrača prijavo v bazo proba.fdb"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("teče in se oglasi na vratih %1").arg(server.port())))
        << refusal.toStdString();

    Connection c(QStringLiteral("SERVER_ANSWER_LOST"));
    c.definition().set_param(QStringLiteral("DATABASE"), path);
    c.definition().set_param(QStringLiteral("USER_NAME"), QStringLiteral("SYSDBA"));
    c.definition().set_param(QStringLiteral("PASSWORD"), password);
    // The attachment must exist before the server is killed. Opening afterwards would fail as a
    // server that does not answer, not as one lost during the work.
    c.open();
    server.kill();
    // The exception is kept outside the try block so that the checks can run after the query has
    // been destroyed. If the query got through in spite of the kill, this stays empty and the
    // assertion below stops the test.
    std::optional<DbException> lost;
    try {
        Query q;
        q.set_connection(&c);
        q.set_sql(QStringLiteral("select count(*) from RDB$RELATIONS"));
        q.open();
    } catch (const DbException& e) {
        lost = e;
    }
    ASSERT_TRUE(lost);
    EXPECT_EQ(server_trouble_of(*lost), ServerTrouble::Lost) << lost->message().toStdString();
    const QString gone = server_trouble_text(*lost, path);
    EXPECT_TRUE(gone.contains(QString::fromUtf8("se je med delom z bazo proba.fdb prenehal odzivati")))
        << gone.toStdString();
    EXPECT_TRUE(gone.contains(QString::fromUtf8("a ne teče"))) << gone.toStdString();
    // Closing may fail too, as nobody is left at the other end. The exception is swallowed here
    // because one leaving the test body would count as a failure of the test.
    try {
        c.close();
    } catch (const DbException&) {
    }
}

}  // namespace
}  // namespace zeter::db
