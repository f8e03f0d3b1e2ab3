#include "core/sql/sql_monitor.h"

#include "core/sql/secret_masking.h"

#include <QCoreApplication>
#include <QThread>

namespace zeter {

RecBufSqlMonitor& sql_monitor_buffer() {
    static RecBufSqlMonitor buffer;
    return buffer;
}

void reset_sql_monitor() {
    sql_monitor_buffer() = RecBufSqlMonitor{};
    sql_monitor_buffer().ZapisVsehDogodkov = true;
}

void sql_monitor_add(const QString& kind, const QString& statement, const QString& connection_name,
                     const QDateTime& start, const QDateTime& end) {
    auto& b = sql_monitor_buffer();
    if (!b.Aktiviran) return;
    ++b.MaxPos;
    b.Pos.resize(static_cast<std::size_t>(b.MaxPos));
    b.Pos.back() = SqlMonitorEntry{start, end, kind, mask_secrets(statement), connection_name};
    if (!b.Prikazan || !b.Forma) return;
    // A statement run on a worker thread (a cancellable query) shows its entry from the
    // application's thread, where the monitor window lives.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app,
            [n = b.MaxPos] {
                auto& buffer = sql_monitor_buffer();
                if (buffer.Prikazan && buffer.Forma && n <= buffer.MaxPos) buffer.Forma(n);
            },
            Qt::QueuedConnection);
        return;
    }
    b.Forma(b.MaxPos);
}

}  // namespace zeter
