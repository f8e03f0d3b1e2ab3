#include "core/system/process_runner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QThread>

#include <algorithm>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace zeter {

namespace {

bool on_event_thread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Waits until the child ends; false when the time ran out first. The wait is the
// process's own state and the clock: an event loop alone never sees the end once the
// application was told to exit (every new loop then returns at once). Between short
// waits the events of this thread are handled, so that the windows repaint and a cancel
// button works; a handler that opens a loop of its own is simply waited for.
bool wait_for_end(QProcess& p, int timeout_ms, bool with_events, const std::function<bool()>& while_waiting,
                  bool& stopped) {
    with_events = with_events && on_event_thread();
    if (!with_events && !while_waiting) return p.waitForFinished(timeout_ms < 0 ? -1 : timeout_ms);
    const QDeadlineTimer deadline(timeout_ms < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeout_ms));
    const int slice_ms = with_events ? 20 : 100;
    while (p.state() != QProcess::NotRunning) {
        const qint64 left = deadline.remainingTime();
        if (left == 0) return false;
        if (p.waitForFinished(left < 0 ? slice_ms : static_cast<int>(std::min<qint64>(left, slice_ms)))) break;
        if (while_waiting && !while_waiting()) {
            stopped = true;
            return false;
        }
        if (with_events) QCoreApplication::processEvents(QEventLoop::AllEvents, slice_ms);
    }
    return true;
}

// The argument or environment list of a child as execve takes it: the strings kept, the
// pointers to them ending with a null.
class ExecList {
public:
    explicit ExecList(const QStringList& items) {
        for (const QString& item : items) strings_.push_back(item.toLocal8Bit());
        for (QByteArray& item : strings_) pointers_.push_back(item.data());
        pointers_.push_back(nullptr);
    }
    char* const* get() const { return pointers_.data(); }

private:
    std::vector<QByteArray> strings_;
    std::vector<char*> pointers_;
};

// Starts the program open as fd on its own, not waited for (a session of its own, its input
// /dev/null); false when it could not be started.
bool start_detached_descriptor(const QString& program, const QStringList& arguments, const RunOptions& options) {
    const ExecList argv(QStringList{program} + arguments);
    const ExecList envp(options.environment.toStringList());
    const QByteArray folder = options.working_folder.toLocal8Bit();
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        ::setsid();
        if (::fork() != 0) ::_exit(0);
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) ::dup2(null, STDIN_FILENO);
        if (!folder.isEmpty() && ::chdir(folder.constData()) != 0) {
            const int code = errno;
            (void)!::write(report[1], &code, sizeof code);
            ::_exit(127);
        }
        ::fexecve(options.program_fd, argv.get(), envp.get());
        const int code = errno;
        (void)!::write(report[1], &code, sizeof code);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes when the program runs, or brings why it did not.
    pollfd ready{report[0], POLLIN, 0};
    int polled = 0;
    do {
        polled = ::poll(&ready, 1, 30000);
    } while (polled < 0 && errno == EINTR);
    int code = 0;
    ssize_t got = -1;
    if (polled == 1) {
        do {
            got = ::read(report[0], &code, sizeof code);
        } while (got < 0 && errno == EINTR);
    }
    ::close(report[0]);
    return got == 0;
}

}  // namespace

RunResult run_and_wait(const QString& program, const QStringList& arguments, const RunOptions& options) {
    RunResult r;
    if (!options.wait && options.program_fd >= 0) {
        r.started = start_detached_descriptor(program, arguments, options);
        if (!r.started) r.error_text = QStringLiteral("Programa %1 ni mogoče zagnati.").arg(program);
        return r;
    }
    if (!options.wait) {
        qint64 pid = 0;
        QProcess p;
        p.setProgram(program);
        p.setArguments(arguments);
        p.setWorkingDirectory(options.working_folder);
        p.setProcessEnvironment(options.environment);
        p.setStandardInputFile(QProcess::nullDevice());
        r.started = p.startDetached(&pid);
        if (!r.started) r.error_text = QStringLiteral("Programa %1 ni mogoče zagnati.").arg(program);
        return r;
    }
    QProcess p;
    p.setProgram(program);
    p.setArguments(arguments);
    if (!options.working_folder.isEmpty()) p.setWorkingDirectory(options.working_folder);
    p.setProcessEnvironment(options.environment);
    // Tools such as gbak ask on standard input; they must never wait for an answer.
    if (!options.give_standard_input) p.setStandardInputFile(QProcess::nullDevice());
    // The parent death signal follows the starting thread, which blocks here until the
    // child ends. A parent that died before the child set it is seen by getppid.
    const pid_t parent = ::getpid();
    const int program_fd = options.program_fd;
    const ExecList argv(QStringList{program} + arguments);
    const ExecList envp(options.environment.toStringList());
    p.setChildProcessModifier([parent, program_fd, &argv, &envp] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        if (program_fd < 0) return;
        // The file that was checked, not whatever its name leads to now.
        ::fexecve(program_fd, argv.get(), envp.get());
        ::_exit(127);
    });
    if (options.forward_output) {
        p.setProcessChannelMode(QProcess::ForwardedChannels);
    } else if (!options.capture_output) {
        p.setStandardOutputFile(options.stdout_file.isEmpty() ? QProcess::nullDevice() : options.stdout_file,
                                QIODevice::Append);
        p.setStandardErrorFile(options.stderr_file.isEmpty() ? QProcess::nullDevice() : options.stderr_file,
                               QIODevice::Append);
    }
    p.start();
    if (!p.waitForStarted(30000)) {
        r.error_text = QStringLiteral("Programa %1 ni mogoče zagnati: %2").arg(program, p.errorString());
        return r;
    }
    r.started = true;
    if (options.give_standard_input) {
        // Written while we wait for the end (event loop or waitForFinished); the channel
        // closes after the last byte, so the child sees the end of its input.
        p.write(options.standard_input);
        p.closeWriteChannel();
    }
    bool stopped = false;
    if (!wait_for_end(p, options.timeout_ms, options.process_messages, options.while_waiting, stopped)) {
        p.kill();
        p.waitForFinished();
        r.timed_out = true;
        r.error_text = stopped ? options.stop_text
                               : QStringLiteral("Program %1 se ni končal v %2 s.").arg(program, QString::number(options.timeout_ms / 1000));
    } else {
        r.finished = true;
        r.crashed = p.exitStatus() == QProcess::CrashExit;
        r.exit_code = r.crashed ? -1 : p.exitCode();
        if (r.crashed) r.signal = p.exitCode();
    }
    if (options.capture_output && !options.forward_output) {
        r.standard_output = p.readAllStandardOutput();
        r.standard_error = p.readAllStandardError();
    }
    return r;
}

}  // namespace zeter
