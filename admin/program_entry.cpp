#include "admin/program_entry.h"

#include "admin/close_request.h"
#include "admin/command_line.h"
#include "admin/help_text.h"
#include "admin/local_copy.h"
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "core/paths/folder_slash.h"
#include "core/startup/core_startup.h"
#include "core/state/company_state.h"
#include "core/ui/batch_run.h"
#include "core/ui/batch_user_interaction.h"
#include "core/ui/messages.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

namespace zeter {

std::optional<QString> local_start_argument(const QStringList& arguments) {
    std::optional<QString> folder;
    for (const QString& a : arguments)
        if (a.left(11).toUpper() == QLatin1String("LOCALSTART=")) folder = with_slash(a.mid(11, 200));
    return folder;
}

QStringList without_local_start(const QStringList& arguments) {
    QStringList words;
    for (int i = 0; i < arguments.size(); ++i)
        if (i == 0 || arguments[i].left(11).toUpper() != QLatin1String("LOCALSTART=")) words << arguments[i];
    return words;
}

bool display_available() {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return false;
    const QString platform = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                 ? QGuiApplication::platformName()
                                 : qEnvironmentVariable("QT_QPA_PLATFORM");
    return !platform.startsWith(QLatin1String("offscreen")) && !platform.startsWith(QLatin1String("minimal"));
}

void show_help_text() {
    const QString text = help_text(program_globals().version_label);
    if (display_available()) {
        show_info(text);
        return;
    }
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    std::fputs((lines + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

int run_program(const QString& program_file, const QStringList& command_line) {
    ProgramGlobals& g = program_globals();
    // The words see the command line without the folder the local copy is given, so that
    // a copy's words are the parent's.
    const QStringList arguments = without_local_start(command_line);
    g.arguments = arguments;
    TPodatkiPodjetja& cc = current_company();
    cc.RegKeyName = cc.ime_programa = QStringLiteral("ZETER");
    cc.ver_programa = file_version(false, true, {}, true);
    cc.direktorij = with_slash(QDir::currentPath());
    cc.tip_menujev = 2;

    // The data folder is the current folder or the LOCALSTART= one; the process's own
    // current folder is never changed to reach it.
    if (const std::optional<QString> local = local_start_argument(command_line)) {
        const QFileInfo info(*local);
        if (!info.isDir())
            return usage_error(QStringLiteral("LOCALSTART=%1: mapa ne obstaja.").arg(*local));
        g.local_start_folder = with_slash(info.absoluteFilePath());
        cc.local_exe_dir = with_slash(QFileInfo(program_file).absolutePath());
        cc.server_exe_dir = cc.exe_dir = cc.data_dir = cc.direktorij = g.local_start_folder;
    }
    g.version_label = program_version_label();

    if (!arguments.isEmpty() && (arguments[0] == QLatin1String("?") || arguments[0] == QLatin1String("/?"))) {
        show_help_text();
        return kExitSuccess;
    }

    // A word the program does not know never opens the main form (nor waits there without
    // a screen).
    if (const std::optional<int> code = refuse_unknown_first_word(arguments)) return *code;

    g.installation_folder = g.local_start_folder.isEmpty() ? cc.direktorij : g.local_start_folder;
    // The suite finds company folders and databases beside the program; here they are in
    // the data folder.
    cc.exe_dir = cc.data_dir = g.installation_folder;

    if (const std::optional<int> code = start_local_copy(program_file, arguments)) return *code;

    if (runs_unattended(arguments) && !is_batch_run()) set_user_interaction(std::make_unique<BatchUserInteraction>());
    const CommandOutcome first = dispatch_first_word(arguments);
    if (first.ends) return first.exit_code;
    const CommandOutcome users = run_server_user_words(arguments);
    if (users.ends) return users.exit_code;

    // A close request from outside waits for the end of the showing's work and then runs
    // the form's own close path in the event loop; a batch word runs to its end first.
    // A run started without the window system (runs_without_windows) has ended above.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fputs("Zeter: glavno okno se brez okenskega sistema ne more odpreti.\n", stderr);
        return kExitFailure;
    }
    install_close_request();
    Tform_zeti_v2 form;
    if (!form.run_showing()) return form.exit_code();
    set_close_path([&form] { form.close(); });
    form.show();
    const int code = QCoreApplication::exec();
    set_close_path({});
    return code;
}

}  // namespace zeter
