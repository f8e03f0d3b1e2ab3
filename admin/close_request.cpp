#include "admin/close_request.h"

#include "core/db/connection.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace zeter {

namespace {

constexpr int kRetryMs = 100;

int g_pipe[2] = {-1, -1};
std::function<void()> g_on_request;
bool g_pending = false;

extern "C" void on_terminate_signal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

// Only from the main loop itself: not inside a modal dialog's loop, not while no close
// path is set.
void deliver() {
    if (!g_pending || !g_on_request) return;
    if (QApplication::activeModalWidget() || QThread::currentThread()->loopLevel() > 1) {
        QTimer::singleShot(kRetryMs, [] { deliver(); });
        return;
    }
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
            g_pending = true;
            // Never inside the processing of events by the work that is running now.
            QTimer::singleShot(0, [] { deliver(); });
        });
        QObject::connect(notifier, &QObject::destroyed, [] { notifier = nullptr; });
    }
    return true;
}

void set_close_path(std::function<void()> on_request) {
    g_on_request = std::move(on_request);
    if (g_pending && g_on_request) QTimer::singleShot(0, [] { deliver(); });
}

bool close_request_pending() { return g_pending; }

}  // namespace zeter
