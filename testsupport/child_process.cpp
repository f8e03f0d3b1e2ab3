/*
 * Starts child programs by fork and exec, waits for them with a time limit and describes how they
 * ended. A launch is queued to one permanent thread, which prepares descriptors, arguments and
 * environment, forks, and learns through a pipe whether exec worked; the caller blocks until then
 * and gets the pid or an exception. The pid then belongs to the caller, who has to reap it through
 * wait_child. Everything that allocates memory is done before the fork, because the child of a
 * process with several threads may only make async-signal-safe calls.
 */
#include "testsupport/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zeter::test {

namespace {

std::string env_name(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// Copies the inherited variables except those unset or replaced, then adds env_set. A name in both
// lists therefore ends up with its env_set value.
std::vector<std::string> child_environment(const ChildLaunch& launch) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        const std::string name = env_name(entry);
        const bool unset = std::find(launch.env_unset.begin(), launch.env_unset.end(), name) !=
                           launch.env_unset.end();
        const bool replaced = std::any_of(launch.env_set.begin(), launch.env_set.end(),
                                          [&](const auto& kv) { return kv.first == name; });
        if (!unset && !replaced)
            env.push_back(entry);
    }
    for (const auto& [name, value] : launch.env_set)
        env.push_back(name + "=" + value);
    // A child's temporary files (a killed child leaves them) go inside this test process's
    // own folder, which goes when this process ends.
    const auto named = [](const std::string& n) { return [&n](const auto& kv) { return kv.first == n; }; };
    const char* own = std::getenv("ZETER_TEST_TMP");
    // An explicit choice about TMPDIR in the launch wins, whether it sets or unsets it. Otherwise
    // the inherited entry is removed first, so that the child does not get two.
    if (own && *own && std::none_of(launch.env_set.begin(), launch.env_set.end(), named("TMPDIR")) &&
        std::find(launch.env_unset.begin(), launch.env_unset.end(), "TMPDIR") == launch.env_unset.end()) {
        std::erase_if(env, [](const std::string& entry) { return env_name(entry) == "TMPDIR"; });
        env.push_back(std::string("TMPDIR=") + own);
    }
    return env;
}

// Keeps the descriptors the child rearranges clear of 0, 1 and 2.
int above_std_fds(int fd) {
    // A negative descriptor passes through unchanged, so callers can test for a failed open
    // afterwards.
    if (fd < 0 || fd > 2)
        return fd;
    // F_DUPFD_CLOEXEC takes the lowest free descriptor from 3 up and keeps it from leaking through
    // an exec.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

// The result points into the given strings and ends with the null pointer execve needs. The
// strings must outlive it and must not change meanwhile.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// Between fork and exec only async-signal-safe calls: report errno through the pipe.
[[noreturn]] void fail_in_child(int report_fd) {
    const int err = errno;
    [[maybe_unused]] ssize_t n = ::write(report_fd, &err, sizeof err);
    ::_exit(127);
}

pid_t fork_and_exec(const ChildLaunch& launch) {
    std::vector<std::string> argv_strings{launch.program};
    argv_strings.insert(argv_strings.end(), launch.args.begin(), launch.args.end());
    std::vector<std::string> env_strings = child_environment(launch);
    std::vector<char*> argv = pointers(argv_strings);
    std::vector<char*> envp = pointers(env_strings);
    const std::string output = launch.output_file.empty() ? "/dev/null" : launch.output_file.string();
    const std::string folder = launch.working_folder.string();

    // Standard output and error share this one open file, and O_APPEND keeps earlier output in it.
    const int out_fd = above_std_fds(::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (out_fd < 0)
        throw std::runtime_error("cannot open " + output + ": " + std::strerror(errno));
    const std::string input = launch.input_file.empty() ? "/dev/null" : launch.input_file.string();
    const int null_fd = above_std_fds(::open(input.c_str(), O_RDONLY | O_CLOEXEC));
    int report[2] = {-1, -1};
    // With O_CLOEXEC a successful exec closes the child's writing end, which the parent sees as
    // end of file; a failure sends an errno first.
    if (null_fd >= 0 && ::pipe2(report, O_CLOEXEC) == 0) {
        report[0] = above_std_fds(report[0]);
        report[1] = above_std_fds(report[1]);
    }
    if (null_fd < 0 || report[0] < 0 || report[1] < 0) {
        // Saved before the closes below, which may overwrite errno.
        const int err = errno;
        ::close(out_fd);
        for (int fd : {null_fd, report[0], report[1]})
            if (fd >= 0)
                ::close(fd);
        throw std::runtime_error(std::string("cannot prepare a child process: ") + std::strerror(err));
    }
    // Taken before the fork: if the parent dies before the child's prctl takes effect, no signal
    // comes, but getppid no longer matches.
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child ends with the test process, even when that one crashes (SIGKILL: a
        // Firebird server may ignore SIGTERM).
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(126);
        // The signal mask survives exec, so signals blocked in the forking thread would stay
        // blocked in the program.
        sigset_t all;
        sigemptyset(&all);
        ::sigprocmask(SIG_SETMASK, &all, nullptr);
        // All sources are 3 or higher, so no dup2 here overwrites a descriptor that is still
        // needed.
        if (::dup2(null_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(out_fd, 2) < 0)
            fail_in_child(report[1]);
        // The pipe moves to 3 so that everything from 4 up can be closed in one call. dup2 clears
        // close-on-exec on the copy, so the flag is set again; without it the parent's read would
        // wait as long as the program runs.
        if (report[1] != 3) {
            if (::dup2(report[1], 3) < 0)
                fail_in_child(report[1]);
        }
        ::fcntl(3, F_SETFD, FD_CLOEXEC);
        ::close_range(4, ~0U, 0);
        // The output and input files were opened before this, so their relative paths count from
        // the caller's folder, while a relative program path would count from the new one.
        if (!folder.empty() && ::chdir(folder.c_str()) != 0)
            fail_in_child(3);
        ::execve(argv[0], argv.data(), envp.data());
        fail_in_child(3);
    }
    // Also saved ahead of the closes. The parent must close its writing end, or the read below
    // would never see end of file.
    const int fork_errno = errno;
    ::close(out_fd);
    ::close(null_fd);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        throw std::runtime_error("cannot start " + launch.program + ": " + std::strerror(fork_errno));
    }
    int child_errno = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &child_errno, sizeof child_errno);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    // Bytes arrived, so the child failed before or at exec and is exiting; it is reaped here
    // because the caller gets no pid.
    if (n > 0) {
        ::waitpid(pid, nullptr, 0);
        throw std::runtime_error("cannot start " + launch.program + ": " + std::strerror(child_errno));
    }
    return pid;
}

// Forks every child from one thread that lives as long as the process: the parent-death
// signal follows the thread that forked, so a child started from a short-lived thread
// would otherwise die with that thread. Never destroyed: a process forked from a test that
// ends by exit() has no such thread, and a destructor joining it would wait for ever.
class Spawner {
public:
    static Spawner& instance() {
        static Spawner* const spawner = new Spawner;
        return *spawner;
    }

    pid_t spawn(const ChildLaunch& launch) {
        // Capturing launch by reference works because spawn does not return before the task has
        // finished. An exception from fork_and_exec is kept in the future and thrown again by get
        // in the calling thread.
        std::packaged_task<pid_t()> task([&launch] { return fork_and_exec(launch); });
        std::future<pid_t> result = task.get_future();
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
        return result.get();
    }

private:
    Spawner() : thread_([this] { run(); }) {}

    [[noreturn]] void run() {
        for (;;) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !tasks_.empty(); });
            std::packaged_task<pid_t()> task = std::move(tasks_.front());
            tasks_.pop_front();
            // Unlocked before the fork, so other threads can queue launches meanwhile; the
            // launches themselves still run one after another.
            lock.unlock();
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<pid_t()>> tasks_;
    std::thread thread_;  // last: starts when the rest is ready
};

}  // namespace

