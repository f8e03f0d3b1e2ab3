// The bound on a run that makes no progress: a followed file that grows is progress, and
// the give-up ends the process even when its log, a clean-up or the run's own hold never
// returns (a file system that stopped answering).
#include "admin/stall_watch.h"

#include "testsupport/child_process.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zeter {
namespace {

using namespace std::chrono_literals;

// Never returns, as a call into a file system that stopped answering does not.
[[noreturn]] void hang() {
    for (;;) ::pause();
}

// A backup whose only progress is the file it writes: no step and no touch for four times the
// limit, and the watch does not give up while the file grows; once it stops, it does. The
// writer adds a block every 50 ms, sixty times within the limit: only a writer held for the
// whole limit could look like a stall. It ends early once the watch has given up.
TEST(StallWatch, AFollowedFileThatGrowsIsProgress) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.path() + "/kopija.mrk";
    constexpr int kLimitMs = 3000;
    std::atomic<bool> stalled{false};
    std::atomic<bool> growing{true};
    {
        StallWatch watch(kLimitMs, [&](const QString&, int) { stalled = true; });
        watch.step("arhiviranje");
        watch.follow(file);
        std::thread writer([&] {
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly)) return;
            const auto until = std::chrono::steady_clock::now() + 4 * std::chrono::milliseconds(kLimitMs);
            while (!stalled && std::chrono::steady_clock::now() < until) {
                out.write(QByteArray(4096, 'x'));
                out.flush();
                std::this_thread::sleep_for(50ms);
            }
            growing = false;
        });
        writer.join();
        EXPECT_FALSE(stalled) << "a growing file was taken for no progress";
        EXPECT_FALSE(growing);
        // The file stands still now: the limit is reached (bounded wait).
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (!stalled && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(stalled) << "a file that stopped growing was still taken for progress";
    }
}

// The give-up at the limit, in a process of its own whose log, clean-up or run's hold never
// returns: the process still ends (exit code 1) with the reason on its error output.
TEST(StallWatch, TheGiveUpEndsTheProcessWhenItsLogACleanUpOrTheRunsHoldHangs) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer cannot follow a thread started in a forked child of a threaded process";
#endif
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* what;
        std::function<void()> run;  // in the child; never returns
    };
    const StallGuard::Texts texts{"Arhiviranje NI uspelo!", "arhiviranje je prekinjeno"};
    const std::vector<Case> cases = {
        {"the log hangs",
         [&] {
             StallGuard guard(300, texts, [](const QString&) { hang(); });
             guard.step("arhiviranje baze");
             hang();
         }},
        {"a clean-up hangs",
         [&] {
             StallGuard guard(300, texts);
             guard.step("arhiviranje baze");
             const StallCleanup cleanup([] { hang(); });
             hang();
         }},
        {"the run holds the guard in a call that never returns",
         [&] {
             StallGuard guard(300, texts);
             guard.step("zamenjava cilja");
             const StallCleanup cleanup([] {});
             const StallHold hold;
             hang();
         }},
    };
    struct Started {
        pid_t pid = -1;
        QString output;
    };
    std::vector<Started> started;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Started s;
        s.output = dir.path() + QString("/izhod%1.txt").arg(i);
        std::fflush(nullptr);
        s.pid = ::fork();
        ASSERT_GE(s.pid, 0);
        if (s.pid == 0) {
            const int fd = ::open(QFile::encodeName(s.output).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) ::_exit(126);
            cases[i].run();
            ::_exit(125);
        }
        started.push_back(s);
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        // The backstop ends it 10 s after the limit; the bound only guards against a child that never ends.
        const std::optional<int> status = test::wait_child(started[i].pid, 40s);
        if (!status) {
            ::kill(started[i].pid, SIGKILL);
            test::wait_child(started[i].pid, 10s);
        }
        const std::string output = test::read_file_tail(started[i].output.toStdString(), 4000);
        ASSERT_TRUE(status) << "the process did not end within 40 s of its limit\n" << output;
        EXPECT_EQ(test::describe_wait_status(*status), "exit code 1") << output;
        EXPECT_NE(output.find("Zeter: Arhiviranje NI uspelo! "), std::string::npos) << output;
        EXPECT_NE(output.find("brez napredka 1 s"), std::string::npos) << output;
    }
}

}  // namespace
}  // namespace zeter
