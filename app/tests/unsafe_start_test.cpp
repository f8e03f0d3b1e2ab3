// Root's windowed start on a data folder that its group may write, on a real X server: the
// refusal shows in the program's error box, no main form opens, and nothing of the folder
// is touched (no lock folder, no log); a close request ends the box and the run with 1.
#include "testsupport/child_process.h"
#include "testsupport/temp_settings.h"
#include "testsupport/tree_state.h"
#include "testsupport/x_server/x_server.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace zeter {
namespace {

TEST(UnsafeStart, RootsWindowedStartSaysItInABoxAndTouchesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "root's refusal";
    QTemporaryDir dir;
    QTemporaryDir runtime;
    test::TempSettings settings;
    ASSERT_TRUE(dir.isValid() && runtime.isValid());
    const QString data = dir.path() + "/podatki";
    ASSERT_TRUE(QDir().mkpath(data));
    QFile ini(data + "/merko.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly) && ini.write("[PARAMS]\r\n") > 0);
    ini.close();
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 02770), 0);
    test::XServer x(dir.path().toStdString());
    ASSERT_TRUE(x.ok()) << x.error();
    const std::map<QString, QString> before = test::tree_state(data);

    test::ChildLaunch launch;
    launch.program = ZETER_PROGRAM;
    launch.env_set = {{"QT_QPA_PLATFORM", "xcb"},
                      {"DISPLAY", x.display_name()},
                      {"MERKO_REGISTRY", settings.file().toStdString()},
                      {"XDG_RUNTIME_DIR", runtime.path().toStdString()}};
    launch.env_unset = {"WAYLAND_DISPLAY", "XAUTHORITY", "FIREBIRD_LOCK"};
    launch.output_file = (dir.path() + "/output.txt").toStdString();
    launch.working_folder = data.toStdString();
    const pid_t pid = test::spawn_child(launch);
    bool reaped = false;
    const auto end = qScopeGuard([&] {
        if (reaped) return;
        ::kill(pid, SIGKILL);
        test::wait_child(pid, std::chrono::seconds(60));
    });
    const auto titles = [&] {
        std::string all;
        for (const std::string& t : x.shown_titles()) all += "\"" + t + "\" ";
        return all;
    };
    ASSERT_TRUE(x.wait_for_window(pid, "Napaka", std::chrono::seconds(60)))
        << titles() << test::read_file_tail(launch.output_file.string(), 4000);
    EXPECT_EQ(titles().find("ZETER ("), std::string::npos) << titles();
    EXPECT_EQ(test::tree_state(data), before);

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(120));
    reaped = status.has_value();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(test::describe_wait_status(*status), "exit code 1");
    EXPECT_EQ(test::tree_state(data), before);
}

}  // namespace
}  // namespace zeter
