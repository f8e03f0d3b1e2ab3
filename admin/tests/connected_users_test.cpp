// Who is attached to the companies' databases: a private loopback Firebird server with a
// second attachment, and embedded attachments of this process.
#include "admin/attachments/attachment_list.h"
#include "admin/attachments/connected_users.h"
#include "admin/company_register.h"
#include "admin/listing/list_window.h"
#include "admin/map_setting.h"
#include "admin/program_globals.h"
#include "admin/server_users.h"
#include "core/db/connection.h"
#include "core/db/connection_rules.h"
#include "core/memdata/mem_dataset.h"
#include "core/settings/settings.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "core/system/workstation.h"
#include "testsupport/firebird_server.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using memdata::MemDataset;

// Runs the attachment reports against real Firebird databases and compares their rows, return
// values and messages with attachments the tests open themselves. The fixture shares one server
// among its tests, and each test gets its own data folder, settings, logins and company table
// before any report is called. A connection from attach_remote plays the other workstation; the
// reports must show it while it is open and tell that nobody is there once it is closed. The last
// test needs no server: it takes one connection object through an occupied, a missing and a
// damaged database, which must give Found, None and Unknown.
class ConnectedUsersTest : public ::testing::Test {
protected:
    // The server lives in a static pointer because gtest calls this without a fixture object, once
    // before the first test of the suite.
    static void SetUpTestSuite() {
        server_ = new test::LoopbackFirebirdServer();
        server_->start();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        // The company state belongs to the process, not to the fixture, so it is cleared here and
        // again in TearDown; otherwise paths of one test would reach the next.
        reset_company_state();
        // The server's data folder outlives a single test, so the counter gives each one a new
        // subfolder: uporabniki1, then uporabniki2. Databases left by an earlier test are thus
        // never met by create_database.
        static int n = 0;
        data_ = QString::fromStdString(server_->data_folder().string()) + "/uporabniki" + QString::number(++n);
        ASSERT_TRUE(QDir().mkpath(data_ + "/5"));
        ASSERT_TRUE(QDir().mkpath(data_ + "/6"));
        installation_folder() = data_ + "/";
        current_company().exe_dir = installation_folder();
        ASSERT_TRUE(write_setting("Gesla", "default_admin_password", password(), RegistryRoot::Default, true));
        // The same password stands in this setting, in the server user made below and in
        // attach_remote. The three must be changed together, or the remote attachment is refused.
        ASSERT_TRUE(write_setting("Gesla", "server_user_password", "Mrk-9fq2", RegistryRoot::Default, true));
        init_database_logins();
        ASSERT_TRUE(replace_server_user(sysdba(), "MERKO", "Mrk-9fq2"));
        // The server sees the data folder under the same path.
        QString map = host() + ":";
        ASSERT_TRUE(apply_map_setting(map, {}, {}, true).ok);
        define_company_table(companies_);
        // Three different cases: 5 gets a folder and a database, 6 an empty folder, 7 neither a
        // name nor a folder.
        companies_.append_record({5, "Podjetje pet"});
        companies_.append_record({6, "Brez baze"});
        companies_.append_record({7, ""});
        ASSERT_TRUE(create_database(server_path("5/merko.fdb"), "SYSDBA", password()));
    }
    void TearDown() override { reset_company_state(); }

    static QString password() { return QString::fromStdString(server_->sysdba_password()); }
    static QString host() { return "127.0.0.1/" + QString::number(server_->port()); }
    static db::ServiceLogin sysdba() { return {host(), "SYSDBA", password()}; }
    QString server_path(const QString& relative) const { return host() + ":" + data_ + "/" + relative; }
    // Another workstation's program on the database, over TCP.
    std::unique_ptr<db::Connection> attach_remote(const QString& relative) const {
        // The attachment is there only while this connection is open, so a test must keep the
        // returned pointer for as long as the user should be seen.
        auto c = std::make_unique<db::Connection>("DRUGA_POSTAJA");
        define_connection('I', TUporabnik::Merko, server_path(relative), *c, "MERKO", "Mrk-9fq2");
        c->open();
        return c;
    }

    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QString data_;
    MemDataset companies_{"mtFirme"};
    static test::LoopbackFirebirdServer* server_;
};

test::LoopbackFirebirdServer* ConnectedUsersTest::server_ = nullptr;

