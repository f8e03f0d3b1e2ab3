/*
 * Checks the clock that clock() returns for the whole process: the real one, whose waits take real
 * time, and the fake one a guard installs for its scope.
 */
#include "core/system/clock.h"

#include "testsupport/fake_clock.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

namespace zeter {
namespace {

TEST(RealClock, WaitKeepsProcessingEvents) {
    bool fired = false;
    // A zero timer fires only when events are processed, so it proves that wait_ms() runs them.
    QTimer::singleShot(0, [&] { fired = true; });
    const qint64 start = clock().now_ms();
    clock().wait_ms(30);
    EXPECT_TRUE(fired);
    EXPECT_GE(clock().now_ms() - start, 30);
}

TEST(RealClock, WaitOutsideTheEventThreadSleeps) {
    qint64 waited = 0;
    std::thread worker([&] {
        const qint64 start = clock().now_ms();
        clock().wait_ms(20);
        waited = clock().now_ms() - start;
    });
    worker.join();
    EXPECT_GE(waited, 20);
}

TEST(FakeClock, WaitsOnlyAdvanceTimeAndAreCounted) {
    {
        test::FakeClockGuard fake(5000);
        EXPECT_EQ(clock().now_ms(), 5000);
        clock().wait_ms(1000);
        clock().wait_ms(200);
        fake->advance(7);
        // 5000 + 1000 + 200 + 7 = 6207; advance() moves the time but is not counted as a wait.
        EXPECT_EQ(clock().now_ms(), 6207);
        EXPECT_EQ(fake->wait_count(), 2);
        EXPECT_EQ(fake->waited_ms(), 1200);
        EXPECT_EQ(fake->waits(), (std::vector<int>{1000, 200}));
        {
            test::FakeClockGuard nested;
            EXPECT_EQ(clock().now_ms(), 1'000'000);
        }
        // The end of the nested guard brings back the outer fake with its own time.
        EXPECT_EQ(clock().now_ms(), 6207);
    }
    EXPECT_EQ(dynamic_cast<test::FakeClock*>(&clock()), nullptr);
}

}  // namespace
}  // namespace zeter
