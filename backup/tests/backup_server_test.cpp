// Backup and restore through a private loopback Firebird server by both engines, with
// the server's login: wrong passwords fail and keep what was there. Once more against a
// server that runs as its own user, as Debian's does, with the program as an ordinary user.
#include "admin/attachments/attachment_list.h"
#include "admin/database_state.h"
#include "admin/map_setting.h"
#include "admin/program_globals.h"
#include "admin/server_users.h"
#include "backup/backup_engine.h"
#include "backup/backup_header.h"
#include "backup/database_archiver.h"
#include "backup_fixture.h"
#include "core/db/connection.h"
#include "core/memdata/mem_dataset.h"
#include "core/settings/settings.h"
#include "core/startup/core_startup.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "testsupport/firebird_server.h"
#include "testsupport/program_start/company_folder_start.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace zeter {
namespace {

using test::folder_entries;
using test::row_count;
using test::sha256_of;

class BackupServerTest : public ::testing::TestWithParam<BackupEngine> {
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
        folder_ = QString::fromStdString(server_->data_folder().string()) + "/" +
                  QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()).replace('/', '_');
        QDir().mkpath(folder_);
        source_ = address(folder_ + "/izvor.fdb");
        test::make_database(source_.connection_string(), 2500, password());
    }
    static QString password() { return QString::fromStdString(server_->sysdba_password()); }
    static DatabaseAddress address(const QString& path, bool visible = true) {
        return {"127.0.0.1/" + QString::number(server_->port()), path, visible ? path : QString()};
    }
    BackupJob backup_job(const QString& fbk) const {
        BackupJob job;
        job.engine = GetParam();
        job.database = source_;
        job.backup_file = fbk;
        job.password = password();
        job.gbak = "/usr/bin/gbak";
        job.timeout_ms = 120000;
        return job;
    }
    RestoreJob restore_job(const QString& fbk, const DatabaseAddress& target) const {
        RestoreJob job;
        job.engine = GetParam();
        job.backup_file = fbk;
        job.database = target;
        job.password = password();
        job.gbak = "/usr/bin/gbak";
        job.timeout_ms = 120000;
        return job;
    }

    static test::LoopbackFirebirdServer* server_;
    QString folder_;
    DatabaseAddress source_;
};

test::LoopbackFirebirdServer* BackupServerTest::server_ = nullptr;

TEST_P(BackupServerTest, RoundTripKeepsEveryRow) {
    const QString fbk = folder_ + "/kopija.mrk";
    const BackupOutcome b = run_backup(backup_job(fbk));
    ASSERT_TRUE(b.ok) << b.error_text.toStdString();

    const DatabaseAddress fresh = address(folder_ + "/nova.fdb");
    BackupOutcome r = run_restore(restore_job(fbk, fresh));
    ASSERT_TRUE(r.ok) << r.error_text.toStdString();
    EXPECT_EQ(row_count(fresh.connection_string(), password()), 2500);

    // Over an existing database, once by renaming beside it and once through the server
    // alone (a server whose files this program cannot see).
    for (bool visible : {true, false}) {
        SCOPED_TRACE(visible ? "visible" : "through the server");
        const DatabaseAddress existing = address(folder_ + "/obstojeca.fdb", visible);
        if (row_count(existing.connection_string(), password()) < 0)
            test::make_database(existing.connection_string(), 3, password());
        r = run_restore(restore_job(fbk, existing));
        ASSERT_TRUE(r.ok) << r.error_text.toStdString();
        EXPECT_EQ(row_count(existing.connection_string(), password()), 2500);
    }
    EXPECT_EQ(folder_entries(folder_), QStringList({"izvor.fdb", "kopija.mrk", "nova.fdb", "obstojeca.fdb"}));
}

