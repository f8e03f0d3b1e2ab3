// Closing the running program: its processes are found by the file they run and
// asked to end with SIGTERM, the graceful close.
#pragma once

#include <QString>

#include <functional>
#include <vector>

#include <sys/types.h>

namespace upvane {

// Processes (other than this one) whose executable is the file at path. A missing
// file runs nowhere.
std::vector<pid_t> processes_running(const QString& path);

// The program counts as in use while such a process runs.
inline bool program_in_use(const QString& path) { return !processes_running(path).empty(); }

// Up to attempts rounds: SIGTERM to every process running path, then wait interval_ms
// (calling pump meanwhile); stops early once the signalled processes are gone.
// True when the program is no longer in use at the end.
bool close_program(const QString& path, int attempts, int interval_ms,
                   const std::function<void()>& pump);

}  // namespace upvane
