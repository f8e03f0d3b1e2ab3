#pragma once
// Time and waits of the core library. Tests install a clock whose waits only advance
// its time, so that retry loops run in milliseconds.

#include <QDateTime>
#include <QtGlobal>

#include <memory>

namespace zeter {

class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 now_ms() = 0;       // monotonic milliseconds
    virtual void wait_ms(int ms) = 0;  // the real clock keeps processing events
    // The local date and time, for checks of times that a peer sends.
    virtual QDateTime local_now() { return QDateTime::currentDateTime(); }
};

Clock& clock();
// Installs a clock; returns the previous one. nullptr restores the real clock.
std::unique_ptr<Clock> set_clock(std::unique_ptr<Clock> c);

}  // namespace zeter
