// Loaded with the rename hold (LD_PRELOAD): a look at a file (stat and its kin) whose bare
// name matches the pattern in ZETER_HOLD_STAT waits as a file system that stops answering
// does: for ever, or until the file ZETER_HOLD_STAT_RELEASE exists. ZETER_HOLD_STAT_MARK,
// when set, is made at the first such wait.
//
// sys/stat.h is left out on purpose: its declarations would clash with these definitions,
// whose buffers the hook only passes on.
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace stat_hold {
namespace {

const char* bare_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void hold_looking_at(const char* path) {
    const char* pattern = std::getenv("ZETER_HOLD_STAT");
    if (!pattern || !path || ::fnmatch(pattern, bare_name(path), FNM_PERIOD) != 0) return;
    if (const char* mark = std::getenv("ZETER_HOLD_STAT_MARK")) {
        const int fd = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    const char* release = std::getenv("ZETER_HOLD_STAT_RELEASE");
    if (!release)
        for (;;) ::pause();
    while (::access(release, F_OK) != 0) ::usleep(10000);
}

template <typename Function>
Function next_definition(const char* symbol) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, symbol));
}

}  // namespace
}  // namespace stat_hold

using stat_hold::hold_looking_at;
using stat_hold::next_definition;

#define ZETER_HOLD_PATH_LOOK(name)                                                    \
    extern "C" int name(const char* path, void* buffer) {                             \
        hold_looking_at(path);                                                        \
        static const auto real = next_definition<int (*)(const char*, void*)>(#name); \
        return real(path, buffer);                                                    \
    }
#define ZETER_HOLD_VERSIONED_LOOK(name)                                                    \
    extern "C" int name(int version, const char* path, void* buffer) {                     \
        hold_looking_at(path);                                                             \
        static const auto real = next_definition<int (*)(int, const char*, void*)>(#name); \
        return real(version, path, buffer);                                                \
    }
#define ZETER_HOLD_AT_LOOK(name)                                                                \
    extern "C" int name(int folder, const char* path, void* buffer, int flags) {                \
        hold_looking_at(path);                                                                  \
        static const auto real = next_definition<int (*)(int, const char*, void*, int)>(#name); \
        return real(folder, path, buffer, flags);                                               \
    }

ZETER_HOLD_PATH_LOOK(stat)
ZETER_HOLD_PATH_LOOK(stat64)
ZETER_HOLD_PATH_LOOK(lstat)
ZETER_HOLD_PATH_LOOK(lstat64)
ZETER_HOLD_VERSIONED_LOOK(__xstat)
ZETER_HOLD_VERSIONED_LOOK(__xstat64)
ZETER_HOLD_VERSIONED_LOOK(__lxstat)
ZETER_HOLD_VERSIONED_LOOK(__lxstat64)
ZETER_HOLD_AT_LOOK(fstatat)
ZETER_HOLD_AT_LOOK(fstatat64)

extern "C" int __fxstatat(int version, int folder, const char* path, void* buffer, int flags) {
    hold_looking_at(path);
    static const auto real = next_definition<int (*)(int, int, const char*, void*, int)>("__fxstatat");
    return real(version, folder, path, buffer, flags);
}

extern "C" int __fxstatat64(int version, int folder, const char* path, void* buffer, int flags) {
    hold_looking_at(path);
    static const auto real = next_definition<int (*)(int, int, const char*, void*, int)>("__fxstatat64");
    return real(version, folder, path, buffer, flags);
}

extern "C" int statx(int folder, const char* path, int flags, unsigned mask, void* buffer) {
    hold_looking_at(path);
    static const auto real = next_definition<int (*)(int, const char*, int, unsigned, void*)>("statx");
    return real(folder, path, flags, mask, buffer);
}
