/*
 * Turns the monitor's buffer into display text without changing it. Entry lines take their
 * duration and gap from sql_monitor_span, while the caption and the notice are derived from the
 * flags and the entry count. Taking the buffer's lock is left to the caller.
 */
#include "schema/monitor/sql_monitor_text.h"

#include "core/sql/sql_monitor.h"

#include <QTime>

namespace zeter {

QString sql_monitor_span(qint64 ms) {
    // Entries may overlap, one starting before the previous has returned; the negative gap is then
    // shown as zero.
    if (ms < 0) ms = 0;
    // Hours are split off because QTime wraps at 24 hours. 3723004 ms is 1 hour and 123004 ms,
    // giving "1:02:03:004"; with its 11 characters it gets no padding and is not cut.
    const qint64 hours = ms / 3600000;
    const QTime rest = QTime(0, 0).addMSecs(static_cast<int>(ms % 3600000));
    QString text = QString::number(hours) + ":" + rest.toString(QStringLiteral("mm:ss:zzz"));
    if (text.startsWith(QLatin1String("0:"))) text.remove(0, 2);
    if (text.startsWith(QLatin1String("00:"))) text.remove(0, 3);
    return text.rightJustified(10, u' ');
}

QString sql_monitor_line(const RecBufSqlMonitor& b, int n) {
    if (n < 0 || n >= static_cast<int>(b.Pos.size())) return {};
    const SqlMonitorEntry& e = b.Pos[static_cast<std::size_t>(n)];
    // The first entry has no predecessor, so blanks of the same width keep the columns aligned.
    const QString gap = n > 0 ? sql_monitor_span(b.Pos[static_cast<std::size_t>(n) - 1].SqlReturn.msecsTo(e.SqlStart))
                              : QString(10, u' ');
    return QString::number(n + 1).rightJustified(3, u'0') + "; " + e.SqlStart.toString(QStringLiteral("HH:mm:ss:zzz")) +
           "; " + sql_monitor_span(e.SqlStart.msecsTo(e.SqlReturn)) + "; " + gap + "; " + e.SqlType + "; " + e.ImeBaze +
           "; " + e.SqlText + ";";
}

QString sql_monitor_caption_text(const RecBufSqlMonitor& b) {
    QString mode;
    if (b.ZapisVsehDogodkov) {
        mode = QStringLiteral("Vsi dogodki;");
    } else {
        if (b.ZapisQry) mode += QStringLiteral(" Qry;");
        if (b.ZapisTbl) mode += QStringLiteral(" Tbl;");
        if (b.ZapisXQry) mode += QStringLiteral(" XQry;");
        if (b.ZapisPrepQry) mode += QStringLiteral(" PrepQry;");
    }
    const QString count = QString::number(b.MaxPos) + ")";
    if (!b.Aktiviran) return "Sql-Monitor (Izklopljen; Postavk=" + count;
    // Switched on with no kind chosen. With Qry, Tbl and 12 entries the line below gives
    // "Sql-Monitor (Vklopljen: Qry; Tbl; Postavk=12)".
    if (mode.isEmpty()) return "Sql-Monitor (Vklopljen-Filter; Postavk=" + count;
    return "Sql-Monitor (Vklopljen: " + mode.trimmed() + " Postavk=" + count;
}

QString sql_monitor_notice_text(const RecBufSqlMonitor& b) {
    const QString state = b.Aktiviran ? QStringLiteral("Sql-Monitor je vklopljen") : QStringLiteral("Sql-Monitor je izklopljen");
    return state + (b.MaxPos == 0 ? QStringLiteral(" in prazen.")
                                  : " in vsebuje " + QString::number(b.MaxPos) + " postavk.");
}

}  // namespace zeter