pid_t spawn_child(const ChildLaunch& launch) {
    return Spawner::instance().spawn(launch);
}

std::optional<int> wait_child(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        // Asks before looking at the clock, so a zero timeout still checks once and a child that
        // ended near the deadline is still found.
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return status;
        if (r < 0 && errno != EINTR)
            return 0;  // not our child (any more): nothing left to wait for
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::optional<bool> dumps_core_on_quit(const ChildLaunch& launch, const std::function<bool()>& ready) {
    rlimit previous {};
    ::getrlimit(RLIMIT_CORE, &previous);
    rlimit allowed = previous;
    // Raises the soft limit to the hard one, which needs no privilege. The child inherits it at
    // the fork, and spawn_child returns only after the exec, so the old limit can come back right
    // away.
    allowed.rlim_cur = allowed.rlim_max;
    ::setrlimit(RLIMIT_CORE, &allowed);
    const pid_t pid = spawn_child(launch);
    ::setrlimit(RLIMIT_CORE, &previous);
    // 600 rounds of 50 ms make the 30 s. The signal goes out even if ready() never held.
    for (int i = 0; i < 600 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(pid, SIGQUIT);
    const std::optional<int> status = wait_child(pid, std::chrono::seconds(60));
    if (!status) {
        ::kill(pid, SIGKILL);
        wait_child(pid, std::chrono::seconds(60));
        return std::nullopt;
    }
    // An ordinary exit or another signal says nothing about core dumps, so it gives nullopt and
    // not false.
    if (!WIFSIGNALED(*status) || WTERMSIG(*status) != SIGQUIT) return std::nullopt;
    return bool(WCOREDUMP(*status));
}

std::string describe_wait_status(int status) {
    if (WIFEXITED(status))
        return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")";
    return "wait status " + std::to_string(status);
}

std::string read_file_tail(const std::filesystem::path& file, std::size_t max_bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // With 1000 bytes and max_bytes 300 reading starts at 700; a file of 200 bytes is read from 0.
    const std::streamoff start = size > static_cast<std::streamoff>(max_bytes)
                                     ? size - static_cast<std::streamoff>(max_bytes)
                                     : 0;
    in.seekg(start);
    std::string text(static_cast<std::size_t>(size - start), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Cuts the text to what was really read, in case the file became shorter after it was
    // measured.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

}  // namespace zeter::test
