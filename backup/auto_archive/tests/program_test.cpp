// The automatic archive as the program zeter runs it from the command line: the ZIP
// files, the log and the exit code; and a run killed at any moment, after which no
// archive of an earlier day is lost and the next run completes the set.
#include "archive_fixture.h"

#include "backup/auto_archive/archive_rotation.h"
#include "backup/tests/backup_fixture.h"
#include "core/files/zip_files.h"
#include "core/paths/ini_values.h"
#include "core/system/atomic_file.h"
#include "testsupport/child_process.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <map>
#include <set>
#include <thread>

namespace zeter {
namespace {

using test::zip_names;

using test::sha256_of;

class ArchiveProgram : public test::ArchiveFixture {
protected:
    pid_t start(std::vector<std::string> args) {
        test::ChildLaunch launch;
        launch.program = ZETER_PROGRAM;
        launch.args = std::move(args);
        launch.env_set = {{"QT_QPA_PLATFORM", "offscreen"},
                          {"MERKO_REGISTRY", settings_.file().toStdString()},
                          {"XDG_RUNTIME_DIR", runtime_.path().toStdString()}};
        launch.env_unset = {"DISPLAY", "WAYLAND_DISPLAY"};
        launch.output_file = output_.toStdString();
        launch.working_folder = folder().toStdString();
        return test::spawn_child(launch);
    }
    std::string run(std::vector<std::string> args) {
        const pid_t pid = start(std::move(args));
        const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(120));
        return status ? test::describe_wait_status(*status) : "still running";
    }
    std::string output() const { return test::read_file_tail(output_.toStdString(), 20000); }

