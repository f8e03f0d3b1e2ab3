// Loaded into a test's child process (LD_PRELOAD): the process stops just before it
// renames a file onto the bare name in ZETER_HOLD_RENAME_TO (the ZETER_HOLD_RENAME_NTH-th
// time), or just after it creates a
// file whose bare name matches the pattern in ZETER_HOLD_CREATED, having first made the
// file ZETER_HOLD_MARK; the test then kills it from outside at exactly that point, or,
// with ZETER_HOLD_RELEASE, lets it go on once that file exists.
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

const char* bare_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void hold() {
    if (const char* mark = std::getenv("ZETER_HOLD_MARK")) {
        const int fd = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    const char* release = std::getenv("ZETER_HOLD_RELEASE");
    if (!release)
        for (;;) ::pause();
    while (::access(release, F_OK) != 0) ::usleep(10000);
}

// ZETER_HOLD_RENAME_NTH (1 when unset) names which rename onto the name holds.
void hold_before_rename_to(const char* to) {
    static int seen = 0;
    const char* name = std::getenv("ZETER_HOLD_RENAME_TO");
    if (!name || !to || std::strcmp(bare_name(to), name) != 0) return;
    const char* nth = std::getenv("ZETER_HOLD_RENAME_NTH");
    if (++seen >= (nth ? std::atoi(nth) : 1)) hold();
}

// ZETER_HOLD_CREATED_IN, when set, names the only program (its short name) that holds there.
void hold_after_creating(const char* path, int flags, int fd) {
    const char* pattern = std::getenv("ZETER_HOLD_CREATED");
    const char* only_in = std::getenv("ZETER_HOLD_CREATED_IN");
    if (only_in && std::strcmp(program_invocation_short_name, only_in) != 0) return;
    if (pattern && path && fd >= 0 && (flags & O_CREAT) && ::fnmatch(pattern, bare_name(path), FNM_PERIOD) == 0) hold();
}

template <typename Function>
Function next_definition(const char* symbol) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, symbol));
}

mode_t mode_argument(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    hold_before_rename_to(to);
    static const auto real = next_definition<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

extern "C" int renameat(int from_folder, const char* from, int to_folder, const char* to) {
    hold_before_rename_to(to);
    static const auto real = next_definition<int (*)(int, const char*, int, const char*)>("renameat");
    return real(from_folder, from, to_folder, to);
}

extern "C" int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    static const auto real = next_definition<int (*)(const char*, int, ...)>("open");
    const int fd = real(path, flags, mode);
    hold_after_creating(path, flags, fd);
    return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    static const auto real = next_definition<int (*)(const char*, int, ...)>("open64");
    const int fd = real(path, flags, mode);
    hold_after_creating(path, flags, fd);
    return fd;
}
