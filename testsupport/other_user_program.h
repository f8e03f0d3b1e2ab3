#pragma once
// A program that a test runs as another user (nobody, when the test runs as root): copied
// into a folder of the test's own that the other user may reach, so that the test runs
// wherever the build lies (a clone inside a home folder of mode 0700 is no road for them).

#include <QString>

namespace zeter::test {

// The copy of program in folder (made when missing, mode 0755), or empty with why in
// error when the other user could not start it from there (a folder on the way to it that
// others may not enter, a copy that failed).
QString program_for_other_user(const QString& program, const QString& folder, QString* error);

}  // namespace zeter::test
