#pragma once
// The program's private temporary folders (the places where Windows would use its temp
// folder), both mode 0700 and owned by the user.

#include <QString>

namespace zeter {

// The folder of this run: a fresh name under the system's temporary folder (or
// $XDG_RUNTIME_DIR when that one fails), "zeter-<uid>.<pid>.XXXXXX", made by mkdtemp so
// that nobody can make it first. Made on first use and again when the temporary folder
// changes; removed at exit unless a file in it went to a desktop program, and by a later
// run once this process has ended. Empty when it cannot be made (then nothing is written
// there, and private_temp_error() says why).
QString private_temp_folder();
QString private_temp_error();

// The one folder every run of the user shares ("zeter-<uid>" in the system's temporary
// folder), for what runs must share: the database engine's lock files and the error log
// of last resort. Empty when another user made it first or it is open to others.
QString user_temp_folder();

}  // namespace zeter
