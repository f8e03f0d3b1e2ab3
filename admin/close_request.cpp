#include "admin/close_request.h"

#include "admin/command_line.h"
#include "core/db/connection.h"
#include "core/ui/qt/qt_splash_view.h"
#include "core/ui/splash.h"
#include "forms/base/modal_wait.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace zeter {

namespace {

constexpr int kRetryMs = 100;
// How long the modal windows have to close on a request before every event loop is ended.
constexpr int kModalCloseBoundMs = 10000;

int g_pipe[2] = {-1, -1};
std::function<void()> g_on_request;
bool g_pending = false;
bool g_scheduled = false;  // one round at a time, however many requests come
QElapsedTimer g_since;     // since the pending request came

std::atomic<bool> g_signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set in a signal handler");

extern "C" void on_terminate_signal(int) {
    const int saved = errno;
    g_signalled.store(true, std::memory_order_relaxed);
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void deliver();

void deliver_after(int ms) {
    if (g_scheduled) return;
    g_scheduled = true;
    QTimer::singleShot(ms, [] {
        g_scheduled = false;
        deliver();
    });
}

void deliver_later() { deliver_after(kRetryMs); }

// The top modal window is closed as Esc closes it: its loop returns "cancelled" to the
// code that opened it, which goes on as after a cancel. One window a round, so that the
// code under it sees its own window's answer before the next one goes.
void close_modal_window(QWidget* modal) {
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

// A modal window that stays (its code asks again on every close) no longer holds the
// program: every event loop ends, and a loop opened after it returns at once.
void close_modal_windows(QWidget* modal) {
    if (g_since.elapsed() < kModalCloseBoundMs)
        close_modal_window(modal);
    else
        QCoreApplication::exit(kExitSuccess);
}

// The close path runs only from the main loop itself. A progress window's work is never
// cut short: one that offers its cancel is cancelled as by a confirmed question and stops
// at its next step, one that does not ends on its own. The modal windows over it (its
// cancel question, its boxes) are closed first, as any other; past the bound every loop ends.
void deliver() {
    if (!g_pending) return;
    if (splash_open()) set_splash_cancel_on_request(true);
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && !is_progress_window(modal)) {
        // The next round is due first: a question the window asks on closing is the top
        // modal window of that round, not a wait of its own.
        deliver_later();
        close_modal_windows(modal);
        return;
    }
    if (splash_open()) {
        if (g_since.elapsed() >= kModalCloseBoundMs) QCoreApplication::exit(kExitSuccess);
        return deliver_later();
    }
    if (!g_on_request || QThread::currentThread()->loopLevel() > 1) return deliver_later();
    g_pending = false;
    g_on_request();
}

}  // namespace

bool install_close_request() {
    if (g_pipe[0] < 0) {
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            g_pipe[0] = g_pipe[1] = -1;
            return false;
        }
        struct sigaction action = {};
        action.sa_handler = on_terminate_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(SIGTERM, &action, nullptr) != 0) return false;
        // The request closes the databases on the program's own path, not the client
        // library on its own.
        db::keep_engine_on_signals();
    }
    // Before the application exists the byte waits in the pipe for the notifier.
    static QSocketNotifier* notifier = nullptr;
    if (!notifier && QCoreApplication::instance()) {
        notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, [] {
            char bytes[16];
            while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
            }
            if (!g_pending) g_since.start();
            g_pending = true;
            // From now on windows close as "close without saving" does.
            set_closing_on_request(true);
            // Never inside the processing of events by the work that is running now.
            deliver_after(0);
        });
        QObject::connect(notifier, &QObject::destroyed, [] { notifier = nullptr; });
    }
    return true;
}

void set_close_path(std::function<void()> on_request) {
    g_on_request = std::move(on_request);
    if (g_pending && g_on_request) deliver_after(0);
}

bool close_request_pending() { return g_pending; }

bool close_signal_received() { return g_signalled.load(std::memory_order_relaxed); }

}  // namespace zeter
