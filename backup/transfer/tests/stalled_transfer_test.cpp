// Prenos run by the program while the data folder's server stops answering (SIGSTOP) in
// the backup or in the restore, by the services or by gbak: the run ends at its limit with exit code 1 and says the
// transfer failed and why, leaves none of its files, the source and the old target as they
// were, frees the data folder; once the server goes on the next Prenos succeeds.
#include "backup/tests/server_data_folder.h"
#include "core/db/connection_rules.h"
#include "core/settings/settings.h"
#include "testsupport/child_process.h"
#include "testsupport/process_watch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace zeter {
namespace {

class StalledTransfer : public test::ServerDataFolder {
protected:
    pid_t start_transfer() { return start_program(ZETER_PROGRAM, {"Prenos", "1/merko.fdb", target().toStdString()}); }
    QString target() const { return data_ + "t/merko.fdb"; }
    static ino_t inode(const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
    }
    // The transfer's own files beside the source (its backup, its report, its restored copy).
    QStringList own_files() const {
        return QDir(data_ + "1").entryList({"zeter-prenos-*", ".zeter-prenos-*"}, QDir::Files | QDir::Hidden);
    }
    // A gbak of the run still alive (it would go on once the server does).
    bool gbak_left() const {
        for (const QFileInfo& p : QDir("/proc").entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile f(p.filePath() + "/cmdline");
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QByteArray cmdline = f.read(1 << 16);
            // The program by its name: a folder of the path may hold the word.
            const QByteArray program = cmdline.left(cmdline.indexOf('\0'));
            if (QFileInfo(QFile::decodeName(program)).fileName() == "gbak" &&
                cmdline.contains(QFile::encodeName(data_)))
                return true;
        }
        return false;
    }
    bool writing(const QString& part) const {
        for (const QString& name : own_files())
            if (name.contains(part) && QFileInfo(data_ + "1/" + name).size() > 0) return true;
        return false;
    }
};

TEST_F(StalledTransfer, EndsAtItsLimitInEachStepAndTheNextRunSucceeds) {
    // An older target, which a failed transfer must leave as it was.
    ASSERT_TRUE(QDir().mkpath(data_ + "t"));
    ASSERT_TRUE(create_database(server_path("t/merko.fdb"), "MERKO", "Mrk-9fq2"));
    const struct Stop {
        int engine;        // "Način arhiviranja": 0 the services, 1 gbak
        const char* step;
        const char* file;  // part of the name of the file the step writes; none: stopped before the run
    } stops[] = {{0, "preverjanje cilja", nullptr}, {0, "arhiviranje podatkov", ".mrk."},
                 {0, "restavriranje podatkov", ".fdb.restore-"}, {1, "arhiviranje podatkov", ".mrk."}};
    for (const Stop& stop : stops) {
        SCOPED_TRACE(std::string(stop.step) + (stop.engine ? " (gbak)" : " (storitve)"));
        ASSERT_TRUE(write_setting(QString(), QString::fromUtf8("Način arhiviranja"), stop.engine));
        const ino_t source = inode(data_ + "1/merko.fdb");
        const ino_t old_target = inode(target());
        ASSERT_NE(old_target, 0u);
        ASSERT_TRUE(write_setting(QString(), "CAS_BREZ_NAPREDKA", 5));
        QFile::remove(output_);
        // The attach to a stopped server (the check of the old target) waits like any call.
        if (!stop.file) {
            ASSERT_EQ(::kill(server_pid(), SIGSTOP), 0);
        }
        const pid_t run = start_transfer();
        if (stop.file) {
            bool ended = false;
            ASSERT_TRUE(test::wait_until([&] {
                ended = test::wait_child(run, std::chrono::milliseconds(0)).has_value();
                return ended || writing(stop.file);
            }, std::chrono::seconds(120)))
                << output();
            ASSERT_FALSE(ended) << "the step ended before the server could be stopped\n" << output();
            ASSERT_EQ(::kill(server_pid(), SIGSTOP), 0);
            EXPECT_EQ(gbak_left(), stop.engine == 1);  // what waits for the server
        }
        // Far beyond the limit, which the run must keep.
        const std::optional<int> status = test::wait_child(run, std::chrono::seconds(90));
        ASSERT_TRUE(status.has_value()) << "still waiting for the stopped server\n" << output();
        EXPECT_EQ(test::describe_wait_status(*status), "exit code 1") << output();
        const std::string reason = ("Zeter: Prenos podatkov na drug cilj NI uspel! Prenos " + data_ + "1/merko.fdb na " +
                                    target() + ": " + stop.step +
                                    ": brez napredka 5 s (strežnik ali program se ne odziva); prenos podatkov je "
                                    "prekinjen.")
                                       .toStdString();
        EXPECT_NE(output().find(reason), std::string::npos) << output();
        EXPECT_EQ(output().find("uspešno"), std::string::npos) << output();
        EXPECT_EQ(own_files(), QStringList()) << output();
        EXPECT_EQ(inode(data_ + "1/merko.fdb"), source);
        EXPECT_EQ(inode(target()), old_target);
        EXPECT_EQ(QDir(data_ + "t").entryList(QDir::Files | QDir::Hidden), QStringList{"merko.fdb"});
        EXPECT_TRUE(data_folder_free());
        // It dies with the run (the kill reaches it a moment later).
        EXPECT_TRUE(test::wait_until([&] { return !gbak_left(); }, std::chrono::seconds(30)));

        // The server goes on; the next run (with the default limit) transfers.
        ASSERT_EQ(::kill(server_pid(), SIGCONT), 0);
        ASSERT_TRUE(delete_setting(QString(), "CAS_BREZ_NAPREDKA"));
        QFile::remove(output_);
        const std::optional<int> next = test::wait_child(start_transfer(), std::chrono::seconds(180));
        ASSERT_TRUE(next.has_value()) << output();
        EXPECT_EQ(test::describe_wait_status(*next), "exit code 0") << output();
        EXPECT_NE(output().find("Prenos podatkov je uspešno končan!"), std::string::npos) << output();
        EXPECT_NE(inode(target()), old_target);
        EXPECT_EQ(inode(data_ + "1/merko.fdb"), source);
    }
}

// The server dies in the restore: the transfer says it failed, in its own words.
TEST_F(StalledTransfer, AServerThatDiesInTheRestoreFailsTheTransfer) {
    ASSERT_TRUE(QDir().mkpath(data_ + "t"));
    const ino_t source = inode(data_ + "1/merko.fdb");
    const pid_t run = start_transfer();
    bool ended = false;
    ASSERT_TRUE(test::wait_until([&] {
        ended = test::wait_child(run, std::chrono::milliseconds(0)).has_value();
        return ended || writing(".fdb.restore-");
    }, std::chrono::seconds(120)))
        << output();
    ASSERT_FALSE(ended) << "the restore ended before the server could be killed\n" << output();
    ASSERT_EQ(::kill(server_pid(), SIGKILL), 0);
    const std::optional<int> status = test::wait_child(run, std::chrono::seconds(90));
    ASSERT_TRUE(status.has_value()) << output();
    EXPECT_EQ(test::describe_wait_status(*status), "exit code 1") << output();
    EXPECT_NE(output().find("Prenos podatkov na drug cilj NI uspel! / Napaka je pri restavriranju podatkov."),
              std::string::npos)
        << output();
    EXPECT_EQ(output().find("Reindeksiranje"), std::string::npos) << output();
    EXPECT_EQ(output().find("uspešno"), std::string::npos) << output();
    EXPECT_EQ(own_files(), QStringList()) << output();
    EXPECT_EQ(inode(data_ + "1/merko.fdb"), source);
    EXPECT_FALSE(QFileInfo::exists(target()));
    EXPECT_TRUE(data_folder_free());
}

}  // namespace
}  // namespace zeter
