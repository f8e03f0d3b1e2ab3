#pragma once
// A clock for tests: time moves only when the test advances it or code waits on it.

#include "core/system/clock.h"

#include <vector>

namespace zeter::test {

class FakeClock : public Clock {
public:
    explicit FakeClock(qint64 start_ms = 1'000'000) : now_(start_ms) {}

    qint64 now_ms() override { return now_; }
    // A fixed local time that moves with the clock's milliseconds.
    QDateTime local_now() override { return QDateTime(QDate(2026, 3, 2), QTime(10, 0)).addMSecs(now_); }
    // Only advances the time.
    void wait_ms(int ms) override;

    void advance(qint64 ms) { now_ += ms; }
    int wait_count() const { return static_cast<int>(waits_.size()); }
    qint64 waited_ms() const { return waited_; }
    const std::vector<int>& waits() const { return waits_; }

private:
    qint64 now_;
    qint64 waited_ = 0;
    std::vector<int> waits_;
};

// Installs a fake clock for the scope and restores the previous clock after it.
class FakeClockGuard {
public:
    explicit FakeClockGuard(qint64 start_ms = 1'000'000);
    ~FakeClockGuard();
    FakeClockGuard(const FakeClockGuard&) = delete;
    FakeClockGuard& operator=(const FakeClockGuard&) = delete;

    FakeClock& clock() const { return *clock_; }
    FakeClock* operator->() const { return clock_; }

private:
    FakeClock* clock_;
    std::unique_ptr<Clock> previous_;
};

}  // namespace zeter::test
