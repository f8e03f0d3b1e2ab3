// Server users and the online/shutdown of a company's databases on a private loopback
// Firebird server, checked through the services API and gstat.
#include "admin/command_line.h"
#include "admin/database_state.h"
#include "admin/program_globals.h"
#include "admin/server_users.h"
#include "core/db/connection_rules.h"
#include "core/db/db_error.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/settings/settings.h"
#include "core/sql/open_helpers.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "core/ui/batch_run.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/firebird_server.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// One server serves the suite, while each test gets a folder and settings of its own. Server users
// live in the server's security database and so outlast a test. A test that needs a user absent,
// or with a known password, has to arrange that itself.
class ServerAdminTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new test::LoopbackFirebirdServer();
        server_->start();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        reset_company_state();
        reset_batch_run_outcome();
        // The counter lives as long as the process, so the folders are podatki1, podatki2 and so
        // on. Databases made by an earlier test cannot get in the way of a new one.
        static int n = 0;
        data_ = QString::fromStdString(server_->data_folder().string()) + "/podatki" + QString::number(++n);
        // Creating a database does not create its folder, so the folder of company 5 is made here
        // for the test that puts databases in it.
        ASSERT_TRUE(QDir().mkpath(data_ + "/5"));
        installation_folder() = data_ + "/";
        program_globals().arguments = {};
        // The installation's server is the loopback one.
        QFile ini(data_ + "/merko.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The line has the form MAP=host/port:folder. The dialog takes its default server from it,
        // and without it the defaults would be Localhost.
        ini.write("[PARAMS]\r\nMAP=" + host().toUtf8() + ":" + data_.toUtf8() + "\r\n");
        ini.close();
        set_password("default_admin_password", password());
        set_password("server_user_password", "Mrk-9fq2");
        // Loads the logins from the settings just written, so it must come after them. A test that
        // changes SYSDBA's password in the settings calls it again, otherwise the old one stays in
        // use.
        init_database_logins();
    }
    void TearDown() override {
        reset_company_state();
        reset_batch_run_outcome();
    }
    // A failed ASSERT in here returns from this helper alone. The test that called it goes on,
    // though it is marked as failed.
    static void set_password(const char* name, const QString& value) {
        ASSERT_TRUE(write_setting("Gesla", name, value, RegistryRoot::Default, true));
    }
    static QString password() { return QString::fromStdString(server_->sysdba_password()); }
    // The slash before the port is Firebird's own notation. A database path follows after a colon,
    // as in host/port:path.
    static QString host() { return "127.0.0.1/" + QString::number(server_->port()); }
    // Uses the server's real password and not the one in the settings. The checks therefore still
    // work in tests that put a wrong password in the settings.
    static db::ServiceLogin sysdba() { return {host(), "SYSDBA", password()}; }
    // Opens a new attachment for each question, so the answer shows the server's present state.
    // The name is compared without regard to case, and a user that is not found gives an empty
    // optional.
    static std::optional<db::ServerUser> server_user(const QString& name) {
        db::ServiceManager svc(sysdba());
        for (const db::ServerUser& u : svc.users())
            if (u.user_name.compare(name, Qt::CaseInsensitive) == 0) return u;
        return std::nullopt;
    }
    // gstat -h as the server reports the header; the login goes in the environment.
    static QString gstat_header(const QString& database) {
        QProcess p;
        // Starts from the process's own environment and adds the login to it, which keeps the
        // password off the command line.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ISC_USER", "SYSDBA");
        env.insert("ISC_PASSWORD", password());
        p.setProcessEnvironment(env);
        // With no input to read, the tool cannot sit waiting for something to be typed.
        p.setStandardInputFile(QProcess::nullDevice());
        p.start("/usr/bin/fbstat", {"-h", host() + ":" + database});
        p.waitForFinished(60000);
        // Both outputs are joined, so when the tool fails, its error text shows up in the message
        // of the failed expectation.
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    }

    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QString data_;
    static test::LoopbackFirebirdServer* server_;
};

test::LoopbackFirebirdServer* ServerAdminTest::server_ = nullptr;