TEST_P(BackupServerTest, AWrongPasswordFailsAndKeepsBackupAndDatabase) {
    const QString fbk = folder_ + "/kopija.mrk";
    ASSERT_TRUE(run_backup(backup_job(fbk)).ok);
    const QByteArray backup_sha = sha256_of(fbk);
    const DatabaseAddress target = address(folder_ + "/cilj.fdb");
    test::make_database(target.connection_string(), 4, password());
    const QByteArray target_sha = sha256_of(target.path);
    const QStringList entries = folder_entries(folder_);

    BackupJob b = backup_job(fbk);
    b.password = "napacno";
    const BackupOutcome bo = run_backup(b);
    EXPECT_FALSE(bo.ok);
    EXPECT_TRUE(bo.error_text.contains("password", Qt::CaseInsensitive)) << bo.error_text.toStdString();
    EXPECT_FALSE(bo.error_text.contains("napacno"));

    RestoreJob r = restore_job(fbk, target);
    r.password = "napacno";
    const BackupOutcome ro = run_restore(r);
    EXPECT_FALSE(ro.ok);
    EXPECT_TRUE(ro.error_text.contains("password", Qt::CaseInsensitive)) << ro.error_text.toStdString();

    EXPECT_EQ(sha256_of(fbk), backup_sha);
    EXPECT_EQ(sha256_of(target.path), target_sha);
    EXPECT_EQ(folder_entries(folder_), entries);
}

TEST_P(BackupServerTest, ATruncatedBackupFailsAndLeavesNoPartialDatabase) {
    const QString fbk = folder_ + "/kopija.mrk";
    ASSERT_TRUE(run_backup(backup_job(fbk)).ok);
    QFile f(fbk);
    ASSERT_TRUE(f.resize(f.size() / 2));
    const DatabaseAddress target = address(folder_ + "/cilj.fdb");
    test::make_database(target.connection_string(), 4, password());
    const QByteArray target_sha = sha256_of(target.path);
    const QStringList entries = folder_entries(folder_);
    for (bool visible : {true, false}) {
        SCOPED_TRACE(visible ? "visible" : "through the server");
        const BackupOutcome out = run_restore(restore_job(fbk, address(target.path, visible)));
        EXPECT_FALSE(out.ok);
        EXPECT_FALSE(out.error_text.isEmpty());
        EXPECT_EQ(sha256_of(target.path), target_sha);
        EXPECT_EQ(folder_entries(folder_), entries);
    }
}

// The job of the ordinary user's side: server address, SYSDBA's password, data folder.
const char* const kOrdinaryUserJob = "ZETER_BACKUP_ORDINARY_USER";

struct StatOf {
    explicit StatOf(const QString& path) { ok = ::stat(QFile::encodeName(path).constData(), &st) == 0; }
    bool ok = false;
    struct stat st {};
};

// Debian's server runs as "firebird", the program as an administrator in its group: the
// backup is the server's file, which the program verifies and publishes without owning it;
// the restore, the check of who is attached and the shutdown go through the same server.
TEST(BackupServerAsAnotherUser, TheProgramAsAnOrdinaryUserBacksUpRestoresAndShutsDown) {
    test::LoopbackFirebirdServerOptions options;
    options.run_as_user = "firebird";
    std::unique_ptr<test::LoopbackFirebirdServer> server;
    try {
        server = std::make_unique<test::LoopbackFirebirdServer>(options);
    } catch (const test::OtherUserUnavailable& e) {
        GTEST_SKIP() << e.what();
    }
    ASSERT_NO_THROW(server->start()) << server->log_text();
    const QString password = QString::fromStdString(server->sysdba_password());
    const QString host = "127.0.0.1/" + QString::number(server->port());
    const struct group* fb = ::getgrnam("firebird");
    ASSERT_NE(fb, nullptr);

    // The data folder: the administrator's, shared with the server's group.
    const QString data = QString::fromStdString(server->data_folder().string()) + "/podatki/";
    for (const QString& folder : {data, data + "5"}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, fb->gr_gid), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 02770), 0);
    }
    test::make_database(host + ":" + data + "5/merko.fdb", 2500, password);
    const StatOf database(data + "5/merko.fdb");
    ASSERT_TRUE(database.ok);
    EXPECT_EQ(database.st.st_uid, server->server_uid());

    const test::OrdinaryUserRun run = test::run_test_as_ordinary_user(
        "BackupServerAsAnotherUser.OrdinaryUserSide", server->data_folder() / "home", fb->gr_gid,
        {{kOrdinaryUserJob, (host + "\n" + password + "\n" + data).toStdString()}});
    EXPECT_TRUE(run.passed) << run.output;

    // What the program published is the server's own backup, and it restores.
    const StatOf published(data + "5/kopija.mrk");
    ASSERT_TRUE(published.ok);
    EXPECT_EQ(published.st.st_uid, server->server_uid());
    EXPECT_TRUE(backup_format_number(data + "5/kopija.mrk").has_value());
    EXPECT_EQ(test::row_count(host + ":" + data + "5/merko.fdb", password), 2500);
    for (const QString& name : test::folder_entries(data + "5"))
        EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
}

