#pragma once
// Starting the command-line tools of the system (gbak and others): a program and its
// argument list, never a shell command line.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

namespace zeter {

struct RunResult {
    bool started = false;  // false: the program could not be started (error_text says why)
    bool finished = false; // the program ended while we waited
    bool timed_out = false;  // it did not end in time and was killed
    int exit_code = -1;    // valid when finished normally
    bool crashed = false;
    int signal = 0;        // the signal that ended it, when crashed
    QString error_text;
    QByteArray standard_output;  // with capture_output
    QByteArray standard_error;   // with capture_output
};

struct RunOptions {
    QString working_folder;
    // Keep the event loop running while waiting: the windows repaint, the progress window's
    // cancel button and the program's timers work.
    bool process_messages = true;
    bool wait = true;
    int timeout_ms = -1;  // -1: no limit; otherwise the child is killed after this time
    // Extra environment of the child (ISC_USER/ISC_PASSWORD go here, never on its command line).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    bool capture_output = false;  // into the result; the files below are then not used
    // The child writes to our own standard output and error (a program run in our place);
    // capture_output and the files below are then not used.
    bool forward_output = false;
    QString stdout_file;  // empty: discarded
    QString stderr_file;  // empty: discarded
    // Bytes the child reads on its standard input, which is closed after them. Without
    // them the child reads /dev/null (tools such as gbak must never wait for an answer).
    bool give_standard_input = false;
    QByteArray standard_input;
    // Called on the waiting thread every few tens of milliseconds while the child runs
    // (one following its output file); false ends the child as a time limit does, with
    // stop_text as the reason.
    std::function<bool()> while_waiting;
    QString stop_text;
    // When >= 0: the program run is the file open as this descriptor (fexecve), whatever
    // now stands under its name; program only names it in texts and as its argv[0].
    int program_fd = -1;
};

// A child that is waited for dies with the thread that started it, which waits for it:
// a program killed while its gbak runs leaves no gbak behind.
RunResult run_and_wait(const QString& program, const QStringList& arguments, const RunOptions& options = {});

}  // namespace zeter
