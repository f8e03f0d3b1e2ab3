// The program's unattended version change where no screen is (offscreen, or no display
// at all): it never waits for a window. A stored login with a service that cannot be
// reached ends with exit 1 and the reason in the log, the password nowhere in it.
#include "core/crypto/scramble_text.h"
#include "core/settings/settings.h"
#include "testsupport/child_process.h"
#include "testsupport/temp_settings.h"

#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

TEST(UnattendedVersionChange, WithoutAScreenItEndsWithTheReasonAndWaitsForNoWindow) {
    test::TempSettings settings;
    ASSERT_TRUE(write_setting(QString(), "VERZIJE_USER", "MERKO0042", RegistryRoot::CurrentUser));
    ASSERT_TRUE(write_setting(QString(), "VERZIJE_GESLO", scramble_text("Geslo1", false), RegistryRoot::CurrentUser));
    // A port that was free a moment ago: nothing answers there.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string output = (dir.path() + "/output.txt").toStdString();
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> env;
        std::vector<std::string> unset;
    } cases[] = {
        {"offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, {}},
        {"no display", {}, {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(output.c_str());
        test::ChildLaunch launch;
        launch.program = ZETER_PROGRAM;
        launch.args = {"MenjajVerzijo", "PROG.EXE", "URLSERVER=https://127.0.0.1:" + std::to_string(port)};
        launch.working_folder = dir.path().toStdString();
        launch.env_set = c.env;
        launch.env_set.push_back({"MERKO_REGISTRY", settings.file().toStdString()});
        launch.env_set.push_back({"FIREBIRD_LOCK", dir.path().toStdString()});
        launch.env_unset = c.unset;
        launch.output_file = output;
        const pid_t pid = test::spawn_child(launch);
        const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(120));
        ASSERT_TRUE(status.has_value()) << "zeter did not end";
        const std::string log = test::read_file_tail(output, 4000);
        EXPECT_EQ(test::describe_wait_status(*status), "exit code 1") << log;
        EXPECT_NE(log.find("Napaka pri klicu storitve KSO"), std::string::npos) << log;
        EXPECT_NE(log.find("Napaka: Menjava verzije programa PROG.EXE ni uspela"), std::string::npos) << log;
        EXPECT_EQ(log.find("Geslo1"), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace zeter
