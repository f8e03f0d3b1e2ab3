#pragma once
// A bound on a run that makes no progress: a server stopped in the middle of an answer, or
// a child that hangs, blocks the waiting thread where no time limit of the client reaches.
// The watch runs beside it and tells its handler, on its own thread, once nothing has moved
// for the limit: no new step and no growth of the file being written.

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zeter {

class StallWatch {
public:
    // what: the step that made no progress; seconds: the limit. The handler is called once.
    using Handler = std::function<void(const QString& what, int seconds)>;
    // limit_ms <= 0: nothing is watched.
    StallWatch(int limit_ms, Handler on_stall);
    ~StallWatch();
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // A new step begins (progress); it follows no file until follow.
    void step(const QString& what);
    // Progress within the step.
    void touch();
    // The file's growth counts as progress until the next step; it need not exist yet.
    void follow(const QString& file);

private:
    void watch();

    using Clock = std::chrono::steady_clock;
    const int limit_ms_;
    Handler on_stall_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    QString what_;
    QString file_;
    qint64 size_ = -1;
    Clock::time_point last_ = Clock::now();
    std::thread thread_;
};

// "CAS_BREZ_NAPREDKA" of the settings (base key): the seconds a window-less archive may make
// no progress before it gives up; 600 when not set, 0 or less: no limit.
int stall_limit_ms();

}  // namespace zeter
