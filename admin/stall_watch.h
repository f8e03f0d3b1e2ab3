#pragma once
// A bound on a run that makes no progress: a server stopped in the middle of an answer, or
// a child that hangs, blocks the waiting thread where no time limit of the client reaches.
// The watch runs beside it and tells its handler, on its own thread, once nothing has moved
// for the limit: no new step and no growth of the file being written.
//
// A call of the Firebird client that waits for a stopped server cannot be ended from
// outside: a cancel is a request the server itself must read, and a detach waits for the
// call it would end. So at the limit a run ends its process (StallGuard): the reason goes
// to the error output and the run's log, what it began is removed, the lock files go with
// the process and its children (gbak, isql, gfix) die with it.

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zeter {

class StallWatch {
public:
    // what: the step that made no progress; seconds: the limit. The handler is called once.
    using Handler = std::function<void(const QString& what, int seconds)>;
    // limit_ms <= 0: nothing is watched. While it lives a watching StallWatch is the
    // process's current one (see stall_step).
    StallWatch(int limit_ms, Handler on_stall);
    ~StallWatch();
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // A new step begins (progress); it follows no file until follow.
    void step(const QString& what);
    // Progress within the step.
    void touch();
    // The file's growth counts as progress until the next step, beside the files followed
    // already; it need not exist yet.
    void follow(const QString& file);
    // While paused (a box waits for the user) the limit does not run; going on is progress.
    void pause(bool paused);
    // Once a close request (SIGTERM) has come, the limit is limit_ms: a run that does not
    // end on its own by then (its thread blocked in a call) ends as at a stall.
    void limit_after_close_request(int limit_ms);

private:
    // The followed files are looked at on a thread of their own: a file system that stops
    // answering holds only that thread, never the run's steps nor the judging of the limit.
    struct Probe;
    void watch();

    using Clock = std::chrono::steady_clock;
    const int limit_ms_;
    int close_limit_ms_ = 0;
    Handler on_stall_;
    StallWatch* outer_ = nullptr;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool paused_ = false;
    QString what_;
    Clock::time_point last_ = Clock::now();
    std::shared_ptr<Probe> probe_;
    std::thread thread_;  // judges the limit; touches no file
};

// The current watch's step, progress and file; nothing without one. The engines call
// them, so every backup, restore and statement of a watched run counts.
void stall_step(const QString& what);
void stall_touch();
void stall_follow(const QString& file);

// "CAS_BREZ_NAPREDKA" of the settings (base key): the seconds a run (an archive, a
// transfer, a restore, a copy) may make no progress before it gives up; 600 when not set,
// 0 or less: no limit.
int stall_limit_ms();

// "<what>: brez napredka <seconds> s (strežnik ali program se ne odziva); <ending>."
QString stall_reason(const QString& what, int seconds, const QString& ending);

// A run bounded by a StallWatch that, at the limit, ends the process with exit code 1:
// "Zeter: " + heading and the reason on the error output, the reason to log (when given),
// then the cleanups of the run, newest first.
class StallGuard {
public:
    struct Texts {
        QString heading;  // the run's own failure words, e.g. "Prenos podatkov na drug cilj NI uspel!"
        QString ending;   // e.g. "prenos podatkov je prekinjen"
    };
    // Told the reason, on the watch's thread; it must not use what the run's thread uses.
    using Log = std::function<void(const QString& reason)>;
    StallGuard(int limit_ms, Texts texts, Log log = {});
    ~StallGuard();
    StallGuard(const StallGuard&) = delete;
    StallGuard& operator=(const StallGuard&) = delete;

    void step(const QString& what) { watch_.step(what); }
    // See StallWatch::limit_after_close_request.
    void limit_after_close_request(int limit_ms) { watch_.limit_after_close_request(limit_ms); }

private:
    friend class StallCleanup;
    friend class StallHold;
    [[noreturn]] void give_up(const QString& what, int seconds);

    Texts texts_;
    Log log_;
    StallGuard* outer_ = nullptr;
    std::recursive_mutex mutex_;
    std::vector<std::pair<int, std::function<void()>>> cleanups_;
    int next_id_ = 0;
    StallWatch watch_;
};

// What the current guard's give-up removes while this object lives; nothing without a
// guard. The cleanup runs on the watch's thread, with the run's thread blocked or held.
class StallCleanup {
public:
    explicit StallCleanup(std::function<void()> cleanup);
    ~StallCleanup();
    StallCleanup(const StallCleanup&) = delete;
    StallCleanup& operator=(const StallCleanup&) = delete;

private:
    StallGuard* guard_ = nullptr;
    int id_ = -1;
};

// Held while the run changes what a cleanup undoes (a file renamed aside), so the give-up
// never sees it half done; nothing without a guard. Made holding.
class StallHold {
public:
    StallHold();
    ~StallHold() { release(); }
    StallHold(const StallHold&) = delete;
    StallHold& operator=(const StallHold&) = delete;
    void take();
    void release();

private:
    std::unique_lock<std::recursive_mutex> lock_;
};

}  // namespace zeter
