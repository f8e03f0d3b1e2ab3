// Backup and restore through a private loopback Firebird server by both engines, with
// the server's login: wrong passwords fail and keep what was there.
#include "backup/backup_engine.h"
#include "backup_fixture.h"
#include "testsupport/firebird_server.h"
#include "testsupport/qt_print.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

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

INSTANTIATE_TEST_SUITE_P(Engines, BackupServerTest, ::testing::Values(BackupEngine::Services, BackupEngine::Gbak),
                         [](const ::testing::TestParamInfo<BackupEngine>& i) {
                             return std::string(i.param == BackupEngine::Gbak ? "Gbak" : "Services");
                         });

}  // namespace
}  // namespace zeter
