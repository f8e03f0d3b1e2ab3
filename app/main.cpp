// Program entry of zeter.
#include "admin/close_request.h"
#include "admin/command_line.h"
#include "admin/program_entry.h"
#include "admin/unsafe_start.h"
#include "app/zeter_start.h"
#include "core/db/engine_lock_folder.h"
#include "core/db/shared_engine.h"
#include "core/files/private_temp.h"
#include "core/text/wall_clock.h"
#include "core/ui/qt/modal_focus.h"
#include "core/ui/qt_translations.h"

#include <QApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>
#include <memory>

#include <sys/prctl.h>

int main(int argc, char** argv) {
    // The process holds keys and passwords: no core dump of it, no other process reading it.
    ::prctl(PR_SET_DUMPABLE, 0);
    zeter::read_local_zone_once();
    // The in-process database engine keeps its lock files in the data folder's lock folder,
    // which every program on that folder shares, as two processes on one file must.
    zeter::db::share_embedded_databases(zeter::user_temp_folder());
    QStringList words;
    for (int i = 1; i < argc; ++i) words << QString::fromLocal8Bit(argv[i]);
    // Before any file of the data folder is opened or made (the engine's lock folder first).
    const std::optional<QString> local_start = zeter::local_start_argument(words);
    const QString unsafe = zeter::unsafe_start_reason(local_start, zeter::without_local_start(words));
    if (unsafe.isEmpty()) {
        const QString refusal = zeter::db::set_engine_lock_folder(local_start.value_or(QDir::currentPath()));
        if (!refusal.isEmpty()) std::fprintf(stderr, "Zeter: %s\n", refusal.toLocal8Bit().constData());
    }
    // A word that shows no window runs without the window system: no platform, fonts,
    // input methods or printers are set up for it.
    const bool windowless = zeter::runs_without_windows(zeter::without_local_start(words));
    // Without a screen (cron, a remote shell) the batch words still run, and so do the
    // programs they start.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A close request (SIGTERM) from here on waits for a point where the program can end
    // cleanly instead of killing it in the middle of its start-up.
    zeter::install_close_request();
    const std::unique_ptr<QCoreApplication> app =
        windowless ? std::make_unique<QCoreApplication>(argc, argv) : std::make_unique<QApplication>(argc, argv);
    zeter::install_close_request();
    QCoreApplication::setApplicationName(QStringLiteral("Zeter"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZETER_VERSION));
    // Before any window, and for the texts of Qt that a batch log shows: Slovenian where
    // the catalogue is installed.
    zeter::install_qt_translations();
    if (!windowless) zeter::return_focus_after_modal_dialogs();
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    int code = 1;
    if (!unsafe.isEmpty())
        code = zeter::refuse_start(unsafe, !windowless);
    else if (zeter::start_zeter({program, arguments, -1}))
        code = zeter::run_program(program, arguments);
    zeter::core_shutdown();
    return code;
}