// The ordinary user's side of the test above; skipped when run on its own.
TEST(BackupServerAsAnotherUser, OrdinaryUserSide) {
    const char* job = std::getenv(kOrdinaryUserJob);
    if (!job) GTEST_SKIP() << "runs only as the child of TheProgramAsAnOrdinaryUserBacksUpRestoresAndShutsDown";
    const QStringList parts = QString::fromUtf8(job).split('\n');
    ASSERT_EQ(parts.size(), 3);
    const QString host = parts[0], password = parts[1], data = parts[2];
    ASSERT_NE(::geteuid(), 0u);
    test::TempSettings settings;
    test::RecordingUiGuard ui;
    test::start_in_company_folder(data);
    current_company().linux = true;
    QString map = host + ":";
    ASSERT_TRUE(apply_map_setting(map, {}, {}, true).ok);
    // The logins as the program keeps them; the company's own one a shut-down database refuses.
    ASSERT_TRUE(write_setting("Gesla", "default_admin_password", password, RegistryRoot::Default, true));
    ASSERT_TRUE(write_setting("Gesla", "server_user_password", "Mrk-9fq2", RegistryRoot::Default, true));
    init_database_logins();
    ASSERT_TRUE(replace_server_user({host, "SYSDBA", password}, "MERKO", "Mrk-9fq2"));
    current_company().ib_user = TUporabnik::Sysdba;
    // The reports asked for, to see that they are no wider than the database.
    record_command_switches({"ARHREPORT", "RESREPORT"});
    {
        QFile ini(data + "merko.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(("[PARAMS]\r\nMAP=" + map + "\r\n").toUtf8());
    }
    const QString company = data + "5/";
    const QString server_database = host + ":" + company + "merko.fdb";

    // The services backup: the server writes it as its own user, the program reads it,
    // checks it and puts it in place; its report is the program's, no wider than the database.
    DatabaseArchiver archiver(data, data + "merko.ini");
    ASSERT_TRUE(archiver.backup_database(company, "merko.fdb", 5, QString(), "kopija.mrk", {}))
        << archiver.SplObvErrSx.join("\n").toStdString();
    const StatOf backup(company + "kopija.mrk");
    ASSERT_TRUE(backup.ok);
    EXPECT_NE(backup.st.st_uid, ::geteuid());
    EXPECT_TRUE(backup_format_number(company + "kopija.mrk").has_value());
    ASSERT_TRUE(archiver.last_backup_rows.has_value());
    EXPECT_EQ(archiver.last_backup_rows->value("T"), 2500);
    const StatOf report(company + "kopija.rpt");
    ASSERT_TRUE(report.ok);
    EXPECT_EQ(report.st.st_mode & 0007, 0u);

    // A folder the server may not write: a clear failure, the backup there stays as it was.
    const QByteArray published = test::sha256_of(company + "kopija.mrk");
    ASSERT_EQ(::chmod(QFile::encodeName(company).constData(), 0750), 0);
    EXPECT_FALSE(archiver.backup_database(company, "merko.fdb", 5, QString(), "kopija.mrk", {}));
    ASSERT_EQ(::chmod(QFile::encodeName(company).constData(), 02770), 0);
    EXPECT_FALSE(archiver.SplObvErrSx.join(' ').trimmed().isEmpty());
    EXPECT_EQ(test::sha256_of(company + "kopija.mrk"), published);
    ASSERT_TRUE(archiver.backup_database(company, "merko.fdb", 5, QString(), "kopija.mrk", {}))
        << archiver.SplObvErrSx.join("\n").toStdString();

    // Someone attached: the check as SYSDBA sees the attachment; the restore refuses the
    // database and leaves it as it is.
    {
        db::Connection other("DRUGA_POSTAJA");
        other.definition().driver_name = "FB";
        other.definition().set_param("DATABASE", server_database);
        other.definition().set_param("USER_NAME", "SYSDBA");
        other.definition().set_param("PASSWORD", password);
        other.open();
        memdata::MemDataset list;
        create_attachment_list(list);
        const AttachmentCheck check = collect_company_database_attachments(5, "Pet", QString(), list);
        EXPECT_EQ(check.result, UsersCheck::Found) << check.error.toStdString();
        // Opening a company database makes its own login the company's; the restores here
        // create databases, which needs SYSDBA on this server.
        current_company().ib_user = TUporabnik::Sysdba;
        const StatOf before(company + "merko.fdb");
        archiver.restore_rows = archiver.last_backup_rows;
        EXPECT_FALSE(archiver.restore_database(company, "merko.fdb", 5, "kopija.mrk", {}));
        EXPECT_TRUE(archiver.SplObvErrSx.join(' ').contains("v uporabi")) << archiver.SplObvErrSx.join(' ').toStdString();
        const StatOf after(company + "merko.fdb");
        EXPECT_EQ(after.st.st_ino, before.st.st_ino);
        other.close();
    }
    // Alone: the restore replaces the database with every row.
    const StatOf before(company + "merko.fdb");
    archiver.restore_rows = archiver.last_backup_rows;
    ASSERT_TRUE(archiver.restore_database(company, "merko.fdb", 5, "kopija.mrk", {}))
        << archiver.SplObvErrSx.join("\n").toStdString();
    EXPECT_NE(StatOf(company + "merko.fdb").st.st_ino, before.st.st_ino);
    EXPECT_EQ(test::row_count(server_database, password), 2500);
    EXPECT_EQ(StatOf(company + "restavriraj.rpt").st.st_mode & 0007, 0u);

    // Shut down and back online through the server's services.
    CompanyDatabasePaths paths;
    paths.data = server_database;
    QString error;
    const QString down = change_database_state({host, "SYSDBA", password}, paths, DatabaseAction::Shutdown, {}, &error);
    EXPECT_TRUE(down.contains("ShutDown")) << down.toStdString() << error.toStdString();
    const QString up = change_database_state({host, "SYSDBA", password}, paths, DatabaseAction::Online, {}, &error);
    EXPECT_TRUE(up.contains("OnLine")) << up.toStdString() << error.toStdString();
    EXPECT_EQ(test::row_count(server_database, password), 2500);
    reset_company_state();
}

INSTANTIATE_TEST_SUITE_P(Engines, BackupServerTest, ::testing::Values(BackupEngine::Services, BackupEngine::Gbak),
                         [](const ::testing::TestParamInfo<BackupEngine>& i) {
                             return std::string(i.param == BackupEngine::Gbak ? "Gbak" : "Services");
                         });

}  // namespace
}  // namespace zeter
