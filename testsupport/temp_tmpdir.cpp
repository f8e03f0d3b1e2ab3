/*
 * Swaps TMPDIR while an object lives and, on destruction, tells a variable that was unset from an
 * empty one.
 */
#include "testsupport/temp_tmpdir.h"

namespace zeter::test {

TempTmpdir::TempTmpdir() : had_previous_(qEnvironmentVariableIsSet("TMPDIR")), previous_(qgetenv("TMPDIR")) {
    qputenv("TMPDIR", dir_.path().toLocal8Bit());
}

TempTmpdir::~TempTmpdir() {
    if (had_previous_)
        qputenv("TMPDIR", previous_);
    else
        qunsetenv("TMPDIR");
}

}  // namespace zeter::test
