#pragma once
// System calls that fail on purpose, in the test program itself: while a FailingCalls is
// alive, fsync and fdatasync of a file, and renames onto a name, whose bare name matches
// its pattern (fnmatch, a leading dot matched only by a dot) fail with its error and
// change nothing. Link zeter_testsupport_faults; its definitions take the place of the C
// library's in the whole program (our libraries and the shared ones alike).

#include <string>

namespace zeter::test {

class FailingCalls {
public:
    FailingCalls() = default;
    ~FailingCalls();
    FailingCalls(const FailingCalls&) = delete;
    FailingCalls& operator=(const FailingCalls&) = delete;

    // fsync and fdatasync of a file (or folder) of a matching name fail with error.
    FailingCalls& fail_sync(const std::string& pattern, int error);
    // rename, renameat and renameat2 onto a matching name fail with error, once the first
    // `after` of them have run.
    FailingCalls& fail_rename(const std::string& pattern, int error, int after = 0);

    // How many calls failed so far.
    int failures() const;
};

}  // namespace zeter::test
