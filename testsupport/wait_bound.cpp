/*
 * Starts a thread that sleeps until the destructor sets done_ or the bound runs out, and ends the
 * whole program in the second case.
 */
#include "testsupport/wait_bound.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zeter::test {

WaitBound::WaitBound(QString what, std::chrono::milliseconds bound) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + '.' + info->name() : std::string("(no test)");
    watch_ = std::thread([this, bound, name = std::move(name), what = what.toStdString()] {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate lets a done_ set before the wait began count, and a spurious wake-up not.
        if (ended_.wait_for(lock, bound, [this] { return done_; })) return;
        std::fprintf(stderr, "%s: waited %lld ms for %s, which did not end: the test fails\n", name.c_str(),
                     static_cast<long long>(bound.count()), what.c_str());
        std::fflush(stderr);
        // The test's own thread is still stuck, so the program ends without running destructors or
        // atexit handlers.
        std::_Exit(1);
    });
}

WaitBound::~WaitBound() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    ended_.notify_one();
    watch_.join();
}

}  // namespace zeter::test