TEST_F(ConnectedUsersTest, SecondAttachmentIsListedWithUserAddressAndProgram) {
    auto other = attach_remote("5/merko.fdb");
    MemDataset list;
    // The letter picks the kind of database: 'V' examines MERKO.FDB and 'p' PRILOGE.FDB, as the
    // messages at the end of this test show.
    const AttachmentSummary summary = collect_company_attachments(companies_, u'V', list);
    // Company 7 has no name and is not examined; company 6 has no database, which is no error.
    EXPECT_EQ(summary.examined, 2);
    EXPECT_TRUE(summary.unchecked.isEmpty()) << summary.unchecked.join("; ").toStdString();
    // Exactly one row: the attachment the check itself needs to query the database must not be
    // listed as a user.
    ASSERT_EQ(list.record_count(), 1);
    list.first();
    EXPECT_EQ(list.field("ZapStev").as_integer(), 5);
    EXPECT_EQ(list.field("Podjetje").as_string(), "Podjetje pet");
    EXPECT_EQ(list.field("FbUser").as_string(), "MERKO");
    // The server's text: the address and the client's port.
    EXPECT_TRUE(list.field("PostajaIp").as_string().startsWith("127.0.0.1/")) << list.field("PostajaIp").as_string().toStdString();
    EXPECT_EQ(list.field("PostajaIme").as_string(), host_name_by_address("127.0.0.1"));
    // The "other workstation" is opened by this very process, so the server reports the test's own
    // executable. Only the file name is searched for, whatever path stands before it.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_TRUE(list.field("Process").as_string().contains(program)) << list.field("Process").as_string().toStdString();
    EXPECT_GT(list.field("AttachId").as_integer(), 0);
    EXPECT_FALSE(list.field("TimeStamp").as_string().isEmpty());

    ListWindow* window = nullptr;
    // The return value is the number of rows listed. The window comes back through the last
    // argument and is the test's to delete.
    EXPECT_EQ(report_company_attachments(companies_, u'V', true, nullptr, &window), 1);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Povezane postaje in programi na baze MERKO.FDB");
    // The order of the captions also fixes the column numbers used below: 0 is the company, 3 the
    // address, 6 the Firebird user.
    EXPECT_EQ(window->visible_captions(),
              QStringList({"Podjetje", "Naziv podjetja", "Postaja", "IP-Naslov", "Program (Process)", "TimeStamp",
                           "Fb-User", "Attach-Id", "Attach-Name", "Stat-Id", "State"}));
    ASSERT_EQ(window->row_count(), 1);
    EXPECT_EQ(window->cell_text(0, 0), "5");
    EXPECT_TRUE(window->cell_text(0, 3).startsWith("127.0.0.1/"));
    EXPECT_EQ(window->cell_text(0, 6), "MERKO");
    // A picture is saved only when the variable names a folder; an ordinary run never shows the
    // window.
    const QString shots = qEnvironmentVariable("ZETER_SCREENSHOTS");
    if (!shots.isEmpty()) {
        window->resize(1000, 300);
        window->show();
        EXPECT_TRUE(window->grab().save(shots + "/connected_users.png"));
    }
    delete window;

    // Gone: nobody is there, and the attachments databases were never there.
    other->close();
    EXPECT_EQ(report_company_attachments(companies_, u'V', true, nullptr), 0);
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Ni aktivnih povezav na podatkovne baze MERKO.FDB");
    EXPECT_EQ(report_company_attachments(companies_, u'p', true, nullptr), 0);
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Ni aktivnih povezav na podatkovne baze PRILOGE.FDB");
}

TEST_F(ConnectedUsersTest, RegisterDatabasesOfTheSharedKindListBoth) {
    ASSERT_TRUE(create_database(server_path("firme.fdb"), "SYSDBA", password()));
    ASSERT_TRUE(create_database(server_path("skupna.fdb"), "SYSDBA", password()));
    auto on_companies = attach_remote("firme.fdb");
    ListWindow* window = nullptr;
    // Only firme.fdb has an attachment. 'S' looks at SKUPNA alone and finds 0, while '*' takes
    // both databases and finds 1.
    EXPECT_EQ(report_register_attachments(u'S', true, nullptr, &window), 0);
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Ni aktivnih povezav na bazo SKUPNA.FDB!");
    EXPECT_EQ(report_register_attachments(u'*', true, nullptr, &window), 1);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Povezave na ZAVIZ in SKUPNA iz monitor tabele MON$ATTACHMENTS");
    // This list has other columns than the company list: the user stands in column 3, not 6.
    EXPECT_EQ(window->cell_text(0, 3), "MERKO");
    delete window;
}

// Local and embedded attachments have no remote address; they are users all the same.
TEST(ConnectedUsers, EmbeddedAttachmentCountsAndAnUnreadableDatabaseIsUnknown) {
    test::TempDatabase db;
    auto second = db.open_second("DRUGI_PROGRAM");
    MemDataset list;
    create_attachment_list(list);
    db::Connection c("PREGLED");
    define_connection('I', TUporabnik::Sysdba, db.path(), c);
    AttachmentCheck check = collect_database_attachments(c, list, 3, "Tri");
    EXPECT_EQ(check.result, UsersCheck::Found);
    // The fixture's own connection and the second one; never the examining one.
    EXPECT_EQ(check.rows, 2);
    EXPECT_EQ(list.record_count(), 2);
    list.first();
    EXPECT_TRUE(list.field("PostajaIp").as_string().isEmpty());
    second->close();

    const QString missing = db.folder() + "/ni.fdb";
    define_connection('I', TUporabnik::Sysdba, missing, c);
    // A file that does not exist can have no users, so the answer is a definite None and not
    // Unknown.
    EXPECT_EQ(collect_database_attachments(c, list, 3, "Tri").result, UsersCheck::None);

    const QString garbage = db.folder() + "/pokvarjena.fdb";
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file exists but holds no database, so nobody can say whether it is in use. That must
    // come out as Unknown with an error text, never as None.
    f.write(QByteArray(8192, 'x'));
    f.close();
    define_connection('I', TUporabnik::Sysdba, garbage, c);
    check = collect_database_attachments(c, list, 3, "Tri");
    EXPECT_EQ(check.result, UsersCheck::Unknown);
    EXPECT_FALSE(check.error.isEmpty());
}

}  // namespace
}  // namespace zeter
