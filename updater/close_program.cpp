/*
 * Finds the processes that run a given file by scanning /proc and asks them to end with SIGTERM.
 * Closing works in rounds: signal those found, then poll with a fresh scan until the program is
 * gone or the interval is over.
 */
#include "updater/close_program.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cctype>
#include <cstdlib>
#include <string>
#include <csignal>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace upvane {
namespace {

struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::vector<pid_t> processes_running(const QString& path) {
    std::vector<pid_t> found;
    struct stat program {};
    if (::stat(QFile::encodeName(path).constData(), &program) != 0)
        return found;

    std::unique_ptr<DIR, CloseDir> proc(::opendir("/proc"));
    if (!proc)
        return found;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(proc.get())) {
        const char* name = entry->d_name;
        if (!std::isdigit(static_cast<unsigned char>(name[0])))
            continue;
        const pid_t pid = static_cast<pid_t>(std::strtol(name, nullptr, 10));
        if (pid == self)
            continue;
        // stat follows /proc/<pid>/exe to the running file; it fails for zombies and
        // for processes of other users, which are left alone.
        const std::string exe = std::string("/proc/") + name + "/exe";
        struct stat running {};
        // Device and inode identify the file, so another path or hard link to it matches, while a
        // process still running a file since replaced at this path does not.
        if (::stat(exe.c_str(), &running) == 0 && running.st_dev == program.st_dev &&
            running.st_ino == program.st_ino)
            found.push_back(pid);
    }
    return found;
}

bool close_program(const QString& path, int attempts, int interval_ms,
                   const std::function<void()>& pump) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const std::vector<pid_t> running = processes_running(path);
        for (const pid_t pid : running)
            ::kill(pid, SIGTERM);

        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < interval_ms) {
            pump();
            // A round that found nothing to signal waits its whole interval, and the next one
            // scans again, so a program started meanwhile is still signalled.
            if (!running.empty() && !program_in_use(path))
                return true;
            QThread::msleep(50);
        }
    }
    // With zero attempts nothing is signalled and this only reports the present state.
    return !program_in_use(path);
}

}  // namespace upvane
