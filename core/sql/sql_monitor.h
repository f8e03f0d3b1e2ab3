#pragma once
// The SQL monitor's buffer: while the monitor is on, every statement, query and table
// open is recorded with its times.

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

namespace zeter {

struct SqlMonitorEntry {
    QDateTime SqlStart;
    QDateTime SqlReturn;
    QString SqlType;
    QString SqlText;
    QString ImeBaze;
};

struct RecBufSqlMonitor {
    bool Aktiviran = false;
    bool Prikazan = false;
    bool ZapisVsehDogodkov = false;
    bool ZapisQry = false;
    bool ZapisTbl = false;
    bool ZapisXQry = false;
    bool ZapisPrepQry = false;
    int MaxPos = 0;
    std::vector<SqlMonitorEntry> Pos;
    // The monitor window's way of showing entry n at once (set by the window).
    std::function<void(int)> Forma;
};

RecBufSqlMonitor& sql_monitor_buffer();
// Clears the buffer and sets ZapisVsehDogodkov (start-up).
void reset_sql_monitor();

void sql_monitor_add(const QString& kind, const QString& statement, const QString& connection_name,
                     const QDateTime& start, const QDateTime& end);

}  // namespace zeter
