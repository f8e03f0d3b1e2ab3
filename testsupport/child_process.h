#pragma once
// Child processes of test fixtures: started without a shell, stdin from /dev/null or a
// file, output into a file (never into the test's own pipes, which ctest waits on), no
// inherited descriptors, and killed when the test process ends, even by a crash.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zeter::test {

struct ChildLaunch {
    std::string program;                 // full path; no PATH search
    std::vector<std::string> args;       // without the program name
    std::vector<std::pair<std::string, std::string>> env_set;  // added or replaced
    std::vector<std::string> env_unset;  // removed from the inherited environment
    std::filesystem::path output_file;   // stdout and stderr, appended; empty: /dev/null
    std::filesystem::path working_folder;  // empty: the caller's
    std::filesystem::path input_file;      // standard input; empty: /dev/null
};

// Starts the child; throws std::runtime_error when it cannot be started (the program is
// missing or not executable, the output file cannot be opened).
pid_t spawn_child(const ChildLaunch& launch);

// The child's wait status once it has ended (and is reaped), else nullopt. A zero timeout
// only looks.
std::optional<int> wait_child(pid_t pid, std::chrono::milliseconds timeout);

// Whether the child, sent SIGQUIT once ready() holds (asked for up to 30 s), ended by a
// core dump; core dumps are allowed while it starts. Nullopt when the signal did not end it
// (it had ended before, or it did not end).
std::optional<bool> dumps_core_on_quit(const ChildLaunch& launch, const std::function<bool()>& ready);

// "exit code 3", "signal 9 (Killed)".
std::string describe_wait_status(int status);

// The last max_bytes of a text file; empty when it cannot be read.
std::string read_file_tail(const std::filesystem::path& file, std::size_t max_bytes);

}  // namespace zeter::test
