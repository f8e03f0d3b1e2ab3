// Closing the running program: only processes of that very file get SIGTERM.
#include "updater/close_program.h"

#include "job_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace upvane::test {
namespace {

std::unique_ptr<QProcess> run_waiting(const QString& program) {
    auto process = std::make_unique<QProcess>();
    process->start(program, {QStringLiteral("--wait")});
    EXPECT_TRUE(process->waitForStarted());
    EXPECT_TRUE(process->waitForReadyRead());
    return process;
}

TEST(CloseProgram, EndsTheProcessesOfTheFileAndSparesACopyElsewhere) {
    const QString root = make_case_dir();
    ASSERT_TRUE(QDir(root).mkpath("a") && QDir(root).mkpath("b"));
    const QByteArray program = stand_in_program("1");
    write_file(root + "/a/prog", program, 0755);
    write_file(root + "/b/prog", program, 0755);  // same bytes, another file

    auto first = run_waiting(root + "/a/prog");
    auto second = run_waiting(root + "/a/prog");
    auto copy = run_waiting(root + "/b/prog");

    std::vector<pid_t> expected{static_cast<pid_t>(first->processId()),
                                static_cast<pid_t>(second->processId())};
    std::vector<pid_t> found = processes_running(root + "/a/prog");
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(program_in_use(root + "/a/prog"));

    EXPECT_TRUE(close_program(root + "/a/prog", 3, 200, [] {}));
    EXPECT_TRUE(first->waitForFinished(30000));
    EXPECT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(copy->state(), QProcess::Running);
    EXPECT_FALSE(program_in_use(root + "/a/prog"));
    copy->kill();
    copy->waitForFinished();
}

TEST(CloseProgram, AMissingOrIdleFileIsNotInUse) {
    const QString root = make_case_dir();
    write_file(root + "/idle", stand_in_program("1"), 0755);
    EXPECT_TRUE(processes_running(root + "/missing").empty());
    EXPECT_TRUE(close_program(root + "/missing", 3, 10, [] {}));
    int pumped = 0;
    EXPECT_TRUE(close_program(root + "/idle", 3, 10, [&] { ++pumped; }));
    EXPECT_GE(pumped, 3);  // each attempt waits, letting the window live
}

}  // namespace
}  // namespace upvane::test
