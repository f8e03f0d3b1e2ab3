// The children of the process runner: a program killed while it waits for its tool takes
// the tool with it, and a tool ended by a signal is told apart from one that exits.
#include "core/system/process_runner.h"
#include "testsupport/child_process.h"
#include "testsupport/process_watch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace zeter {
namespace {

const char* const kRunnerChild = "ZETER_RUNNER_CHILD";

using test::child_named;
using test::process_ended;
using test::wait_until;

TEST(ProcessRunner, AToolDiesWithTheProgramThatWaitsForIt) {
    test::ChildLaunch launch;
    launch.program = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    launch.args = {"--gtest_filter=ProcessRunner.ChildWaitsForATool"};
    launch.env_set = {{kRunnerChild, "1"}};
    const pid_t program = test::spawn_child(launch);
    pid_t tool = 0;
    ASSERT_TRUE(wait_until([&] { return (tool = child_named(program, "sleep")) != 0; }, std::chrono::seconds(60)));
    ::kill(program, SIGKILL);
    ASSERT_TRUE(test::wait_child(program, std::chrono::seconds(30)).has_value());
    // The tool would sleep for an hour.
    const bool ended = wait_until([&] { return process_ended(tool); }, std::chrono::seconds(30));
    if (!ended) ::kill(tool, SIGKILL);
    EXPECT_TRUE(ended) << "sleep " << tool << " outlived its program";
}

// The program of the test above: it waits for a tool that would run for an hour.
TEST(ProcessRunner, ChildWaitsForATool) {
    if (!std::getenv(kRunnerChild)) GTEST_SKIP() << "runs only as the child of AToolDiesWithTheProgramThatWaitsForIt";
    RunOptions options;
    options.process_messages = false;
    run_and_wait("/bin/sleep", {"3600"}, options);
}

TEST(ProcessRunner, ASignalIsToldApartFromAnExitCode) {
    RunOptions options;
    options.process_messages = false;
    const RunResult killed = run_and_wait("/bin/sh", {"-c", "kill -TERM $$"}, options);
    EXPECT_TRUE(killed.finished);
    EXPECT_TRUE(killed.crashed);
    EXPECT_EQ(killed.signal, SIGTERM);
    const RunResult exited = run_and_wait("/bin/sh", {"-c", "exit 3"}, options);
    EXPECT_FALSE(exited.crashed);
    EXPECT_EQ(exited.exit_code, 3);
    EXPECT_EQ(exited.signal, 0);
}

}  // namespace
}  // namespace zeter
