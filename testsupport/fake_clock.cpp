/*
 * Simulates waiting without sleeping: every wait is recorded, but only a positive one moves the
 * time.
 */
#include "testsupport/fake_clock.h"

#include <utility>

namespace zeter::test {

void FakeClock::wait_ms(int ms) {
    waits_.push_back(ms);
    if (ms > 0) {
        now_ += ms;
        waited_ += ms;
    }
}

FakeClockGuard::FakeClockGuard(qint64 start_ms) {
    auto fake = std::make_unique<FakeClock>(start_ms);
    // The plain pointer is taken before ownership passes to set_clock.
    clock_ = fake.get();
    previous_ = set_clock(std::move(fake));
}

FakeClockGuard::~FakeClockGuard() { set_clock(std::move(previous_)); }

}  // namespace zeter::test