TEST_F(ServerAdminTest, FbUserCreatesMerkoWithItsPasswordAndTheAdminRole) {
    // A MERKO with another password is replaced.
    ASSERT_TRUE(replace_server_user(sysdba(), "MERKO", "staro-geslo"));
    ASSERT_TRUE(add_merko_server_user(u'F', {"FbUser"}));
    EXPECT_FALSE(batch_run_failed());
    const std::optional<db::ServerUser> merko = server_user("MERKO");
    ASSERT_TRUE(merko.has_value());
    // The admin role, as the security database records it.
    const QString db = host() + ":" + data_ + "/pregled.fdb";
    ASSERT_TRUE(create_database(db, "SYSDBA", password()));
    db::Connection c("pregled");
    define_connection(u'I', TUporabnik::Sysdba, db, c, "SYSDBA", password());
    c.open();
    std::unique_ptr<db::Query> q;
    ASSERT_TRUE(odpri_q("select sec$admin from sec$users where sec$user_name='MERKO'", q, c.name()));
    EXPECT_TRUE(q->field(0).as_boolean());
    // The query runs on the connection, so it is released before the connection is closed.
    q.reset();
    c.close();
    // Logging in with both passwords shows that the new one works and that the old one was really
    // replaced.
    EXPECT_TRUE(test_security_service({host(), "MERKO", "Mrk-9fq2"}));
    EXPECT_FALSE(test_security_service({host(), "MERKO", "staro-geslo"}));
    EXPECT_EQ(ui_->messages().front().text.trimmed(), QStringLiteral("Dodajanje uporabnika MERKO je končano!"));
    for (const auto& m : ui_->messages()) EXPECT_FALSE(m.text.contains("Mrk-9fq2"));
}

// An existing user is changed in place: what else the server keeps of it stays, and a
// change that fails leaves the user as it was.
TEST_F(ServerAdminTest, AnExistingUserIsChangedNotDeletedAndAddedAgain) {
    {
        db::ServiceManager svc(sysdba());
        try {
            // The user may or may not be there from an earlier test, and deleting an absent one
            // throws. Either way it is gone afterwards.
            svc.delete_user("MERKO");
        } catch (const db::DbException&) {
        }
        db::ServerUser u;
        u.user_name = "MERKO";
        // The first name serves as a mark. Deleting the user and adding it again would lose it, so
        // finding it later proves that the user was changed in place.
        u.first_name = "Namestitev";
        svc.add_user(u, "staro-geslo");
    }
    QString error;
    // An empty password is refused with a reason in error. The login with the old password right
    // after shows that the user was not dropped on the way.
    EXPECT_FALSE(replace_server_user(sysdba(), "MERKO", "", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(test_security_service({host(), "MERKO", "staro-geslo"}));
    ASSERT_TRUE(replace_server_user(sysdba(), "MERKO", "Mrk-9fq2", &error)) << error.toStdString();
    const std::optional<db::ServerUser> merko = server_user("MERKO");
    ASSERT_TRUE(merko.has_value());
    EXPECT_EQ(merko->first_name, "Namestitev");
    EXPECT_TRUE(test_security_service({host(), "MERKO", "Mrk-9fq2"}));
    EXPECT_FALSE(test_security_service({host(), "MERKO", "staro-geslo"}));
    // A user that is not there is added.
    ASSERT_TRUE(replace_server_user(sysdba(), "DRUGI", "Drg-4kx7", &error)) << error.toStdString();
    EXPECT_TRUE(test_security_service({host(), "DRUGI", "Drg-4kx7"}));
}

// Service requests follow each other on one attachment without a pause: each start waits
// for the earlier service to end instead of being refused as busy.
TEST_F(ServerAdminTest, ServiceRequestsInARowOnOneAttachmentAreNotRefusedAsBusy) {
    // The one attachment is kept for all 25 rounds of four requests, 100 in a row. A new
    // attachment for each round would not test the waiting between services.
    db::ServiceManager svc(sysdba());
    db::ServerUser u;
    u.user_name = "ZAPORED";
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        u.first_name = QString::number(round);
        ASSERT_NO_THROW(svc.add_user(u, "Zpr-3mv8"));
        ASSERT_NO_THROW(svc.modify_user(u, "Zpr-7kq1"));
        bool listed = false;
        for (const db::ServerUser& x : svc.users()) listed = listed || x.user_name == "ZAPORED";
        EXPECT_TRUE(listed);
        // Removing the user ends the round in the state it began with, so the next add does not
        // fail on an existing name.
        ASSERT_NO_THROW(svc.delete_user("ZAPORED"));
    }
}

// A request the server refuses (deleting a user that is not there) ends its service too:
// the next request on the attachment waits for it rather than being refused as busy.
TEST_F(ServerAdminTest, ARequestAfterARefusedOneOnOneAttachmentIsNotRefusedAsBusy) {
    db::ServiceManager svc(sysdba());
    db::ServerUser u;
    u.user_name = "ZAVRNJEN";
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        // This name is used by no other test and each round deletes it at the end, so the refusal
        // is certain in all 25 rounds. The add right behind it is the request under test.
        EXPECT_THROW(svc.delete_user("ZAVRNJEN"), db::DbException);
        ASSERT_NO_THROW(svc.add_user(u, "Zvr-5pd2"));
        ASSERT_NO_THROW(svc.delete_user("ZAVRNJEN"));
    }
}

