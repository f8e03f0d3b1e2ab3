// The children of the process runner: a program killed while it waits for its tool takes
// the tool with it, and a tool ended by a signal is told apart from one that exits. Opening
// a file or an address with the desktop's program.
#include "core/system/open_with_program.h"
#include "core/system/process_runner.h"
#include "testsupport/child_process.h"
#include "testsupport/process_watch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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

// Once the application was told to exit, every new event loop returns at once: the wait
// for a tool still sees its end, and its time-out. Run in a child process, whose
// application state the test may spoil.
TEST(ProcessRunner, AWaitEndsAfterTheApplicationWasToldToExit) {
    test::ChildLaunch launch;
    launch.program = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    launch.args = {"--gtest_filter=ProcessRunner.ChildWaitsAfterExit"};
    launch.env_set = {{kRunnerChild, "1"}};
    const pid_t program = test::spawn_child(launch);
    const std::optional<int> status = test::wait_child(program, std::chrono::seconds(120));
    if (!status) ::kill(program, SIGKILL);
    ASSERT_TRUE(status.has_value()) << "the wait never ended";
    EXPECT_EQ(test::describe_wait_status(*status), "exit code 0");
}

TEST(ProcessRunner, ChildWaitsAfterExit) {
    if (!std::getenv(kRunnerChild)) GTEST_SKIP() << "runs only as the child of AWaitEndsAfterTheApplicationWasToldToExit";
    QCoreApplication::exit(0);
    const RunResult ended = run_and_wait("/bin/sh", {"-c", "exit 3"});
    EXPECT_TRUE(ended.finished);
    EXPECT_EQ(ended.exit_code, 3);
    RunOptions bounded;
    bounded.timeout_ms = 300;
    const RunResult stopped = run_and_wait("/bin/sleep", {"3600"}, bounded);
    EXPECT_TRUE(stopped.timed_out);
    EXPECT_FALSE(stopped.finished);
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

// What reaches the opener, and what is refused before it.
TEST(OpenWithProgram, OnlyExistingFilesAndWebAddressesReachTheOpener) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.path() + "/račun 1;rm -rf x.pdf";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    std::vector<QUrl> opened;
    DesktopOpener previous = set_desktop_opener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    const struct {
        QString target;
        QUrl expected;        // empty: refused
        const char* error_part;
    } cases[] = {
        {file, QUrl::fromLocalFile(file), ""},
        {QUrl::fromLocalFile(file).toString(), QUrl::fromLocalFile(file), ""},
        {"https://example.com/a?b=1", QUrl("https://example.com/a?b=1"), ""},
        {"HTTP://example.com/", QUrl("http://example.com/"), ""},
        {dir.path() + "/missing.pdf", {}, "ne obstaja"},
        {"file://" + dir.path() + "/missing.pdf", {}, "ne obstaja"},
        {"file://server/share/a.pdf", {}, "drugem"},
        {"javascript:alert(1)", {}, "javascript"},
        {"JavaScript:alert(1)", {}, "JavaScript"},
        {"data:text/html,<script>x</script>", {}, "data"},
        {"smb://server/share", {}, "smb"},
        {"https:///nohost", {}, "ni veljaven"},
        {file + "\nhttps://example.com", {}, "prelom"},
        {"https://example.com/\r\nx", {}, "prelom"},
        {"", {}, "Ni datoteke"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        opened.clear();
        const OpenResult r = open_with_program(c.target);
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(r.ok);
            EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.error_part))) << r.error.toStdString();
            EXPECT_TRUE(opened.empty());
        } else {
            EXPECT_TRUE(r.ok) << r.error.toStdString();
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0], c.expected);
        }
    }
    // An opener that cannot start is a failure, not a success.
    set_desktop_opener([](const QUrl&) { return false; });
    const OpenResult r = open_with_program(file);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    set_desktop_opener(std::move(previous));
}

// The fallback opener runs xdg-open with the URL as its one argument, without a shell.
TEST(OpenWithProgram, XdgOpenGetsTheUrlAsOneArgument) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString record = dir.path() + "/args.txt";
    const QString fake = dir.path() + "/xdg-open";
    QFile script(fake);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + record + ".tmp' && mv '" + record + ".tmp' '" +
                  record + "'\n").toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString target = dir.path() + "/a b;touch pwned.pdf";
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.close();
    const QByteArray old_path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.path()) + ":" + old_path);
    const bool started = xdg_open(QUrl::fromLocalFile(target));
    qputenv("PATH", old_path);
    ASSERT_TRUE(started);
    ASSERT_TRUE(wait_until([&] { return QFile::exists(record); }, std::chrono::seconds(60)));
    QFile r(record);
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(r.readAll()), "1|" + QUrl::fromLocalFile(target).toString(QUrl::FullyEncoded) + "|");
    EXPECT_FALSE(QFile::exists(dir.path() + "/pwned.pdf"));
    EXPECT_FALSE(QFile::exists("pwned.pdf"));
}

TEST(ProcessRunner, StandardInputReachesTheChildWholeAndEnds) {
    // Larger than a pipe's buffer, with NUL and high bytes: the child must read it all and
    // then see the end of its input (cat ends), with and without the event loop.
    QByteArray input;
    for (int i = 0; i < 300000; ++i) input.append(static_cast<char>(i % 256));
    for (const bool with_events : {false, true}) {
        SCOPED_TRACE(with_events);
        RunOptions options;
        options.process_messages = with_events;
        options.capture_output = true;
        options.timeout_ms = 60000;
        options.give_standard_input = true;
        options.standard_input = input;
        const RunResult r = run_and_wait("/bin/cat", {}, options);
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_TRUE(r.standard_output == input) << r.standard_output.size();
    }
    // Without input the child reads an empty /dev/null, never a terminal or an open pipe.
    RunOptions none;
    none.process_messages = false;
    none.capture_output = true;
    none.timeout_ms = 60000;
    const RunResult r = run_and_wait("/bin/cat", {}, none);
    EXPECT_TRUE(r.finished);
    EXPECT_TRUE(r.standard_output.isEmpty());
}

}  // namespace
}  // namespace zeter
