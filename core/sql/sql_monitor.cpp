/*
 * Keeps recorded statements in one process-wide buffer and tells the monitor window about new
 * ones. sql_monitor_add masks and appends an entry, then calls the window's callback, directly on
 * the application's thread or queued to it from a worker. Readers take a copy through
 * sql_monitor_entries and need no lock while they use it.
 */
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
    RecBufSqlMonitor& b = sql_monitor_buffer();
    std::lock_guard guard(b.lock);
    b.Aktiviran = false;
    b.Prikazan = false;
    b.ZapisVsehDogodkov = true;
    b.ZapisQry = false;
    b.ZapisTbl = false;
    b.ZapisXQry = false;
    b.ZapisPrepQry = false;
    b.MaxPos = 0;
    b.Pos.clear();
    b.Forma = nullptr;
}

void sql_monitor_empty() {
    RecBufSqlMonitor& b = sql_monitor_buffer();
    std::lock_guard guard(b.lock);
    b.MaxPos = 0;
    b.Pos.clear();
}

void sql_monitor_set_display(std::function<void(int)> display) {
    RecBufSqlMonitor& b = sql_monitor_buffer();
    std::lock_guard guard(b.lock);
    b.Forma = std::move(display);
}

std::vector<SqlMonitorEntry> sql_monitor_entries() {
    const RecBufSqlMonitor& b = sql_monitor_buffer();
    std::lock_guard guard(b.lock);
    return b.Pos;
}

void sql_monitor_add(const QString& kind, const QString& statement, const QString& connection_name,
                     const QDateTime& start, const QDateTime& end) {
    auto& b = sql_monitor_buffer();
    // Tested before masking and locking, so a switched-off monitor costs a statement one atomic
    // read.
    if (!b.Aktiviran) return;
    SqlMonitorEntry entry{start, end, kind, mask_secrets(statement), connection_name};
    int n = 0;
    bool shown = false;
    {
        std::lock_guard guard(b.lock);
        b.Pos.push_back(std::move(entry));
        // The number is taken under the lock, so two threads adding at once get different ones;
        // the first entry is 1.
        n = static_cast<int>(b.Pos.size());
        b.MaxPos = n;
        shown = b.Prikazan && b.Forma;
    }
    if (!shown) return;
    // The window lives on the application's thread: a worker's entry is shown from there,
    // by its own number, and always outside the lock (showing reads the buffer again).
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app,
            [n] {
                auto& buffer = sql_monitor_buffer();
                std::function<void(int)> display;
                {
                    std::lock_guard guard(buffer.lock);
                    // The window may have closed or the buffer been emptied since the call was
                    // queued: n = 5 with 3 entries left shows nothing.
                    if (buffer.Prikazan && n <= static_cast<int>(buffer.Pos.size())) display = buffer.Forma;
                }
                if (display) display(n);
            },
            Qt::QueuedConnection);
        return;
    }
    std::function<void(int)> display;
    {
        // Fetched anew, as the callback may have been cleared since the append; calling an empty
        // one would throw.
        std::lock_guard guard(b.lock);
        display = b.Forma;
    }
    if (display) display(n);
}

}  // namespace zeter
