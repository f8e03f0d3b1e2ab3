#include "core/system/process_runner.h"

#include "core/system/clock.h"

#include <QProcess>

namespace zeter {

RunResult run_and_wait(const QString& program, const QStringList& arguments, const RunOptions& options) {
    RunResult r;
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
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(options.stdout_file.isEmpty() ? QProcess::nullDevice() : options.stdout_file,
                            QIODevice::Append);
    p.setStandardErrorFile(options.stderr_file.isEmpty() ? QProcess::nullDevice() : options.stderr_file,
                           QIODevice::Append);
    p.start();
    if (!p.waitForStarted(30000)) {
        r.error_text = QStringLiteral("Programa %1 ni mogoče zagnati: %2").arg(program, p.errorString());
        return r;
    }
    r.started = true;
    while (!p.waitForFinished(options.process_messages ? 5 : 1000)) {
        if (p.state() == QProcess::NotRunning) break;
        if (options.process_messages) clock().wait_ms(0);
    }
    r.finished = true;
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    r.exit_code = r.crashed ? -1 : p.exitCode();
    return r;
}

}  // namespace zeter
