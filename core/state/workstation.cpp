/*
 * Gives the host name up to its first dot, upper-cased and read once per run.
 */
#include "core/state/workstation.h"

#include <QSysInfo>

namespace zeter {

QString station_name() {
    static const QString name = QSysInfo::machineHostName().section('.', 0, 0).toUpper();
    return name;
}

}  // namespace zeter
