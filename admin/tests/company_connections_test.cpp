// The named connections of the administration tool on embedded databases: each opens its
// database or answers not connected, and the existence checks tell a missing database.
#include "admin/company_connections.h"
#include "admin/program_globals.h"
#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/connection_rules.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

TEST(CompanyConnections, EachOpensItsDatabaseOrStaysUnconnected) {
    reset_company_state();
    test::TempSettings settings;
    test::RecordingUiGuard ui;
    QTemporaryDir dir;
    installation_folder() = dir.path() + "/";
    current_company().exe_dir = installation_folder();
    current_company().driver = u'I';
    init_database_logins();
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/4"));
    ASSERT_TRUE(create_database(dir.path() + "/firme.fdb", "SYSDBA", "masterkey"));
    ASSERT_TRUE(create_database(dir.path() + "/4/merko.fdb", "SYSDBA", "masterkey"));

    std::unique_ptr<db::Connection> c;
    EXPECT_TRUE(connect_companies_database(c));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name(), "BAZA_FIRME");
    EXPECT_TRUE(c->connected());
    disconnect_database(c);
    EXPECT_FALSE(c);
    // No shared database: false, the connection there and not connected, and the
    // program has no shared connection.
    EXPECT_FALSE(connect_shared_database(c));
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->connected());
    EXPECT_EQ(shared_connection(), nullptr);
    disconnect_database(c);
    // An opened one is the program's shared connection until it is let go.
    ASSERT_TRUE(create_database(dir.path() + "/skupna.fdb", "SYSDBA", "masterkey"));
    EXPECT_TRUE(connect_shared_database(c));
    EXPECT_EQ(c->name(), "BAZA_SKUPNA");
    EXPECT_EQ(shared_connection(), c.get());
    std::unique_ptr<db::Connection> other;
    EXPECT_TRUE(connect_companies_database(other));
    disconnect_database(other);  // another connection's end leaves it
    EXPECT_EQ(shared_connection(), c.get());
    disconnect_database(c);
    EXPECT_EQ(shared_connection(), nullptr);
    ASSERT_TRUE(QFile::remove(dir.path() + "/skupna.fdb"));

    connect_company_database(4, c, false, u'x');
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name(), "BAZA_PODJETJE_IX");
    EXPECT_TRUE(c->connected());
    disconnect_company_database(c);
    connect_company_database(4, c, false, u'p');  // no attachments database yet
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->connected());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/4/merko_priloge.fdb"));
    disconnect_company_database(c);
    ASSERT_TRUE(create_database(dir.path() + "/4/merko_priloge.fdb", "SYSDBA", "masterkey"));
    connect_company_database(4, c, false, u'p');
    EXPECT_TRUE(c->connected());
    disconnect_company_database(c);
    EXPECT_TRUE(connect_database_file(c, 4, "merko_priloge.fdb"));
    EXPECT_EQ(c->name(), "BAZA_DIR_4");
    disconnect_database(c);

    EXPECT_TRUE(company_database_exists(4, dir.path()));
    EXPECT_FALSE(company_database_exists(5, dir.path()));
    ui->clear_messages();
    EXPECT_TRUE(shared_database_exists("firme.fdb", true));
    EXPECT_TRUE(ui->messages().empty());
    EXPECT_FALSE(shared_database_exists("skupna.fdb", false));
    EXPECT_TRUE(ui->messages().empty());
    EXPECT_FALSE(shared_database_exists("skupna.fdb", true));
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->last_message().text.trimmed(), "Baza SKUPNA.FDB ne obstaja!");
    reset_company_state();
}

}  // namespace
}  // namespace zeter
