/*
 * Defines fsync, fdatasync and the rename calls for the whole program, so that each call is first
 * checked against a planned fault. The plans live in one process-wide, locked record that
 * FailingCalls fills and clears. A call whose file name matches returns -1 with errno set and does
 * not reach the C library; other calls are passed on to the next definition of the same symbol.
 */
#include "testsupport/faults/failing_calls.h"

#include <dlfcn.h>
#include <fnmatch.h>
#include <limits.h>
#include <stdio.h>  // declares rename, renameat and renameat2 (with __THROW)
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

namespace zeter::test {

namespace {

struct Fault {
    std::string pattern;
    int error = 0;
    int runs = 0;  // matching calls that run before the first fails
};

struct Faults {
    // Guards every other field; it is not recursive, so a holder must not call planned_error.
    std::mutex mutex;
    std::optional<Fault> sync, rename;
    int failures = 0;
};

Faults& faults() {
    static Faults f;
    return f;
}

// "/a/b.txt" gives "b.txt"; a path that ends in a slash, such as "/a/b/", is returned whole.
const char* bare_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash && slash[1] ? slash + 1 : path;
}

// The error the call is to fail with, 0 when it is to run.
int planned_error(std::optional<Fault> Faults::*which, const char* path) {
    if (!path) return 0;
    Faults& f = faults();
    const std::lock_guard lock(f.mutex);
    std::optional<Fault>& fault = f.*which;
    if (!fault || ::fnmatch(fault->pattern.c_str(), bare_name(path), FNM_PERIOD) != 0) return 0;
    // With runs at 2, the first two matching calls take it to 1 and 0 and run; the third and all
    // later ones fail until the plan is replaced or cleared.
    if (fault->runs > 0) {
        --fault->runs;
        return 0;
    }
    ++f.failures;
    return fault->error;
}

// A sync call has only a descriptor, so its path is read from /proc. The lock is released before
// planned_error takes it again, and without a planned sync fault the link is not read at all.
int planned_sync_error(int fd) {
    {
        const std::lock_guard lock(faults().mutex);
        if (!faults().sync) return 0;
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0) return 0;
    // readlink writes no terminator; the size passed above leaves one byte for it.
    path[n] = '\0';
    return planned_error(&Faults::sync, path);
}

template <typename Function>
Function next_definition(const char* symbol) {
    // RTLD_NEXT skips the definition in this program; a plain call to the symbol would come back
    // to the wrapper without end.
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, symbol));
}

int failed_with(int error) {
    errno = error;
    return -1;
}

}  // namespace

// The plans belong to the process, not to the object: the end of one FailingCalls clears
// everything and restarts the count.
FailingCalls::~FailingCalls() {
    Faults& f = faults();
    const std::lock_guard lock(f.mutex);
    f.sync.reset();
    f.rename.reset();
    f.failures = 0;
}

FailingCalls& FailingCalls::fail_sync(const std::string& pattern, int error) {
    const std::lock_guard lock(faults().mutex);
    // Replaces an earlier sync pattern. The error must not be 0, which planned_error uses for "let
    // it run".
    faults().sync = Fault{pattern, error};
    return *this;
}

FailingCalls& FailingCalls::fail_rename(const std::string& pattern, int error, int after) {
    const std::lock_guard lock(faults().mutex);
    faults().rename = Fault{pattern, error, after};
    return *this;
}

int FailingCalls::failures() const {
    const std::lock_guard lock(faults().mutex);
    return faults().failures;
}

}  // namespace zeter::test

using zeter::test::Faults;

extern "C" int fsync(int fd) {
    if (const int error = zeter::test::planned_sync_error(fd)) return zeter::test::failed_with(error);
    static const auto real = zeter::test::next_definition<int (*)(int)>("fsync");
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    if (const int error = zeter::test::planned_sync_error(fd)) return zeter::test::failed_with(error);
    static const auto real = zeter::test::next_definition<int (*)(int)>("fdatasync");
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) __THROW {
    // Only the target name decides; the source is not looked at.
    if (const int error = zeter::test::planned_error(&Faults::rename, to)) return zeter::test::failed_with(error);
    static const auto real = zeter::test::next_definition<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

extern "C" int renameat(int from_folder, const char* from, int to_folder, const char* to) __THROW {
    if (const int error = zeter::test::planned_error(&Faults::rename, to)) return zeter::test::failed_with(error);
    static const auto real = zeter::test::next_definition<int (*)(int, const char*, int, const char*)>("renameat");
    return real(from_folder, from, to_folder, to);
}

extern "C" int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) __THROW {
    if (const int error = zeter::test::planned_error(&Faults::rename, to)) return zeter::test::failed_with(error);
    static const auto real =
        zeter::test::next_definition<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return real(from_folder, from, to_folder, to, flags);
}
