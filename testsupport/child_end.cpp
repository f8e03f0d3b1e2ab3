#include "testsupport/child_end.h"

#include <QProcess>

namespace zeter::test {

bool wait_for_child_end(QProcess& child, std::chrono::milliseconds bound) {
    if (child.state() == QProcess::NotRunning) return true;
    if (child.waitForFinished(int(bound.count()))) return true;
    // waitForFinished also gives false when the child ended meanwhile without its signal.
    if (child.state() == QProcess::NotRunning) return true;
    child.kill();
    child.waitForFinished();
    return false;
}

}  // namespace zeter::test
