#include "admin/stall_watch.h"

#include "admin/close_request.h"

#include "core/settings/settings.h"
#include "core/ui/messages.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include <unistd.h>

namespace zeter {

namespace {

std::atomic<StallWatch*> g_current_watch{nullptr};
std::atomic<StallGuard*> g_current_guard{nullptr};

// A box of a watched run waits for the user, not for a server.
void pause_current_watch(bool waiting) {
    if (StallWatch* w = g_current_watch) w->pause(waiting);
}

}  // namespace

StallWatch::StallWatch(int limit_ms, Handler on_stall) : limit_ms_(limit_ms), on_stall_(std::move(on_stall)) {
    if (limit_ms_ <= 0 || !on_stall_) return;
    outer_ = g_current_watch.exchange(this);
    set_message_wait_observer(&pause_current_watch);
    thread_ = std::thread([this] { watch(); });
}

StallWatch::~StallWatch() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (!thread_.joinable()) return;
    thread_.join();
    g_current_watch = outer_;
}

void StallWatch::step(const QString& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    what_ = what;
    files_.clear();
    last_ = Clock::now();
}

void StallWatch::touch() {
    std::lock_guard<std::mutex> lock(mutex_);
    last_ = Clock::now();
}

void StallWatch::follow(const QString& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& followed : files_)
        if (followed.first == file) return;
    files_.emplace_back(file, -1);
    last_ = Clock::now();
}

void StallWatch::pause(bool paused) {
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = paused;
    last_ = Clock::now();
}

void StallWatch::limit_after_close_request(int limit_ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    close_limit_ms_ = limit_ms;
}

void StallWatch::watch() {
    const auto tick = std::chrono::milliseconds(std::clamp(limit_ms_ / 8, 10, 1000));
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        wake_.wait_for(lock, tick);
        if (stop_) return;
        for (auto& [file, seen] : files_) {
            const QFileInfo info(file);
            const qint64 size = info.exists() ? info.size() : -1;
            if (size != seen) {
                seen = size;
                last_ = Clock::now();
            }
        }
        const bool closing = close_limit_ms_ > 0 && close_signal_received();
        const int limit = closing ? std::min(limit_ms_, close_limit_ms_) : limit_ms_;
        if ((paused_ && !closing) || Clock::now() - last_ < std::chrono::milliseconds(limit)) continue;
        const QString what = what_;
        lock.unlock();
        on_stall_(what, (limit + 999) / 1000);
        return;
    }
}

void stall_step(const QString& what) {
    if (StallWatch* w = g_current_watch) w->step(what);
}

void stall_touch() {
    if (StallWatch* w = g_current_watch) w->touch();
}

void stall_follow(const QString& file) {
    if (StallWatch* w = g_current_watch) w->follow(file);
}

int stall_limit_ms() {
    const int seconds = read_setting(QString(), QStringLiteral("CAS_BREZ_NAPREDKA"), 600).toInt();
    return seconds > 0 ? seconds * 1000 : 0;
}

QString stall_reason(const QString& what, int seconds, const QString& ending) {
    return QStringLiteral("%1: brez napredka %2 s (strežnik ali program se ne odziva); %3.")
        .arg(what, QString::number(seconds), ending);
}

StallGuard::StallGuard(int limit_ms, Texts texts, Log log)
    : texts_(std::move(texts)),
      log_(std::move(log)),
      outer_(limit_ms > 0 ? g_current_guard.exchange(this) : nullptr),
      watch_(limit_ms, [this](const QString& what, int seconds) { give_up(what, seconds); }) {}

StallGuard::~StallGuard() {
    // The watch ends with its member; the guard stops being the current one first.
    StallGuard* self = this;
    g_current_guard.compare_exchange_strong(self, outer_);
}

void StallGuard::give_up(const QString& what, int seconds) {
    // The run's thread stays where it is: blocked in its call, or at its next hold.
    mutex_.lock();
    const QString reason = stall_reason(what, seconds, texts_.ending);
    QString out = QStringLiteral("Zeter: ");
    if (!texts_.heading.isEmpty()) out += texts_.heading + u' ';
    out += reason + u'\n';
    std::fputs(out.toUtf8().constData(), stderr);
    std::fflush(stderr);
    if (log_) log_(reason);
    for (auto it = cleanups_.rbegin(); it != cleanups_.rend(); ++it) it->second();
    ::_exit(1);
}

StallCleanup::StallCleanup(std::function<void()> cleanup) : guard_(g_current_guard) {
    if (!guard_) return;
    std::lock_guard<std::recursive_mutex> lock(guard_->mutex_);
    id_ = guard_->next_id_++;
    guard_->cleanups_.emplace_back(id_, std::move(cleanup));
}

StallCleanup::~StallCleanup() {
    if (!guard_) return;
    std::lock_guard<std::recursive_mutex> lock(guard_->mutex_);
    auto& list = guard_->cleanups_;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& c) { return c.first == id_; }), list.end());
}

StallHold::StallHold() {
    if (StallGuard* guard = g_current_guard) lock_ = std::unique_lock<std::recursive_mutex>(guard->mutex_);
}

void StallHold::take() {
    if (lock_.mutex() && !lock_.owns_lock()) lock_.lock();
}

void StallHold::release() {
    if (lock_.owns_lock()) lock_.unlock();
}

}  // namespace zeter
