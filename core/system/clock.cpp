/*
 * Supplies the library's time source and its waits. clock() picks the installed clock at each call
 * and falls back to a steady real one, which measures from its own creation. The real wait either
 * sleeps outright or alternates event processing with short sleeps, depending on the calling
 * thread.
 */
#include "core/system/clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace zeter {

namespace {

constexpr int kWaitSliceMs = 10;

class RealClock : public Clock {
public:
    RealClock() { timer_.start(); }

    qint64 now_ms() override { return timer_.elapsed(); }

    void wait_ms(int ms) override {
        if (ms <= 0)
            return;
        QElapsedTimer waited;
        waited.start();
        QCoreApplication* app = QCoreApplication::instance();
        // Events are pumped just on the application's own thread with a dispatcher present; other
        // callers simply sleep.
        const bool pump = app && QThread::currentThread() == app->thread() &&
                          QAbstractEventDispatcher::instance() != nullptr;
        if (!pump) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return;
        }
        // The user's clicks and the program's timers keep running during the wait.
        for (qint64 left = ms; left > 0; left = ms - waited.elapsed()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(std::min<qint64>(left, kWaitSliceMs)));
            // Measured again because handlers take time, and a slow one can stretch the wait
            // beyond ms. The sleep keeps an idle loop from spinning: 25 ms is slept as about 10,
            // 10 and 5.
            const qint64 rest = ms - waited.elapsed();
            if (rest > 0)
                QThread::msleep(static_cast<unsigned long>(std::min<qint64>(rest, kWaitSliceMs)));
        }
    }

private:
    QElapsedTimer timer_;
};

RealClock& real_clock() {
    static RealClock clock;
    return clock;
}

std::unique_ptr<Clock>& installed_clock() {
    static std::unique_ptr<Clock> clock;
    return clock;
}

}  // namespace

Clock& clock() {
    std::unique_ptr<Clock>& installed = installed_clock();
    return installed ? *installed : real_clock();
}

std::unique_ptr<Clock> set_clock(std::unique_ptr<Clock> c) { return std::exchange(installed_clock(), std::move(c)); }

}  // namespace zeter
