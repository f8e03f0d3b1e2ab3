#pragma once
// The texts of the SQL monitor: one line per recorded entry with its start, duration and
// the gap since the previous one, the window's caption and the notice of its state.

#include <QString>

namespace zeter {

struct RecBufSqlMonitor;

// A span as "H:mm:ss:zzz" without a leading "0:" and then "00:", padded to 10 characters:
// 1.5 s is "    01:500", 2 min 3 s " 02:03:000".
QString sql_monitor_span(qint64 milliseconds);
// Entry n (from 0): "001; 12:00:00:000;     01:500;           ; Q-Tmp; BAZA; text;".
QString sql_monitor_line(const RecBufSqlMonitor& buffer, int n);
QString sql_monitor_caption_text(const RecBufSqlMonitor& buffer);
// "Sql-Monitor je vklopljen in prazen." ...
QString sql_monitor_notice_text(const RecBufSqlMonitor& buffer);

}  // namespace zeter
