#include "core/ui/off_ui_thread.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace zeter {
namespace {

// A flag one thread sets and another waits for, with a bound so that a test that fails
// does not hang.
class Flag {
public:
    void set() {
        {
            const std::lock_guard<std::mutex> lock(m_);
            set_ = true;
        }
        cv_.notify_all();
    }
    bool wait() {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(20), [this] { return set_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool set_ = false;
};

TEST(OffUiThread, TheUiThreadHandlesItsEventsWhileTheWorkRuns) {
    // The work waits for a timer of the UI thread: done on the UI thread, or without its
    // events handled, it would wait in vain.
    Flag fired;
    QTimer::singleShot(0, QCoreApplication::instance(), [&] { fired.set(); });
    const QThread* ui_thread = QThread::currentThread();
    bool seen = false;
    const QThread* worked_on = nullptr;
    run_off_ui_thread([&] {
        worked_on = QThread::currentThread();
        seen = fired.wait();
    });
    EXPECT_TRUE(seen);
    EXPECT_NE(worked_on, ui_thread);
}

TEST(OffUiThread, TicksRunOnTheUiThreadAndTheLastSeesTheWorkDone) {
    Flag ticked;
    std::atomic<bool> done{false};
    int ticks = 0;
    bool last_saw_done = false;
    bool all_on_ui_thread = true;
    const QThread* ui_thread = QThread::currentThread();
    run_off_ui_thread(
        [&] {
            ticked.wait();
            done = true;
        },
        [&] {
            ++ticks;
            all_on_ui_thread = all_on_ui_thread && QThread::currentThread() == ui_thread;
            last_saw_done = done;
            ticked.set();
        });
    EXPECT_GE(ticks, 2);  // at least one while the work waited, and the last
    EXPECT_TRUE(all_on_ui_thread);
    EXPECT_TRUE(last_saw_done);
}

TEST(OffUiThread, AnExceptionOfTheWorkIsThrownHere) {
    EXPECT_THROW(run_off_ui_thread([] { throw std::runtime_error("napaka"); }), std::runtime_error);
    // The thread is gone and a new run works.
    int runs = 0;
    run_off_ui_thread([&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

TEST(OffUiThread, OffTheApplicationsThreadTheWorkRunsInPlace) {
    std::thread::id caller;
    std::thread::id worked_on;
    std::thread other([&] {
        caller = std::this_thread::get_id();
        run_off_ui_thread([&] { worked_on = std::this_thread::get_id(); });
    });
    other.join();
    EXPECT_EQ(worked_on, caller);
}

}  // namespace
}  // namespace zeter
