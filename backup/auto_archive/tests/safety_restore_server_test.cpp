// The restore from a safety archive for a company whose databases are in a server's data
// folder (DBPATH names the server and the folder): both are restored through the server
// under staged names in that folder, which this program reaches as files, and take their
// names together; nothing of the staging is left, and the server opens both.
#include "backup/auto_archive/archive_restore.h"
#include "core/system/sealed_journal.h"
#include "backup/restore_unit.h"
#include "backup/tests/backup_fixture.h"
#include "core/db/connection.h"
#include "core/db/connection_rules.h"
#include "core/db/query.h"
#include "core/files/zip_files.h"
#include "core/settings/settings.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "admin/program_globals.h"
#include "admin/server_users.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/file_mode.h"
#include "testsupport/firebird_server.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace zeter {
namespace {

class SafetyRestoreOnServer : public ::testing::Test {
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
        const QString root = QString::fromStdString(server_->data_folder().string());
        data_ = root + "/namestitev/";
        databases_ = root + "/baze/";
        ASSERT_TRUE(QDir().mkpath(data_ + "1"));
        ASSERT_TRUE(QDir().mkpath(databases_));
        installation_folder() = data_;
        current_company().exe_dir = data_;
        current_company().DBPath = current_company().ServerPath = host() + ":" + databases_;
        current_company().linux = true;
        // The program's own server user restores, as on a site.
        ASSERT_TRUE(write_setting("Gesla", "default_admin_password", password(), RegistryRoot::Default, true));
        ASSERT_TRUE(write_setting("Gesla", "server_user_password", "Mrk-9fq2", RegistryRoot::Default, true));
        init_database_logins();
        ASSERT_TRUE(replace_server_user({host(), "SYSDBA", password()}, "MERKO", "Mrk-9fq2"));
        // Today's databases on the server; the archive of an earlier day in the company folder.
        test::make_database(on_server("V0001_PODATKI.FDB"), 250, password());
        test::make_database(on_server("V0001_PRILOGE.FDB"), 70, password());
        {
            db::Connection c("PRAVICE");
            define_connection('I', TUporabnik::Sysdba, on_server("V0001_PODATKI.FDB"), c, "SYSDBA", password());
            c.open();
            db::Query q;
            q.set_connection(&c);
            q.set_sql("GRANT CREATE DATABASE TO USER MERKO");
            q.exec_sql();
            c.close();
        }
        ASSERT_TRUE(QDir().mkpath(dir_.path() + "/p") && QDir().mkpath(dir_.path() + "/a"));
        const QString data_backup = test::make_backup_of_rows(dir_.path() + "/p", 200);
        const QString attachments_backup = test::make_backup_of_rows(dir_.path() + "/a", 30);
        ASSERT_FALSE(data_backup.isEmpty());
        ASSERT_FALSE(attachments_backup.isEmpty());
        ASSERT_TRUE(write_zip_archive({{data_backup, "kopija.mrk"}, {attachments_backup, "kopija_priloge.mrk"}},
                                      data_ + "1/mq_01_d1.zip"));
    }
    void TearDown() override {
        QDir(data_).removeRecursively();
        QDir(databases_).removeRecursively();
        reset_company_state();
        program_globals() = {};
    }

    static QString password() { return QString::fromStdString(server_->sysdba_password()); }
    static QString host() { return "127.0.0.1/" + QString::number(server_->port()); }
    QString on_server(const QString& name) const { return host() + ":" + databases_ + name; }

    SafetyRestore restore() {
        test::EkranScript script;
        script.then([](test::EkranDriver& d) {
            for (QCheckBox* box : d.dialog().findChildren<QCheckBox*>())
                if (box->text().startsWith("Dnevni arhiv") || box->text() == "Restavrira se tudi baza Merko-Priloge")
                    d.set_check(box->objectName(), true);
            d.f9();
        });
        return restore_from_safety_archive(1);
    }

    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QTemporaryDir dir_;
    QString data_, databases_;
    static test::LoopbackFirebirdServer* server_;
};

test::LoopbackFirebirdServer* SafetyRestoreOnServer::server_ = nullptr;

TEST_F(SafetyRestoreOnServer, BothComeBackTogetherThroughTheServersFolder) {
    const ino_t data_before = test::file_inode(databases_ + "V0001_PODATKI.FDB");
    EXPECT_EQ(restore(), SafetyRestore::Restored) << ui_->take_message_texts().join("\n").toStdString();
    EXPECT_EQ(test::row_count(on_server("V0001_PODATKI.FDB"), password()), 200);
    EXPECT_EQ(test::row_count(on_server("V0001_PRILOGE.FDB"), password()), 30);
    // Put in place by a rename: a new file under the old name.
    EXPECT_NE(test::file_inode(databases_ + "V0001_PODATKI.FDB"), data_before);
    EXPECT_EQ(test::folder_entries(databases_), (QStringList{"V0001_PODATKI.FDB", "V0001_PRILOGE.FDB"}));
    const QStringList company = test::folder_entries(data_ + "1");
    EXPECT_TRUE(company.filter(".unzip-").isEmpty()) << company.join(' ').toStdString();
    EXPECT_TRUE(company.filter(".restavriranje").isEmpty()) << company.join(' ').toStdString();
}

// A restore killed after its journal, in the server's folder: the next restore finishes it
// first and says so, then restores anew.
TEST_F(SafetyRestoreOnServer, AJournalLeftInTheServersFolderIsFinishedAndTold) {
    test::make_database(on_server(staged_restore_name("V0001_PRILOGE.FDB")), 11, password());
    QFile journal(databases_ + ".restavriranje.dnevnik");
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.write(sealed_journal("V0001_PODATKI.FDB\nV0001_PRILOGE.FDB\n"));
    journal.close();
    EXPECT_EQ(restore(), SafetyRestore::Restored);
    const QStringList said = ui_->take_message_texts();
    ASSERT_FALSE(said.isEmpty());
    EXPECT_EQ(test::unwrapped(said.first()),
              QString::fromUtf8("Prekinjeno restavriranje podjetja 1 je dokončano: baze V0001_PODATKI.FDB, "
                                "V0001_PRILOGE.FDB so zdaj iz varnostnega arhiva."));
    EXPECT_EQ(test::row_count(on_server("V0001_PODATKI.FDB"), password()), 200);
    EXPECT_EQ(test::row_count(on_server("V0001_PRILOGE.FDB"), password()), 30);
    EXPECT_EQ(test::folder_entries(databases_), (QStringList{"V0001_PODATKI.FDB", "V0001_PRILOGE.FDB"}));
}

}  // namespace
}  // namespace zeter