    QTemporaryDir runtime_;
    QString output_ = dir_.path() + "/output.txt";
};

TEST_F(ArchiveProgram, ArchivesTheCompaniesThatWantItAndEndsWithZero) {
    set_wish(1, 1);
    set_wish(2, 0);
    set_wish(3, 1);
    EXPECT_EQ(run({"Arhiv", "1", "3"}), "exit code 0") << output();
    const QDate today = QDate::currentDate();
    for (int n : {1, 3}) {
        const QString zip = company_folder(n) + daily_archive_name(n, today);
        EXPECT_EQ(zip_names(zip), QStringList{"kopija.mrk"}) << zip.toStdString();
        ASSERT_TRUE(extract(zip, "kopija.mrk", folder() + "k.mrk"));
        EXPECT_EQ(gbak_restore(folder() + "k.mrk", folder() + QString("k%1.fdb").arg(n)), QString());
        EXPECT_EQ(test::row_count(folder() + QString("k%1.fdb").arg(n)), 200 * n);
    }
    EXPECT_TRUE(QDir(company_folder(2)).entryList({"mq_*"}).isEmpty());
    const QString log = log_text();
    EXPECT_TRUE(log.contains("\tMAP=\r\nArhiviranje " + company_folder(1) + ": Arhiv-OK (Merko-Baza)\r\nArhiviranje " +
                             company_folder(3) + ": Arhiv-OK (Merko-Baza)\r\n"))
        << log.toStdString();

    // A company that fails makes the exit code 1, and the log names it.
    QFile broken(company_folder(3) + "merko.fdb");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("no database");
    broken.close();
    EXPECT_EQ(run({"ArhivRw", "1", "3"}), "exit code 1") << output();
    EXPECT_TRUE(log_text().endsWith("Arhiv-OK (Merko-Baza)\r\nNe morem odpreti 3/merko.fdb\r\n")) << log_text().toStdString();
}

TEST_F(ArchiveProgram, AKilledRunLosesNoEarlierArchive) {
    set_wish(1, 1);
    const QString target = folder() + "arhivi/";
    ASSERT_TRUE(QDir().mkpath(target));
    const QDate today = QDate::currentDate();
    // The set the earlier days left: today's weekday a week ago (with its weekly and
    // monthly successors to be pushed on) and yesterday's.
    struct Seed {
        QString name;
        QDate day;
    };
    const QDate week_ago = today.addDays(-7);
    const QDate weekly_day = week_ago.addDays(-35);
    const std::vector<Seed> seeds = {
        {daily_archive_name(1, week_ago), week_ago},
        {weekly_archive_name(1, week_ago), weekly_day},
        {monthly_archive_name(1, weekly_day), today.addDays(-400)},
        {daily_archive_name(1, today.addDays(-1)), today.addDays(-1)},
    };
    std::map<QByteArray, QString> seeded;  // digest -> name
    auto seed = [&] {
        seeded.clear();
        for (const QString& n : QDir(target).entryList(QDir::Files | QDir::Hidden)) QFile::remove(target + n);
        for (const Seed& s : seeds) {
            const QString source = folder() + "seed.mrk";
            ASSERT_TRUE(write_file_atomically(source, s.name.toUtf8() + QByteArray(200000, 's')));
            ASSERT_TRUE(write_zip_archive({{source, "kopija.mrk"}}, target + s.name));
            ASSERT_TRUE(set_file_time(target + s.name, QDateTime(s.day, QTime(3, 0))));
            seeded[sha256_of(target + s.name)] = s.name;
        }
    };
    const QString yesterday = target + daily_archive_name(1, today.addDays(-1));

    int killed = 0;
    for (int delay_ms : {150, 300, 500, 700, 900, 1200, 1500, 2000, 2500, 3000, 4000, 6000}) {
        seed();
        const QByteArray yesterday_digest = sha256_of(yesterday);
        const pid_t pid = start({"Arhiv", target.toStdString(), "1", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        const bool ended = test::wait_child(pid, std::chrono::milliseconds(0)).has_value();
        if (!ended) {
            ::kill(pid, SIGKILL);
            ASSERT_TRUE(test::wait_child(pid, std::chrono::seconds(10)).has_value());
            ++killed;
        }
        // Yesterday's archive is as it was, and every earlier archive is still there
        // under some name.
        EXPECT_EQ(sha256_of(yesterday), yesterday_digest) << delay_ms << " ms";
        std::set<QByteArray> present;
        for (const QString& n : QDir(target).entryList(QDir::Files | QDir::Hidden)) present.insert(sha256_of(target + n));
        // Once the new daily archive is in place the oldest monthly file is replaced, as it
        // should be.
        const bool published = file_day(target + daily_archive_name(1, today)) == today;
        EXPECT_TRUE(published || !ended) << delay_ms << " ms";
        for (const auto& [digest, name] : seeded) {
            if (published && name == monthly_archive_name(1, weekly_day)) continue;
            EXPECT_TRUE(present.count(digest)) << name.toStdString() << " lost after " << delay_ms << " ms";
        }
        if (ended) break;
    }
    EXPECT_GT(killed, 0);

    // From a killed run's state, the next run completes the rotation.
    seed();
    const pid_t pid = start({"Arhiv", target.toStdString(), "1", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ::kill(pid, SIGKILL);
    test::wait_child(pid, std::chrono::seconds(10));
    EXPECT_EQ(run({"Arhiv", target.toStdString(), "1", "1"}), "exit code 0") << output();
    QStringList expected = {daily_archive_name(1, today), daily_archive_name(1, today.addDays(-1)),
                            weekly_archive_name(1, week_ago), monthly_archive_name(1, weekly_day)};
    expected.sort();
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    EXPECT_EQ(seeded[sha256_of(target + weekly_archive_name(1, week_ago))], daily_archive_name(1, week_ago));
    EXPECT_EQ(seeded[sha256_of(target + monthly_archive_name(1, weekly_day))], weekly_archive_name(1, week_ago));
    EXPECT_EQ(zip_names(target + daily_archive_name(1, today)), QStringList{"kopija.mrk"});
}

TEST_F(ArchiveProgram, TheTrayScheduleArchivesOnceItsTimeHasPassed) {
    set_wish(1, 1);
    auto set = [&](const char* key, const char* value) {
        write_ini_value(folder() + "merko.ini", "AVTOMATSKI_ARHIV", key, value);
    };
    // A time that cannot be: a clear error and exit code 1.
    set("OB_URI", "25");
    set("OB_MIN", "75");
    EXPECT_EQ(run({"ST_ARHIV"}), "exit code 1");
    EXPECT_NE(output().find("OB_URI=25, OB_MIN=75"), std::string::npos) << output();

    // 00:00 has passed today and no archive was made: the first tick makes it.
    set("OB_URI", "0");
    set("OB_MIN", "0");
    const QString zip = company_folder(1) + daily_archive_name(1, QDate::currentDate());
    const pid_t pid = start({"ST_ARHIV"});
    for (int i = 0; i < 120 && !QFileInfo::exists(zip); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const bool still_running = !test::wait_child(pid, std::chrono::milliseconds(0)).has_value();
    ::kill(pid, SIGTERM);
    const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(30));
    if (!status) ::kill(pid, SIGKILL);
    EXPECT_TRUE(still_running) << output();
    EXPECT_EQ(zip_names(zip), QStringList{"kopija.mrk"}) << output();
    QString day;
    ini_value_read_write(folder() + "merko.ini", kIniRead, "OB_DATUM", day, "AVTOMATSKI_ARHIV", QString());
    EXPECT_EQ(day, QDate::currentDate().toString("dd.MM.yyyy"));
}

}  // namespace
}  // namespace zeter
