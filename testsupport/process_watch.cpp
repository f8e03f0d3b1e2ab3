/*
 * Reads process states from the stat files of /proc, where a process may vanish between any two
 * steps; a file that cannot be opened therefore counts as no match or as ended.
 */
#include "testsupport/process_watch.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

namespace zeter::test {

pid_t child_named(pid_t parent, const QByteArray& comm) {
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number) continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        // The name may itself hold spaces and parentheses, so it runs from the first opening to
        // the last closing one.
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open) continue;
        // For "12 (a b) S 7 ..." this yields S, the state, then 7, the parent's pid.
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest[1].toInt() == parent && line.mid(open + 1, close - open - 1) == comm) return pid;
    }
    return 0;
}

bool process_ended(pid_t pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z" || line.mid(close + 2, 1) == "X";
}

}  // namespace zeter::test
