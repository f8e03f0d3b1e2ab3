// The cycle on a private loopback Firebird server that holds the data folder: another
// workstation's attachment keeps the database untouched, and once it is gone the reindex
// runs through the server.
#include "admin/map_setting.h"
#include "admin/program_globals.h"
#include "admin/server_users.h"
#include "backup/batch/database_cycle.h"
#include "backup/tests/backup_fixture.h"
#include "core/db/connection.h"
#include "core/db/connection_rules.h"
#include "core/db/query.h"
#include "core/settings/settings.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "testsupport/file_mode.h"
#include "testsupport/file_text.h"
#include "testsupport/firebird_server.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zeter {
namespace {

using test::file_inode;

using test::read_text;

// Runs the reindex cycle against a real Firebird server on the loopback address. One server serves
// the whole suite, while each test gets its own data folder inside the server's, with company 5's
// database filled and a log opened. The same database is reached in two ways: SQL goes through the
// server by its network path, and the checks on files and log read the disk directly. Setup order
// matters, because the logins and folder mapping must be in place before the database is created
// through the server.
class CycleServerTest : public ::testing::Test {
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
        data_ = QString::fromStdString(server_->data_folder().string()) + "/reindeks/";
        ASSERT_TRUE(QDir().mkpath(data_ + "5"));
        installation_folder() = data_;
        current_company().exe_dir = data_;
        current_company().linux = true;
        ASSERT_TRUE(write_setting("Gesla", "default_admin_password", password(), RegistryRoot::Default, true));
        // Must be the same password that MERKO is given on the server below and that the second
        // workstation's connection uses.
        ASSERT_TRUE(write_setting("Gesla", "server_user_password", "Mrk-9fq2", RegistryRoot::Default, true));
        init_database_logins();
        ASSERT_TRUE(replace_server_user({host(), "SYSDBA", password()}, "MERKO", "Mrk-9fq2"));
        QString map = host() + ":";
        ASSERT_TRUE(apply_map_setting(map, {}, {}, true).ok);
        ASSERT_TRUE(create_database(server_path("5/merko.fdb"), "SYSDBA", password()));
        {
            // The scope and the close end this attachment before the test body starts; left open,
            // it would count as a user and stop the cycle.
            db::Connection c("POLNI");
            define_connection('I', TUporabnik::Sysdba, server_path("5/merko.fdb"), c, "SYSDBA", password());
            c.open();
            for (const char* sql : {"CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)",
                                    "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 300) DO BEGIN "
                                    "INSERT INTO T VALUES (:I); I = I + 1; END END"}) {
                db::Query q;
                q.set_connection(&c);
                q.set_sql(sql);
                q.exec_sql();
            }
            c.close();
        }
        ASSERT_TRUE(log_.open(data_ + "NapakeRdx.txt", true));
    }
    void TearDown() override {
        // Closed first because the log file lies in the folder removed next.
        log_.close();
        QDir(data_).removeRecursively();
        reset_company_state();
    }

    static QString password() { return QString::fromStdString(server_->sysdba_password()); }
    static QString host() { return "127.0.0.1/" + QString::number(server_->port()); }
    QString server_path(const QString& relative) const { return host() + ":" + data_ + relative; }

    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QString data_;
    BatchLog log_;
    // Static because the suite hooks are static and GoogleTest builds a new fixture object for
    // each test.
    static test::LoopbackFirebirdServer* server_;
};

test::LoopbackFirebirdServer* CycleServerTest::server_ = nullptr;

TEST_F(CycleServerTest, ASecondAttachmentKeepsTheDatabaseUntouched) {
    BatchChoices choices;
    choices.errors_on_screen = false;
    {
        db::Connection other("DRUGA_POSTAJA");
        define_connection('I', TUporabnik::Merko, server_path("5/merko.fdb"), other, "MERKO", "Mrk-9fq2");
        other.open();
        // A rebuild puts a new file under the name, so an unchanged inode shows that the original
        // was never replaced.
        const ino_t before = file_inode(data_ + "5/merko.fdb");
        BatchCycleRun run(choices, data_, log_);
        // Kind V is the data database, 5 the company, and year 0 the current year.
        EXPECT_FALSE(run.cycle({u'V', 5, 0}));
        EXPECT_TRUE(run.errors());
        const QString log = read_text(data_ + "NapakeRdx.txt");
        // One attachment is reported as "01", so the cycle's own check is not counted among the
        // users.
        EXPECT_TRUE(log.startsWith(QString::fromUtf8("\nReindeks podat. baze podjetja 5 NI uspelo!\n"
                                                     "Baza je v uporabi pri 01 uporabnikih:\nUporabnik-Postaja: ")))
            << log.toStdString();
        EXPECT_TRUE(log.contains("; Postaja-IP: 127.0.0.1/")) << log.toStdString();
        EXPECT_EQ(file_inode(data_ + "5/merko.fdb"), before);
        // The log is one folder up, so the database alone here means no backup or temporary was
        // left.
        EXPECT_EQ(test::folder_entries(data_ + "5"), QStringList({"merko.fdb"}));
        other.close();
    }

    // Alone again: the reindex goes through the server (the database is SYSDBA's, so the
    // backup logs in as SYSDBA, as the dialog's password makes it).
    ASSERT_TRUE(log_.open(data_ + "NapakeRdx.txt", true));
    // Set before the run is constructed from these choices.
    choices.sysdba_password = password();
    BatchCycleRun run(choices, data_, log_);
    EXPECT_TRUE(run.cycle({u'V', 5, 0})) << read_text(data_ + "NapakeRdx.txt").toStdString();
    // Whole-text equality also shows that reopening the log dropped the first cycle's failure
    // message.
    EXPECT_EQ(read_text(data_ + "NapakeRdx.txt"), QString::fromUtf8("Reindeks podat. baze podjetja 5 Uspešno!\n"));
    EXPECT_EQ(test::row_count(server_path("5/merko.fdb"), password()), 300);
}

}  // namespace
}  // namespace zeter
