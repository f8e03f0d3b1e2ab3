#pragma once
// The SQL monitor's buffer: while the monitor is on, every statement, query and table
// open is recorded with its times.

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace zeter {

struct SqlMonitorEntry {
    QDateTime SqlStart;
    QDateTime SqlReturn;
    QString SqlType;
    QString SqlText;
    QString ImeBaze;
};

// Statements run on the application's thread and on a worker (a cancellable console
// query) record at once: the switches are atomic, and the entries, their count and the
// window's callback are read and written only under `lock`.
struct RecBufSqlMonitor {
    std::atomic<bool> Aktiviran = false;
    std::atomic<bool> Prikazan = false;
    std::atomic<bool> ZapisVsehDogodkov = false;
    std::atomic<bool> ZapisQry = false;
    std::atomic<bool> ZapisTbl = false;
    std::atomic<bool> ZapisXQry = false;
    std::atomic<bool> ZapisPrepQry = false;
    std::atomic<int> MaxPos = 0;
    std::vector<SqlMonitorEntry> Pos;
    // The monitor window's way of showing entry n (from 1) on the application's thread.
    std::function<void(int)> Forma;
    mutable std::mutex lock;
};

RecBufSqlMonitor& sql_monitor_buffer();
// Clears the buffer and sets ZapisVsehDogodkov (start-up).
void reset_sql_monitor();
// Empties the entries (the switches stay).
void sql_monitor_empty();
// Sets the window's callback (nullptr when it closes).
void sql_monitor_set_display(std::function<void(int)> display);
// A copy of the entries, oldest first.
std::vector<SqlMonitorEntry> sql_monitor_entries();

void sql_monitor_add(const QString& kind, const QString& statement, const QString& connection_name,
                     const QDateTime& start, const QDateTime& end);

}  // namespace zeter