TEST_F(ServerAdminTest, WrongSysdbaPasswordOrNoUserPasswordFailsAndChangesNothing) {
    {
        // Both users may be left from earlier tests. They are removed with the right password
        // before the wrong one is set, so that finding them absent later means something.
        db::ServiceManager svc(sysdba());
        for (const char* user : {"MERKO", "PUBLIC"})
            try {
                svc.delete_user(user);
            } catch (const db::DbException&) {
            }
    }
    set_password("default_admin_password", "napacno");
    init_database_logins();
    // The word d adds the service's own error as the first message. The general explanation
    // follows it, which makes two messages.
    EXPECT_FALSE(add_merko_server_user(u'F', {"FbUser", "d"}));
    EXPECT_TRUE(batch_run_failed());
    ASSERT_EQ(ui_->messages().size(), 2u);
    EXPECT_TRUE(ui_->messages()[0].text.startsWith("Aktivacija-IBSecSrv: "));  // "d": the service's own error
    EXPECT_EQ(ui_->messages()[1].text.trimmed(),
              QStringLiteral("Dodajanje uporabnika Merko NI BILO USPEŠNO! Možne napake:\r\n-Napaka pri logiranju z "
                             "uporabnikom SYSDBA.\r\nVerjetno je geslo za SYSDBA napačno ali spremenjeno.\r\n"
                             "-Firebird server ni štartan."));
    // This lookup logs in with the server's real password, so it can tell that nothing was added
    // although the settings hold a wrong one.
    EXPECT_FALSE(server_user("MERKO").has_value());

    // The failure flag is still set from the part above. Without this reset, the next check of
    // batch_run_failed would pass whatever happened.
    reset_batch_run_outcome();
    // SYSDBA's password is right again, so the empty user password is the one remaining reason for
    // the add to fail.
    set_password("default_admin_password", password());
    set_password("public_user_password", "");
    init_database_logins();
    EXPECT_FALSE(add_public_server_user({"Public"}));
    EXPECT_TRUE(batch_run_failed());
    EXPECT_FALSE(server_user("PUBLIC").has_value());
    // No init_database_logins follows here, and the add still succeeds, so this password is read
    // at the time of the add.
    set_password("public_user_password", "Pub-77x");
    EXPECT_TRUE(add_public_server_user({"Public"}));
    EXPECT_TRUE(test_security_service({host(), "PUBLIC", "Pub-77x"}));
}

TEST(ServerUserDialog, DefaultsFromTheMapAndThePasswordFileOfEachKind) {
    struct Default {
        const char* map;
        const char* server;
        int protocol;
    };
    // The server is the part before the separator, and the separator picks the protocol: a colon
    // gives 1, an at sign 2 and a leading double backslash 3. An empty map gives Localhost and 0.
    // A port after a slash stays with the server, and a later colon, as in a drive letter, is part
    // of the path.
    const Default defaults[] = {
        {"", "Localhost", 0},
        {"strežnik:D:\\Merko", "strežnik", 1},
        {"10.0.0.5/3055:/srv/merko", "10.0.0.5/3055", 1},
        {"strežnik@D:\\Merko", "strežnik", 2},
        {"\\\\strežnik\\Merko", "strežnik", 3},
    };
    for (const Default& d : defaults) {
        const ServerUserParams p = server_user_defaults(QString::fromUtf8(d.map));
        EXPECT_EQ(p.server, QString::fromUtf8(d.server)) << d.map;
        EXPECT_EQ(p.protocol, d.protocol) << d.map;
    }
    struct Kind {
        int kind;
        bool public_user;
        const char* file;
    };
    // Kinds 1 to 3 have fixed paths, and for kind 1 the public user flag picks the folder. Kind 0,
    // and a kind past the list such as 4, give back the path that was typed.
    const Kind kinds[] = {
        {0, false, "/tipkano.fdb"},
        {1, false, "c:\\Program Files (x86)\\Firebird\\Firebird_2_5\\security2.fdb"},
        {1, true, "c:\\Program Files\\Firebird\\Firebird_2_5\\security2.fdb"},
        {2, false, "/usr/local/firebird/security2.fdb"},
        {3, true, "/opt/firebird/security2.fdb"},
        {4, false, "/tipkano.fdb"},
    };
    for (const Kind& k : kinds) EXPECT_EQ(kind_password_file(k.kind, k.public_user, "/tipkano.fdb"), k.file) << k.kind;
}

