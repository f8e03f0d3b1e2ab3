// The logins of the program's own server user: the password derived per login source,
// and the login check and choice against a private loopback server.
#include "core/startup/company_databases.h"
#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/services.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/startup/server_logins.h"
#include "testsupport/firebird_server.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Works out which password the program's own server user gets, and tries it on a running server.
// The passwords and the key lie in the "Gesla" settings, which this helper writes; a TempSettings
// must be alive at that time so that the values go to temporary settings. The login chosen from
// them ends up in the global database_login record, where the tests read it back. A failed write
// marks the test as failed but leaves only this helper, so the calling test carries on.
void set_password_setting(const char* name, const QString& value) {
    ASSERT_TRUE(write_setting("Gesla", QString::fromLatin1(name), value, RegistryRoot::Default, true));
}

TEST(ServerLogins, PasswordIsDerivedPerSourceUnderTheInstallationKey) {
    test::TempSettings settings;
    set_password_setting("server_user_password", "lastno");
    EXPECT_EQ(derive_server_password("  "), "lastno");  // no source: this installation's own
    // An empty result means that no password can be derived. The installation's own password is
    // not put in its place, and the next test shows that opening a company database then fails
    // with an explanation.
    EXPECT_TRUE(derive_server_password("PODRUZNICA").isEmpty());  // no key, no rule

    set_password_setting("server_password_key", "kljuc namestitev");
    const QString a = derive_server_password("PODRUZNICA");
    const QString b = derive_server_password("CENTRALA");
    // The derived password has a fixed form, seven lower-case letters, whatever the length of the
    // source name.
    EXPECT_TRUE(QRegularExpression("^[a-z]{7}$").match(a).hasMatch()) << a.toStdString();
    EXPECT_TRUE(QRegularExpression("^[a-z]{7}$").match(b).hasMatch()) << b.toStdString();
    EXPECT_NE(a, b);
    EXPECT_NE(a, "lastno");
    EXPECT_EQ(derive_server_password(" podruznica "), a);  // the source's case and blanks do not count

    set_password_setting("server_password_key", "drug kljuc");
    // The same source under another key gives another password, so changing the key changes the
    // logins derived from it.
    EXPECT_NE(derive_server_password("PODRUZNICA"), a);
}

TEST(ServerLogins, CompanyDatabaseOfAnotherInstallationGetsItsDerivedLogin) {
    test::TempSettings settings;
    test::TempDatabase scratch;
    test::RecordingUiGuard ui;
    // The company state and the logins are global, so both are set afresh before the test gives
    // them its own values.
    reset_company_state();
    init_database_logins();
    set_password_setting("server_user_password", "lastno");
    current_company().driver = 'I';
    current_company().IBInfo.ver_fb_3x = true;
    current_company().exe_dir = scratch.folder() + "/";
    current_company().linux = true;

    db::Connection c("OTHER_INSTALLATION");
    CompanyDatabaseRequest r;
    r.company = 3;
    r.server_login_source = "PODRUZNICA";
    // Without the key the call must throw and not fall back on this installation's password.
    // FAIL() ends the test if it returns normally. The message has to name both the missing
    // setting and the source, so the reader knows what to set and for whom.
    try {
        open_company_database(c, r);
        FAIL() << "defined with this installation's password";
    } catch (const db::DbException& e) {
        EXPECT_TRUE(e.message().contains("server_password_key")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("PODRUZNICA"));
    }

    set_password_setting("server_password_key", "kljuc namestitev");
    open_company_database(c, r);
    EXPECT_EQ(database_login(TUporabnik::Merko).password, derive_server_password("PODRUZNICA"));
    // The request decides the login at each opening: with the source cleared, the derived password
    // left in the global record by the call before is replaced by the installation's own.
    r.server_login_source.clear();
    open_company_database(c, r);
    EXPECT_EQ(database_login(TUporabnik::Merko).password, "lastno");
    reset_company_state();
}

// One loopback server for the login checks, with the user MERKO on it.
class ServerLoginCheck : public ::testing::Test {
protected:
    // Starting a server is slow, so it is done once for all tests of this fixture. The order is
    // fixed: host() needs the port of a server already started, and the MERKO user can only be
    // added through a service login as SYSDBA.
    static void SetUpTestSuite() {
        server_ = new test::LoopbackFirebirdServer();
        server_->start();
        db::ServiceManager svc({host(), "SYSDBA", QString::fromStdString(server_->sysdba_password())});
        db::ServerUser merko;
        merko.user_name = "MERKO";
        svc.add_user(merko, "strez1");
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        reset_company_state();
        init_database_logins();
        set_password_setting("server_user_password", "strez1");
        set_password_setting("legacy_server_password", "starogs");
        current_company().driver = 'I';
        current_company().map = host() + ":";
    }
    void TearDown() override { reset_company_state(); }

    static QString host() { return QString::fromStdString("127.0.0.1/" + std::to_string(server_->port())); }

    static test::LoopbackFirebirdServer* server_;
    // As a member this is constructed before SetUp runs, so the passwords written there already go
    // to the temporary settings.
    test::TempSettings settings_;
};

test::LoopbackFirebirdServer* ServerLoginCheck::server_ = nullptr;

TEST_F(ServerLoginCheck, ChecksThePasswordOnTheMapsServer) {
    EXPECT_TRUE(check_server_login("strez1", false));
    EXPECT_FALSE(check_server_login("napacno", false));
    // An empty password is refused like a wrong one.
    EXPECT_FALSE(check_server_login("", false));
    current_company().driver = 'O';  // only Firebird servers are asked
    EXPECT_FALSE(check_server_login("strez1", false));
}

// A server named "INTRBASE" is tried with the server user's password. If it accepts, that login is
// kept and the driver name becomes "FIREBIRD"; if it refuses, the legacy password is taken and the
// name stays. An "ORACLE" driver gets the legacy password even though the other one would be
// accepted by the server in the map.
TEST_F(ServerLoginCheck, InitChoosesTheLoginByTheServerKind) {
    struct Case {
        const char* driver_name;
        const char* server_password;
        const char* expected_password;
        const char* expected_driver_name;
    } cases[] = {
        {"FIREBIRD", "strez1", "strez1", "FIREBIRD"},
        {"INTRBASE", "strez1", "strez1", "FIREBIRD"},    // the server takes the Firebird login
        {"INTRBASE", "drugo", "starogs", "INTRBASE"},    // it does not: the legacy login
        {"ORACLE", "strez1", "starogs", "ORACLE"},
    };
    for (const Case& c : cases) {
        set_password_setting("server_user_password", c.server_password);
        current_company().driver = QLatin1String(c.driver_name) == QLatin1String("ORACLE") ? 'O' : 'I';
        // The name must be set again for each case, because init_server_login may have changed it
        // in the one before.
        current_company().driver_name = c.driver_name;
        init_server_login();
        EXPECT_EQ(database_login(TUporabnik::Merko).user, "MERKO");
        EXPECT_EQ(database_login(TUporabnik::Merko).password, c.expected_password) << c.driver_name;
        EXPECT_EQ(current_company().driver_name, c.expected_driver_name) << c.driver_name;
    }
}

}  // namespace
}  // namespace zeter
