/*
 * Counts the running report threads under one mutex and lets a caller wait, within a time limit,
 * for the count to reach zero.
 */
#include "core/sql/error_report_threads.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zeter {

namespace {

std::mutex g_running_mutex;
std::condition_variable g_running_changed;
int g_running = 0;

}  // namespace

void error_report_started() {
    std::lock_guard<std::mutex> lock(g_running_mutex);
    ++g_running;
}

void error_report_ended() {
    std::lock_guard<std::mutex> lock(g_running_mutex);
    --g_running;
    g_running_changed.notify_all();
}

bool wait_for_error_reports(int timeout_ms) {
    std::unique_lock<std::mutex> lock(g_running_mutex);
    // The condition is tested before waiting, so a count of 0 returns true at once.
    return g_running_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [] { return g_running == 0; });
}

}  // namespace zeter