// The menu's dialog: the server of the MAP, SYSDBA's password typed because the default is
// wrong here; MERKO is added there and, the server being Firebird 3, may create databases.
TEST_F(ServerAdminTest, TheDialogsServerAndTypedSysdbaPasswordAddMerkoWithTheRightToCreateDatabases) {
    {
        db::ServiceManager svc(sysdba());
        try {
            svc.delete_user("MERKO");
        } catch (const db::DbException&) {
        }
    }
    ASSERT_TRUE(create_database(host() + ":" + data_ + "/firme.fdb", "SYSDBA", password()));
    set_password("default_admin_password", "napacno");
    init_database_logins();
    const QString created = host() + ":" + data_ + "/merko_nova.fdb";
    // The same call is repeated at the end of the test. It must fail here, so that its success
    // there can be put down to the right granted in between.
    EXPECT_FALSE(create_database(created, "MERKO", "Mrk-9fq2"));
    {
        // The script has to exist before the dialog opens, because the call below returns when the
        // dialog is closed. Leaving with Esc gives no parameters.
        test::EkranScript script;
        script.then([](test::EkranDriver& d) { d.esc(); });
        EXPECT_FALSE(ask_server_user_params(u'F', false).has_value());
    }
    test::EkranScript script;
    script.then([&](test::EkranDriver& d) {
        EXPECT_EQ(d.dialog().windowTitle(), "Instalacija uporabnika MERKO za FIREBIRD");
        // The server and protocol 1 are already filled in from the MAP line written by SetUp. The
        // password is the one field the script has to type.
        EXPECT_EQ(d.text("VNOS_1"), host());
        EXPECT_EQ(d.choice("VNOS_2"), 1);
        d.set_text("VNOS_5", password());
        d.f9();
    });
    const std::optional<ServerUserParams> p = ask_server_user_params(u'F', false);
    ASSERT_EQ(script.played(), 1);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->server, host());
    // The typed password goes into the shared login and replaces the wrong default there, so later
    // code that uses that login gets it too.
    EXPECT_EQ(database_login(TUporabnik::Sysdba).password, password());
    // Messages from the steps before are dropped, so the count of two below speaks of the add
    // alone.
    ui_->clear_messages();
    ASSERT_TRUE(add_merko_server_user(u'F', {"", "D"}, server_user_login(*p)));
    EXPECT_TRUE(test_security_service({host(), "MERKO", "Mrk-9fq2"}));
    const QStringList shown = ui_->take_message_texts();
    ASSERT_EQ(shown.size(), 2) << shown.join("|").toStdString();
    EXPECT_EQ(shown[1], "Dodajanje pravic uporabnika MERKO za FB-3.0 je končano.\r\n"
                        "(dodane pravice: grant rdb$admin, grant create database)");
    EXPECT_TRUE(create_database(created, "MERKO", "Mrk-9fq2"));

}

// Left empty in the dialog, SYSDBA's password is the default again.
TEST_F(ServerAdminTest, AnEmptySysdbaPasswordInTheDialogIsTheDefault) {
    set_password("default_admin_password", "napacno");
    init_database_logins();
    // Puts the right password in the login while the settings hold the wrong one, as an earlier
    // dialog would have left it. Accepting the dialog with the field empty must bring back napacno
    // from the settings, not keep this one.
    database_login(TUporabnik::Sysdba).password = password();
    test::EkranScript again;
    again.then([](test::EkranDriver& d) { d.f9(); });
    ASSERT_TRUE(ask_server_user_params(u'F', false).has_value());
    EXPECT_EQ(database_login(TUporabnik::Sysdba).password, "napacno");
}

