#include "core/ui/off_ui_thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

namespace zeter {

void run_off_ui_thread(const std::function<void()>& work, const std::function<void()>& tick) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    // Queued: the thread may end before the loop runs; the loop then ends at once.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer timer;
    if (tick) {
        timer.setInterval(50);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] { tick(); });
        timer.start();
    }
    thread->start();
    loop.exec();
    // An application that ends its loops (quit) ends this one early: the work is still
    // waited for.
    thread->wait();
    timer.stop();
    if (tick) tick();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace zeter
