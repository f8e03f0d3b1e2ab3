#pragma once
// A temporary folder of the test's own: TMPDIR points at it while the object lives, so
// files other test processes leave in their temporary folders are not seen; the previous
// value comes back afterwards.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace zeter::test {

class TempTmpdir {
public:
    TempTmpdir();
    ~TempTmpdir();
    TempTmpdir(const TempTmpdir&) = delete;
    TempTmpdir& operator=(const TempTmpdir&) = delete;

    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;  // made under the previous TMPDIR
    bool had_previous_ = false;
    QByteArray previous_;
};

}  // namespace zeter::test