TEST_F(ServerAdminTest, ShutdownAndOnlineChangeTheStateOfTheCompanyDatabases) {
    // Gives the user a known password, whatever an earlier test left on the server, and the login
    // below is set to match it.
    ASSERT_TRUE(replace_server_user(sysdba(), "MERKO", "Mrk-9fq2"));
    database_login(TUporabnik::Merko) = {"MERKO", "Mrk-9fq2"};
    const QString companies = host() + ":" + data_ + "/firme.fdb";
    // Company 5 lives in folder 5 beside the companies database. The -1 stands for no past year,
    // and the false leaves the documents path empty, so the reports below have two lines.
    const CompanyDatabasePaths paths = company_database_paths(companies, 5, -1, false);
    EXPECT_EQ(paths.data, host() + ":" + data_ + "/5/merko.fdb");
    EXPECT_EQ(paths.attachments, host() + ":" + data_ + "/5/merko_priloge.fdb");
    EXPECT_TRUE(paths.documents.isEmpty());
    ASSERT_TRUE(create_database(paths.data, "SYSDBA", password()));
    ASSERT_TRUE(create_database(paths.attachments, "SYSDBA", password()));

    QString error;
    // The report has one line for each path that is not empty, in a fixed order, and each line
    // ends with a carriage return and line feed.
    EXPECT_EQ(change_database_state(sysdba(), paths, DatabaseAction::Shutdown, {}, &error),
              "- Baza-Podatki: ShutDown\r\n- Baza-Priloge: ShutDown\r\n");
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // The header read by gstat is a check that does not go through the code under test, which
    // could report ShutDown without having done it.
    EXPECT_TRUE(gstat_header(data_ + "/5/merko.fdb").contains("full shutdown")) << gstat_header(data_ + "/5/merko.fdb").toStdString();

    EXPECT_EQ(change_database_state(sysdba(), paths, DatabaseAction::Online, {}, &error),
              "- Baza-Podatki: OnLine\r\n- Baza-Priloge: OnLine\r\n");
    EXPECT_FALSE(gstat_header(data_ + "/5/merko.fdb").contains("shutdown"));

    // A wrong SYSDBA password changes nothing and says why; a missing database is NotExist.
    const CompanyDatabasePaths missing = company_database_paths(companies, 6, -1, true);
    EXPECT_EQ(change_database_state({host(), "SYSDBA", "napacno"}, missing, DatabaseAction::Shutdown, {}, &error),
              "- Baza-Podatki: NotExist\r\n- Baza-Priloge: NotExist\r\n- Baza-Dokumenti: NotExist\r\n");
    EXPECT_FALSE(error.isEmpty());
    // Company 5 is still online after the refused attempt on company 6.
    EXPECT_EQ(database_online_state(paths.data), kDatabaseOnline);

    // A company without its attachments database: the data database goes, the missing one
    // is reported absent, not as a failure.
    const CompanyDatabasePaths half = company_database_paths(companies, 7, -1, false);
    ASSERT_TRUE(QDir().mkpath(data_ + "/7"));
    ASSERT_TRUE(create_database(half.data, "SYSDBA", password()));
    // The text of the refused login is still in error. It is cleared so that the check for an
    // empty error below speaks of this call.
    error.clear();
    EXPECT_EQ(change_database_state(sysdba(), half, DatabaseAction::Shutdown, {}, &error),
              "- Baza-Podatki: ShutDown\r\n- Baza-Priloge: NotExist\r\n");
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(change_database_state(sysdba(), half, DatabaseAction::Online, {}, &error),
              "- Baza-Podatki: OnLine\r\n- Baza-Priloge: NotExist\r\n");
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
}

TEST(CompanyDatabasePaths, PastYearAndWindowsServer) {
    reset_company_state();
    // The folder keeps the backslashes of the companies path, and the year goes in front of the
    // file names, as in 2023_merko.fdb. For a past year the documents path stays empty even though
    // it was asked for.
    const CompanyDatabasePaths past = company_database_paths("srv:c:\\Merko\\FIRME.FDB", 12, 2023, true);
    EXPECT_EQ(past.data, "srv:c:\\Merko\\12\\2023_merko.fdb");
    EXPECT_EQ(past.attachments, "srv:c:\\Merko\\12\\2023_merko_priloge.fdb");
    EXPECT_TRUE(past.documents.isEmpty());
    // With DBPath set and a ZAVIZ.FDB companies database, the naming changes: the company number
    // is padded to four digits, so 7 gives V0007_PODATKI.FDB. The check looks at the end of the
    // path alone.
    current_company().DBPath = "/srv/baze/";
    const CompanyDatabasePaths folder = company_database_paths("srv:/srv/baze/ZAVIZ.FDB", 7, -1, true);
    EXPECT_TRUE(folder.data.endsWith("V0007_PODATKI.FDB")) << folder.data.toStdString();
    // This test has no fixture to clean up after it, so it resets the state itself at both ends. A
    // DBPath left behind would change the paths of later tests.
    reset_company_state();
}

