#include "admin/stall_watch.h"

#include "admin/close_request.h"

#include "core/settings/settings.h"
#include "core/ui/messages.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>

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

// The followed files of the current step and the last growth seen of them. Shared with the
// thread that looks at them, which may outlive the watch while a file system keeps it.
struct StallWatch::Probe {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool ended = false;
    quint64 step = 0;
    std::vector<std::pair<QString, qint64>> files;  // followed, with the size last seen
    std::optional<Clock::time_point> grew;          // within step

    static void run(const std::shared_ptr<Probe>& probe, std::chrono::milliseconds tick);
};

void StallWatch::Probe::run(const std::shared_ptr<Probe>& probe, std::chrono::milliseconds tick) {
    Probe& p = *probe;
    std::unique_lock<std::mutex> lock(p.mutex);
    while (!p.stop) {
        p.wake.wait_for(lock, tick);
        if (p.stop) break;
        const quint64 step = p.step;
        std::vector<QString> names;
        for (const auto& followed : p.files) names.push_back(followed.first);
        // Looked at without the lock: a stat may wait as long as its file system does.
        lock.unlock();
        std::vector<qint64> sizes;
        for (const QString& name : names) {
            const QFileInfo info(name);
            sizes.push_back(info.exists() ? info.size() : -1);
        }
        lock.lock();
        if (p.step != step) continue;
        // Files are only added within a step: the first names are the same entries.
        for (std::size_t i = 0; i < sizes.size() && i < p.files.size(); ++i) {
            if (p.files[i].second == sizes[i]) continue;
            p.files[i].second = sizes[i];
            p.grew = Clock::now();
        }
    }
    p.ended = true;
    p.wake.notify_all();
}

StallWatch::StallWatch(int limit_ms, Handler on_stall) : limit_ms_(limit_ms), on_stall_(std::move(on_stall)) {
    if (limit_ms_ <= 0 || !on_stall_) return;
    outer_ = g_current_watch.exchange(this);
    set_message_wait_observer(&pause_current_watch);
    const auto tick = std::chrono::milliseconds(std::clamp(limit_ms_ / 8, 10, 1000));
    probe_ = std::make_shared<Probe>();
    std::thread([probe = probe_, tick] { Probe::run(probe, tick); }).detach();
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
    // The probe ends with its next look; one held by a file system that does not answer
    // is left to end on its own, with nothing of the watch.
    std::unique_lock<std::mutex> lock(probe_->mutex);
    probe_->stop = true;
    probe_->wake.notify_all();
    probe_->wake.wait_for(lock, std::chrono::seconds(2), [this] { return probe_->ended; });
}

void StallWatch::step(const QString& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    what_ = what;
    last_ = Clock::now();
    if (!probe_) return;
    std::lock_guard<std::mutex> files(probe_->mutex);
    ++probe_->step;
    probe_->files.clear();
    probe_->grew.reset();
}

void StallWatch::touch() {
    std::lock_guard<std::mutex> lock(mutex_);
    last_ = Clock::now();
}

void StallWatch::follow(const QString& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    last_ = Clock::now();
    if (!probe_) return;
    std::lock_guard<std::mutex> files(probe_->mutex);
    for (const auto& followed : probe_->files)
        if (followed.first == file) return;
    probe_->files.emplace_back(file, -1);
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
        {
            std::lock_guard<std::mutex> files(probe_->mutex);
            if (probe_->grew && *probe_->grew > last_) last_ = *probe_->grew;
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
    const QString reason = stall_reason(what, seconds, texts_.ending);
    QString out = QStringLiteral("Zeter: ");
    if (!texts_.heading.isEmpty()) out += texts_.heading + u' ';
    out += reason + u'\n';
    std::fputs(out.toUtf8().constData(), stderr);
    std::fflush(stderr);
    // The log and the cleanups may wait for the same file system the run waits for: the
    // process ends in any case, what it began left as a kill leaves it.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(10));
        ::_exit(1);
    }).detach();
    // The run's thread stays where it is: blocked in its call, or at its next hold.
    mutex_.lock();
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
