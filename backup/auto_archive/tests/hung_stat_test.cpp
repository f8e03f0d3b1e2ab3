// A file system that stops answering a look at the file gbak writes (as a stalled network
// file system does): the night's archive still ends at its no-progress limit, with the
// reason said, and leaves no gbak behind; the file system answering again changes nothing.
#include "archive_fixture.h"

#include "core/settings/settings.h"
#include "testsupport/child_process.h"
#include "testsupport/process_watch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <csignal>

namespace zeter {
namespace {

class HungFileLook : public test::ArchiveFixture {
protected:
    pid_t start(const std::vector<std::pair<std::string, std::string>>& env) {
        test::ChildLaunch launch;
        launch.program = ZETER_PROGRAM;
        launch.args = {"ArhivRw", "1", "1"};
        launch.env_set = {{"QT_QPA_PLATFORM", "offscreen"},
                          {"MERKO_REGISTRY", settings_.file().toStdString()},
                          {"XDG_RUNTIME_DIR", runtime_.path().toStdString()}};
        launch.env_set.insert(launch.env_set.end(), env.begin(), env.end());
        launch.env_unset = {"DISPLAY", "WAYLAND_DISPLAY"};
        launch.output_file = output_.toStdString();
        launch.working_folder = folder().toStdString();
        return test::spawn_child(launch);
    }
    std::string output() const { return test::read_file_tail(output_.toStdString(), 20000); }

    QTemporaryDir runtime_;
    QString output_ = dir_.path() + "/output.txt";
};

TEST_F(HungFileLook, ALookThatNeverEndsCannotHoldTheRunPastItsLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the hold library comes before the sanitizer's runtime";
#endif
    set_wish(1, 1);
    ASSERT_TRUE(write_setting(QString(), QStringLiteral("CAS_BREZ_NAPREDKA"), 3));
    const QString held = dir_.path() + "/gleda", release = dir_.path() + "/odgovori";
    // The file gbak's lines go to, in the temporary folder: the run follows its growth.
    const pid_t pid = start({{"LD_PRELOAD", ZETER_RENAME_HOLD},
                             {"ZETER_HOLD_STAT", "zeter-gbak-*.txt"},
                             {"ZETER_HOLD_STAT_MARK", held.toStdString()},
                             {"ZETER_HOLD_STAT_RELEASE", release.toStdString()}});
    const auto answer = qScopeGuard([&] { QFile(release).open(QIODevice::WriteOnly); });
    ASSERT_TRUE(test::wait_until([&] { return QFileInfo::exists(held) || test::process_ended(pid); },
                                 std::chrono::seconds(120)))
        << output();
    ASSERT_TRUE(QFileInfo::exists(held)) << "no look at gbak's lines was held\n" << output();
    const pid_t gbak = test::child_named(pid, "gbak");
    // Far beyond the limit; the file system does not answer meanwhile.
    const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(90));
    if (!status) {
        QFile(release).open(QIODevice::WriteOnly);
        test::wait_child(pid, std::chrono::seconds(60));
    }
    ASSERT_TRUE(status.has_value()) << "the run waited for the file system\n" << output();
    EXPECT_EQ(test::describe_wait_status(*status), "exit code 1") << output();
    EXPECT_NE(output().find("brez napredka 3 s (strežnik ali program se ne odziva); arhiviranje je prekinjeno."),
              std::string::npos)
        << output();
    // gbak goes with its program, wherever it waits.
    if (gbak) {
        EXPECT_TRUE(test::wait_until([&] { return test::process_ended(gbak); }, std::chrono::seconds(30)));
    }
}

}  // namespace
}  // namespace zeter