// The word FbUser on a loopback server through its dialog: with "d" and a wrong SYSDBA
// password the service's error comes in Slovenian with the server's text after it, and
// the word fails; with the right one MERKO is added and nothing shows a password.
TEST_F(ServerAdminTest, TheWordFbUserAsksTheServerAndSaysWhyItFailed) {
    auto fill = [&](const QString& sysdba) {
        // The password is captured by value because the returned function runs later, when the
        // dialog opens. By then the temporary string passed to fill is gone.
        return [sysdba](test::EkranDriver& d) {
            d.set_text("VNOS_1", host());
            d.set_choice("VNOS_2", 1);
            d.set_text("VNOS_5", sysdba);
            d.f9();
        };
    };
    {
        test::EkranScript script;
        script.then(fill("napacno"));
        EXPECT_EQ(run_server_user_words({"FbUser", "d"}).exit_code, kExitFailure);
        EXPECT_EQ(script.played(), 1);
    }
    // Taking the texts also empties the record, so the second run is judged by its own messages.
    QStringList shown = ui_->take_message_texts();
    ASSERT_EQ(shown.size(), 2) << shown.join("|").toStdString();
    EXPECT_TRUE(shown[0].startsWith("Aktivacija-IBSecSrv: Uporabniško ime ali geslo za podatkovni strežnik ni pravilno."))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("Sporočilo strežnika: ")) << shown[0].toStdString();
    EXPECT_TRUE(shown[1].startsWith("Dodajanje uporabnika Merko NI BILO USPEŠNO!")) << shown[1].toStdString();
    // Lets the second run start without the failure recorded by the first.
    reset_batch_run_outcome();
    {
        test::EkranScript script;
        script.then(fill(password()));
        // The word is given in lower case here and as FbUser above, and both are accepted.
        EXPECT_EQ(run_server_user_words({"fbuser"}).exit_code, kExitSuccess);
    }
    shown = ui_->take_message_texts();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown[0].trimmed(), QStringLiteral("Dodajanje uporabnika MERKO je končano!"));
    // Neither the new user's password nor SYSDBA's may appear in a message, and both are looked
    // for in every text shown.
    for (const QString& m : shown) {
        EXPECT_FALSE(m.contains("Mrk-9fq2"));
        EXPECT_FALSE(m.contains(password()));
    }
    EXPECT_TRUE(test_security_service({host(), "MERKO", "Mrk-9fq2"}));
}

// Without the MERKO user's password, each word says for which server it is missing and
// where the installation sets it, not the settings' key names; nothing is asked of the server.
TEST_F(ServerAdminTest, WithoutTheMerkoPasswordTheWordsSayWhatIsMissing) {
    // Both keys are emptied because the loop goes through both words, one for each kind of server.
    set_password("server_user_password", "");
    set_password("legacy_server_password", "");
    init_database_logins();
    for (auto [word, server] : {std::pair{"FbUser", "Firebird"}, std::pair{"IbUser", "InterBase"}}) {
        SCOPED_TRACE(word);
        reset_batch_run_outcome();
        test::EkranScript script;
        script.then([](test::EkranDriver& d) {
            d.set_text("VNOS_1", host());
            d.set_choice("VNOS_2", 1);
            // SYSDBA's password is right, so the missing user password is what makes the word
            // fail.
            d.set_text("VNOS_5", password());
            d.f9();
        });
        EXPECT_EQ(run_server_user_words({word}).exit_code, kExitFailure);
        const QString shown = ui_->take_message_texts().join("|");
        EXPECT_TRUE(shown.contains(QStringLiteral("Geslo uporabnika MERKO za strežnik ") + server +
                                   QStringLiteral(" ni nastavljeno. Nastavi ga namestitev programa v nastavitvah gesel")))
            << shown.toStdString();
        // Both key names end in _password, so this one check covers them for either word.
        EXPECT_FALSE(shown.contains("_password")) << shown.toStdString();
    }
}

}  // namespace
}  // namespace zeter
