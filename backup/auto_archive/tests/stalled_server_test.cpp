// A data folder on a server that stops answering (SIGSTOP) in the middle of a backup or a
// restore: the night's archive and the restore from a safety archive end at their limit
// with exit code 1 and the reason said, leave no partial file, free the data folder, and
// once the server goes on the next run succeeds.
#include "admin/company_register.h"
#include "admin/map_setting.h"
#include "admin/program_globals.h"
#include "backup/auto_archive/archive_restore.h"
#include "backup/auto_archive/archive_rotation.h"
#include "backup/tests/server_data_folder.h"
#include "core/settings/settings.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/child_process.h"
#include "testsupport/process_watch.h"
#include "testsupport/recording_ui.h"
#include "testsupport/zip_entries.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>

namespace zeter {
namespace {

// The data folder a child restores in; unset: the child test does nothing.
constexpr const char* kRestoreChild = "ZETER_TEST_SAFETY_RESTORE";

class StalledServerArchive : public test::ServerDataFolder {
protected:
    pid_t start_archive() { return start_program(ZETER_PROGRAM, {"Arhiv", "1", "1"}); }
    QString log_text() const {
        QFile f(data_ + "AvtoArhiv.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The restore from the day's safety archive, as the data menu runs it, in a child.
    pid_t start_restore() {
        test::ChildLaunch child;
        child.program = QFile::symLinkTarget("/proc/self/exe").toStdString();
        child.args = {"--gtest_filter=SafetyRestoreChild.RestoresTheDailyArchive"};
        child.env_set = {{kRestoreChild, data_.toStdString()}, {"MERKO_REGISTRY", settings_.file().toStdString()}};
        child.output_file = output_.toStdString();
        return test::spawn_child(child);
    }
    ino_t inode(const QString& path) const {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
    }
};

TEST_F(StalledServerArchive, EndsAtItsLimitAndTheNextRunArchivesOnceTheServerGoesOn) {
    ASSERT_TRUE(write_setting(QString(), "CAS_BREZ_NAPREDKA", 5));
    const pid_t run = start_archive();
    bool ended = false;
    ASSERT_TRUE(test::wait_until([&] {
        ended = test::wait_child(run, std::chrono::milliseconds(0)).has_value();
        return ended || file_growing(data_ + "1", ".kopija.mrk.");
    }, std::chrono::seconds(120)))
        << output();
    ASSERT_FALSE(ended) << "the backup ended before the server could be stopped\n" << output();
    ASSERT_EQ(::kill(server_pid(), SIGSTOP), 0);
    // Far beyond the limit, which the run must keep.
    const std::optional<int> status = test::wait_child(run, std::chrono::seconds(90));
    ASSERT_TRUE(status.has_value()) << "still waiting for the stopped server\n" << output();
    EXPECT_EQ(test::describe_wait_status(*status), "exit code 1") << output();
    const QString log = log_text();
    EXPECT_TRUE(log.contains("Arhiviranje " + data_ + "1/: varnostna kopija merko.fdb: brez napredka 5 s (strežnik ali "
                             "program se ne odziva); arhiviranje je prekinjeno."))
        << log.toStdString();
    EXPECT_NE(output().find("brez napredka 5 s"), std::string::npos) << output();
    EXPECT_FALSE(QFileInfo::exists(data_ + "1/.mq_01_new.zip"));
    EXPECT_TRUE(QDir(data_ + "1").entryList({"mq_*"}).isEmpty());
    EXPECT_TRUE(data_folder_free());

    // The server goes on; the next run (with the default limit) takes the data folder and archives.
    ASSERT_EQ(::kill(server_pid(), SIGCONT), 0);
    ASSERT_TRUE(delete_setting(QString(), "CAS_BREZ_NAPREDKA"));
    const std::optional<int> next = test::wait_child(start_archive(), std::chrono::seconds(180));
    ASSERT_TRUE(next.has_value()) << output();
    EXPECT_EQ(test::describe_wait_status(*next), "exit code 0") << output() << log_text().toStdString();
    EXPECT_EQ(test::zip_names(data_ + "1/" + daily_archive_name(1, QDate::currentDate())), QStringList{"kopija.mrk"});
    EXPECT_TRUE(log_text().contains("Arhiviranje " + data_ + "1/: Arhiv-OK (Merko-Baza)")) << log_text().toStdString();
}

TEST_F(StalledServerArchive, ARestoreFromTheSafetyArchiveEndsAtItsLimitAndSucceedsOnceTheServerGoesOn) {
    const std::optional<int> archived = test::wait_child(start_archive(), std::chrono::seconds(180));
    ASSERT_TRUE(archived.has_value()) << output();
    ASSERT_EQ(test::describe_wait_status(*archived), "exit code 0") << output();
    const ino_t before = inode(data_ + "1/merko.fdb");
    ASSERT_NE(before, 0u);

    ASSERT_TRUE(write_setting(QString(), "CAS_BREZ_NAPREDKA", 5));
    const pid_t run = start_restore();
    bool ended = false;
    ASSERT_TRUE(test::wait_until([&] {
        ended = test::wait_child(run, std::chrono::milliseconds(0)).has_value();
        return ended || file_growing(data_ + "1", ".merko.fdb.skupaj.restore-");
    }, std::chrono::seconds(120)))
        << output();
    ASSERT_FALSE(ended) << "the restore ended before the server could be stopped\n" << output();
    ASSERT_EQ(::kill(server_pid(), SIGSTOP), 0);
    const std::optional<int> status = test::wait_child(run, std::chrono::seconds(90));
    ASSERT_TRUE(status.has_value()) << "still waiting for the stopped server\n" << output();
    EXPECT_EQ(test::describe_wait_status(*status), "exit code 1") << output();
    EXPECT_NE(output().find("Zeter: Restavriranje podatkov iz varnostnega arhiva NI uspelo! Restavriranje " +
                            (data_ + "1/: restavriranje baze merko.fdb: brez napredka 5 s (strežnik ali program se ne "
                                     "odziva); restavriranje je prekinjeno.")
                                .toStdString()),
              std::string::npos)
        << output();
    // The company's database is the one it was; the partial one went with the run.
    EXPECT_EQ(inode(data_ + "1/merko.fdb"), before);
    EXPECT_TRUE(QDir(data_ + "1").entryList({".*.restore-*"}, QDir::Files | QDir::Hidden).isEmpty())
        << QDir(data_ + "1").entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
    EXPECT_EQ(test::zip_names(data_ + "1/" + daily_archive_name(1, QDate::currentDate())), QStringList{"kopija.mrk"});
    EXPECT_TRUE(data_folder_free());

    ASSERT_EQ(::kill(server_pid(), SIGCONT), 0);
    ASSERT_TRUE(delete_setting(QString(), "CAS_BREZ_NAPREDKA"));
    const std::optional<int> next = test::wait_child(start_restore(), std::chrono::seconds(180));
    ASSERT_TRUE(next.has_value()) << output();
    EXPECT_EQ(test::describe_wait_status(*next), "exit code 0") << output();
    EXPECT_NE(inode(data_ + "1/merko.fdb"), before);
}

// The child of the test above: the data menu's restore of company 1 from its first archive.
TEST(SafetyRestoreChild, RestoresTheDailyArchive) {
    const char* data = std::getenv(kRestoreChild);
    if (!data) GTEST_SKIP() << "run by StalledServerArchive";
    reset_company_state();
    installation_folder() = QString::fromUtf8(data);
    init_database_logins();
    RegisterSettings s = read_ini_settings(installation_folder() + "merko.ini");
    ASSERT_TRUE(apply_map_setting(s.map, s.ip, s.linux_dir, true).ok);
    test::RecordingUiGuard ui;
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        const QList<QCheckBox*> boxes = d.dialog().findChildren<QCheckBox*>();
        ASSERT_FALSE(boxes.isEmpty());
        d.set_check(boxes.first()->objectName(), true);
        d.f9();
    });
    EXPECT_EQ(restore_from_safety_archive(1), SafetyRestore::Restored)
        << (ui->messages().empty() ? std::string() : ui->last_message().text.toStdString());
}

}  // namespace
}  // namespace zeter
