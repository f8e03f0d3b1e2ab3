// Whether a transfer's target is in use, on a private loopback server: with MAP the
// server that holds the file is asked as SYSDBA, so a workstation of another server user
// counts; without MAP the file's lock tells, and the check writes nothing into the file.
#include "admin/data_folder.h"
#include "admin/program_globals.h"
#include "admin/server_users.h"
#include "backup/transfer/database_transfer.h"
#include "backup_fixture.h"
#include "core/db/connection.h"
#include "core/db/connection_rules.h"
#include "core/settings/settings.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "testsupport/firebird_server.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::sha256_of;

class TargetUseTest : public ::testing::Test {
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
        static int n = 0;
        data_ = QString::fromStdString(server_->data_folder().string()) + "/cilj" + QString::number(++n);
        ASSERT_TRUE(QDir().mkpath(data_ + "/t"));
        installation_folder() = data_ + "/";
        program_globals().arguments = {};
        ASSERT_TRUE(write_setting("Gesla", "default_admin_password", password(), RegistryRoot::Default, true));
        ASSERT_TRUE(write_setting("Gesla", "server_user_password", "Mrk-9fq2", RegistryRoot::Default, true));
        init_database_logins();
        ASSERT_TRUE(replace_server_user({host(), "SYSDBA", password()}, "MERKO", "Mrk-9fq2"));
        ASSERT_TRUE(replace_server_user({host(), "SYSDBA", password()}, "DRUGI", "Drg-4kx7"));
        current_company().ib_user = TUporabnik::Merko;
        target_ = data_ + "/t/merko.fdb";
        // Owned by SYSDBA, as a restore leaves it: MERKO would not see DRUGI's attachment.
        ASSERT_TRUE(create_database(host() + ":" + target_, "SYSDBA", password()));
    }
    void TearDown() override { reset_company_state(); }
    void set_map(bool on) {
        QFile ini(data_ + "/merko.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(on ? "[PARAMS]\r\nMAP=" + host().toUtf8() + ":\r\n" : "[PARAMS]\r\n");
        ini.close();
    }
    std::unique_ptr<db::Connection> attach_drugi() const {
        auto c = std::make_unique<db::Connection>("DRUGI_UPORABNIK");
        define_connection('I', TUporabnik::Merko, host() + ":" + target_, *c, "DRUGI", "Drg-4kx7");
        c->open();
        return c;
    }
    static QString password() { return QString::fromStdString(server_->sysdba_password()); }
    static QString host() { return "127.0.0.1/" + QString::number(server_->port()); }

    static test::LoopbackFirebirdServer* server_;
    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QString data_;
    QString target_;
};

test::LoopbackFirebirdServer* TargetUseTest::server_ = nullptr;

TEST_F(TargetUseTest, AnotherServerUsersAttachmentCountsAndNothingIsWritten) {
    for (const bool map : {true, false}) {
        SCOPED_TRACE(map ? "MAP names the server" : "no MAP");
        set_map(map);
        {
            auto other = attach_drugi();
            const QByteArray before = sha256_of(target_);
            const TargetUse use = database_target_use(target_);
            EXPECT_TRUE(use.in_use);
            if (map) {
                EXPECT_TRUE(use.reason.contains("- DRUGI")) << use.reason.toStdString();
            }
            // Through the server the file is the server's to write (its attachments move the
            // header's counters); without MAP nothing may touch it.
            if (!map) {
                EXPECT_EQ(sha256_of(target_), before);
            }
            // Prenos onto it is refused before anything is made, the target as it was.
            EXPECT_FALSE(transfer_database(data_ + "/", "ni.fdb", target_, 0));
            if (!map) {
                EXPECT_EQ(sha256_of(target_), before);
            }
            EXPECT_EQ(test::folder_entries(data_ + "/t"), QStringList{"merko.fdb"});
        }
        // Free again: free, and still byte for byte (no attach without MAP).
        const QByteArray before = sha256_of(target_);
        const TargetUse use = database_target_use(target_);
        EXPECT_FALSE(use.in_use) << use.reason.toStdString();
        if (!map) {
            EXPECT_EQ(sha256_of(target_), before);
        }
    }
}

}  // namespace
}  // namespace zeter
