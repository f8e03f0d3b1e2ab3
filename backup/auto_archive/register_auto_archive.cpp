#include "backup/auto_archive/register_auto_archive.h"

#include "admin/batch_operations.h"
#include "admin/data_folder.h"
#include "admin/main_form.h"
#include "admin/register/register_commands.h"
#include "admin/tray/tray_mode.h"
#include "backup/auto_archive/archive_restore.h"
#include "backup/auto_archive/archive_schedule.h"
#include "backup/auto_archive/auto_archive.h"
#include "admin/stall_watch.h"
#include "core/ui/batch_run.h"
#include "core/ui/messages.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace zeter {

namespace {

bool archive_of_command_line(const ArchiveRequest& request) {
    AutoArchiveRun run;
    run.stall_limit_ms = stall_limit_ms();
    const AutoArchiveResult result = auto_archive_companies(request, run);
    if (!result.error.isEmpty()) show_error(result.error);
    // A run that failed says so on the error output too, with its lines of the log.
    if (!result.ok && result.error.isEmpty() && !result.log_text.trimmed().isEmpty()) {
        QString lines = result.log_text.trimmed();
        lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        std::fputs(("Zeter: arhiviranje ni uspelo.\n" + lines + u'\n').toUtf8().constData(), stderr);
    }
    for (const QString& trouble : result.server_troubles) std::fputs((trouble + u'\n').toUtf8().constData(), stderr);
    return result.ok;
}

// "Arhiviram na serverju": every company that wants it, into its own folder.
void archive_now(Tform_zeti_v2&) {
    AutoArchiveRun run;
    run.interactive = !is_batch_run();
    run.stall_limit_ms = stall_limit_ms();
    const AutoArchiveResult result = auto_archive_companies(ArchiveRequest{}, run);
    if (result.cancelled) return;
    QString text = result.log_text;
    // The log names the target folder; in each company's own folder there is none to name.
    if (text.startsWith(QLatin1String("MAP=\r\n"))) text = text.mid(6);
    if (text.trimmed().isEmpty() && result.error.isEmpty()) {
        show_info(QStringLiteral("Ni podjetij za arhiviranje.\r\n\r\nDnevnik arhiviranja: ") + auto_archive_log_path());
        return;
    }
    if (!result.error.isEmpty()) text += QStringLiteral("\r\n\r\n") + result.error;
    if (result.log_written) text += QStringLiteral("\r\n\r\nDnevnik arhiviranja: ") + auto_archive_log_path();
    show_info(text.trimmed());
}

// The tray icon while the schedule is armed; the form hides behind it.
void enter_tray(QWidget* form) {
    static QPointer<TrayMode> tray;
    if (!tray && form) {
        TrayMode::Hooks hooks;
        hooks.archive_hour = [] {
            const ArchiveScheduler& s = program_archive_scheduler();
            return s.armed() ? std::max(1, s.schedule().hour) : 0;
        };
        tray = new TrayMode(form, hooks, form);
    }
    if (tray) tray->enter_tray();
}

Tform_zeti_v2* zeti_main_form() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<Tform_zeti_v2*>(w)) return form;
    return nullptr;
}

// Arms the timer; a schedule the settings cannot give is said where the run shows it.
bool arm_schedule(bool boxes) {
    QString error;
    if (program_archive_scheduler().arm(&error)) return true;
    if (boxes)
        show_error(error);
    else
        std::fputs(("Zeter: ST_ARHIV: " + error + u'\n').toUtf8().constData(), stderr);
    return false;
}

// ST_ARHIV: the schedule from the settings, no dialog; once the main form is shown it
// goes to the tray.
bool schedule_of_command_line() {
    if (!arm_schedule(false)) return false;
    QTimer::singleShot(0, QCoreApplication::instance(), [] { enter_tray(zeti_main_form()); });
    return true;
}

// "Avtomatski arhiv" and the tray's "Nastavitve": the dialog, then the timer and the tray.
void schedule_settings(QWidget* form) {
    if (!edit_archive_schedule(form, settings_ini_path())) return;
    if (!arm_schedule(true)) return;
    const ArchiveSchedule& s = program_archive_scheduler().schedule();
    show_info(QStringLiteral("Avtomatski arhiv je nastavljen: vsak dan ob %1:%2.\r\n\r\nNastavitve: %3\r\nDnevnik arhiviranja: %4")
                  .arg(s.hour)
                  .arg(s.minute, 2, 10, QLatin1Char('0'))
                  .arg(settings_ini_path(), auto_archive_log_path()));
    enter_tray(form);
}

}  // namespace

void register_auto_archive() {
    batch_operations().auto_archive = archive_of_command_line;
    batch_operations().archive_schedule = schedule_of_command_line;
    main_form_operations().archive_on_server = archive_now;
    main_form_operations().archive_schedule_settings = [](Tform_zeti_v2& form) { schedule_settings(&form); };
    main_form_operations().restore_from_archive = [](Tform_zeti_v2& form) {
        restore_from_safety_archive(form.selected_company(), &form);
    };
    main_form_operations().restore_names_from_archive = restore_company_names_from_archive;
    set_archive_schedule_dialog([] { schedule_settings(zeti_main_form()); });
}

}  // namespace zeter
