#pragma once
// Starting the command-line tools of the system (gbak and others): a program and its
// argument list, never a shell command line.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace zeter {

struct RunResult {
    bool started = false;  // false: the program could not be started (error_text says why)
    bool finished = false; // the program ended while we waited
    int exit_code = -1;    // valid when finished normally
    bool crashed = false;
    QString error_text;
};

struct RunOptions {
    QString working_folder;
    bool process_messages = true;  // keep the user interface painted while waiting
    bool wait = true;
    // Extra environment of the child (ISC_USER/ISC_PASSWORD go here, never on its command line).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString stdout_file;  // empty: discarded
    QString stderr_file;  // empty: discarded
};

RunResult run_and_wait(const QString& program, const QStringList& arguments, const RunOptions& options = {});

}  // namespace zeter
