#pragma once
// A bound on a wait a test cannot end from its own thread: a modal window's loop, a dialog's
// exec(), a nested event loop. When the wait has not ended within the bound, the test
// program writes which test waited for what to the error output and ends with exit code 1,
// so a wait that never ends fails in its own time and names its case rather than holding
// the program until ctest's limit. For waits on windows: no child of the test is ended.

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zeter::test {

class WaitBound {
public:
    explicit WaitBound(QString what, std::chrono::milliseconds bound = std::chrono::seconds(10));
    ~WaitBound();
    WaitBound(const WaitBound&) = delete;
    WaitBound& operator=(const WaitBound&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread watch_;
};

}  // namespace zeter::test
