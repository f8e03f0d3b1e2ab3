/*
 * Runs a background thread that measures the time since the last recorded progress and calls the
 * handler when that reaches the limit. Callers reset the time through step, touch and follow under
 * one mutex, while the thread itself looks for growth of the followed file.
 */
#include "backup/auto_archive/stall_watch.h"

#include "core/settings/settings.h"

#include <QFileInfo>

#include <algorithm>

namespace zeter {

StallWatch::StallWatch(int limit_ms, Handler on_stall) : limit_ms_(limit_ms), on_stall_(std::move(on_stall)) {
    if (limit_ms_ > 0 && on_stall_) thread_ = std::thread([this] { watch(); });
}

StallWatch::~StallWatch() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void StallWatch::step(const QString& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    what_ = what;
    file_.clear();
    size_ = -1;
    last_ = Clock::now();
}

void StallWatch::touch() {
    std::lock_guard<std::mutex> lock(mutex_);
    last_ = Clock::now();
}

void StallWatch::follow(const QString& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    file_ = file;
    size_ = -1;
    last_ = Clock::now();
}

void StallWatch::watch() {
    // An eighth of the limit, kept between 10 ms and 1 s: 600000 ms gives 75000, so 1000; 40 ms
    // gives 5, so 10.
    const auto tick = std::chrono::milliseconds(std::clamp(limit_ms_ / 8, 10, 1000));
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        wake_.wait_for(lock, tick);
        if (stop_) return;
        if (!file_.isEmpty()) {
            const QFileInfo info(file_);
            // A missing file counts as -1, the value follow sets, so waiting for it is no progress
            // but its appearance is.
            const qint64 size = info.exists() ? info.size() : -1;
            if (size != size_) {
                size_ = size;
                last_ = Clock::now();
            }
        }
        if (Clock::now() - last_ < std::chrono::milliseconds(limit_ms_)) continue;
        const QString what = what_;
        // Released first, so that step or touch, called meanwhile, does not block on the handler.
        lock.unlock();
        on_stall_(what, (limit_ms_ + 999) / 1000);
        return;
    }
}

int stall_limit_ms() {
    const int seconds = read_setting(QString(), QStringLiteral("CAS_BREZ_NAPREDKA"), 600).toInt();
    return seconds > 0 ? seconds * 1000 : 0;
}

}  // namespace zeter
