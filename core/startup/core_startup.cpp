/*
 * Puts the process-wide state into known start values and takes it down again. core_startup clears
 * the connection globals, sets logins, timeout and number formats, measures the screen, then fills
 * the program's folders and date in the company record and records the command switches. Its
 * result turns false only through the two screen-size checks, and the remaining steps run even
 * then. core_shutdown waits for report threads, stops the database engine and then empties the
 * shared records. The version functions at the end stand apart from this and touch no shared state
 * of the core.
 */
#include "core/startup/core_startup.h"

#include "core/branding/seller_data.h"
#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/connection_rules.h"
#include "core/server/server_info.h"
#include "core/settings/setting_change_log.h"
#include "core/settings/settings.h"
#include "core/sql/activity_log.h"
#include "core/sql/error_report_threads.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/sql_monitor.h"
#include "core/state/company_state.h"
#include "core/startup/server_logins.h"
#include "core/ui/messages.h"
#include "core/text/wall_clock.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>

namespace zeter {

namespace {
// Set on entry, so a second call returns true even when the first returned false. core_shutdown
// leaves it set; only reset_core_startup allows another start.
bool g_started = false;

// A program without a GUI or a screen gets 1048576, a value that passes both minimum-width checks
// in core_startup.
int screen_right_edge() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || !QGuiApplication::primaryScreen()) return 1 << 20;
    return QGuiApplication::primaryScreen()->availableGeometry().right();
}

// Without a screen a fixed 1024x768 area is used, so the work areas are not left empty.
QRect screen_work_area() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || !QGuiApplication::primaryScreen()) return QRect(0, 0, 1024, 768);
    return QGuiApplication::primaryScreen()->availableGeometry();
}
}  // namespace

void record_command_switches(const QStringList& arguments) {
    CommandSwitches& s = command_switches();
    // Starts from a fresh record, so a switch of an earlier call doesn't linger.
    s = CommandSwitches{};
    for (const QString& a : arguments) {
        // Case doesn't matter but the whole argument must match: "sysdba" counts, "-sysdba" does
        // not.
        const QString u = a.toUpper();
        if (u == QLatin1String("SYSDBA")) s.sysdba_switch = true;
        if (u == QLatin1String("SQLSCRIPT")) s.sql_trace_on = true;
        // Opening the trace makes sense only with tracing on, so this switch sets both flags.
        if (u == QLatin1String("OPENSQLSCRIPT")) s.sql_trace_on = s.open_trace_on = true;
        if (u == QLatin1String("ARHREPORT")) s.archive_report_switch = true;
        if (u == QLatin1String("RESREPORT")) s.restore_report_switch = true;
    }
}

bool core_startup(const StartupInfo& info) {
    if (g_started) return true;
    g_started = true;
    set_main_connection(nullptr);
    set_shared_connection(nullptr);
    set_attachments_connection(nullptr);
    init_database_logins();
    set_sql_dialect_hook(connection_sql_dialect);
    // "CAS_POVEZAVE": seconds an attach waits for a server that does not answer.
    db::set_connect_timeout(read_setting(QString(), QStringLiteral("CAS_POVEZAVE"), 30).toInt());

    // Number and date formats: decimal comma, thousands point, dd.MM.yyyy.
    QLocale::setDefault(QLocale(QLocale::Slovenian, QLocale::Slovenia));

    const QRect area = screen_work_area();
    WorkAreas& w = work_areas();
    // The second and third monitor get the primary screen's area as well; no other screen is
    // asked.
    w.monitor_work_area = w.startup_work_area = w.second_monitor_work_area = w.third_monitor_work_area = area;

    const QString exe_name = QFileInfo(info.program_file).fileName().toUpper();
    const bool is_zeter = exe_name == QLatin1String("ZETER.EXE") || exe_name == QLatin1String("ZETER");
    const int right = info.screen_right >= 0 ? info.screen_right : screen_right_edge();
    bool keep_running = true;
    // On a 640-pixel screen starting at 0 the right edge is 639, so the check holds. ZETER passes
    // silently when it has arguments and otherwise shows the message but goes on; other programs
    // end.
    if ((!is_zeter || info.arguments.isEmpty()) && right < 650) {
        show_info(QStringLiteral("Zahteve MERKO Windows programov:\r\n\r\nZaslon je nastavljen na resolucijo "
                                 "640x480. Povečaj\r\nresolucijo vsaj na 800x600 (priporočljivo 1024*768)\r\n"
                                 "in nastavi barve najmanj na 256 barv (več je OK)!"));
        if (!is_zeter) keep_running = false;
    }

    set_seller_data(0);

    reset_sql_monitor();
    transaction_registry().clear();

    TPodatkiPodjetja& cc = current_company();
    const QFileInfo fi(info.program_file);
    // A missing program file leaves the date invalid, and the 800x600 check below then only warns.
    if (fi.exists()) cc.datum_programa = wall_clock(fi.lastModified().date());
    QString dir = fi.absolutePath();
    // The folder must end in '/', because file names are appended to these fields directly.
    if (!dir.endsWith('/')) dir += '/';
    cc.exe_dir = cc.data_dir = cc.direktorij = dir;

    // An 800-pixel screen starting at 0 has its right edge at 799. Programs whose name starts with
    // "QO" and ZETER are exempt; others on a screen below 650 get this message after the first
    // one.
    if (!exe_name.startsWith(QLatin1String("QO")) && !is_zeter && right <= 800) {
        show_info(QStringLiteral("Vaš računalnik ima nastavljeno resolucijo 800*600.\r\nŽal program ") +
                  cc.appl_title.toUpper() +
                  QStringLiteral(" od 1.5.2005 dalje te resolucije ne podpira več.\r\n"
                                 "Resolucijo ekrana si nastavite vsaj na 1024*768!"));
        // The program ends only if its file is dated 1 May 2005 or later; an older one may go on
        // after the message.
        if (cc.datum_programa.isValid() && cc.datum_programa.date() >= QDate(2005, 5, 1)) keep_running = false;
    }

    record_command_switches(info.arguments);
    install_setting_change_logger();
    return keep_running;
}

void core_shutdown() {
    // Waiting comes first, so that report threads can finish before the engine stops and the
    // company record is emptied.
    wait_for_error_reports(5000);
    db::shutdown_engine();
    current_company().MsSplLogo.clear();
    transaction_registry().clear();
    reset_sql_monitor();
    // Clears the logins as well, so init_database_logins has to run again before another
    // connection is defined.
    reset_company_state();
    seller_data() = TPodatkiProdajalca{};
    setting_change_logger = {};
}

void reset_core_startup() { g_started = false; }

QString format_version(const QString& version, bool two_digit_minor, bool with_build, bool with_release) {
    const QStringList parts = version.split('.');
    if (parts.size() < 2) return {};
    const QString major = parts[0];
    QString minor = parts[1];
    if (two_digit_minor) minor = minor.rightJustified(2, '0');
    QString out = major + '.' + minor;
    const QString release = parts.value(2, QStringLiteral("0"));
    const QString build = parts.value(3, QStringLiteral("0"));
    if (with_release) {
        out += '.' + release;
        if (with_build) out += '.' + build;
    }
    return out;
}

QString file_version(bool two_digit_minor, bool with_build, const QString& file_name, bool with_release) {
    // Linux programs carry no version resource; the running program knows its own.
    if (!file_name.isEmpty()) return {};
    const QString v = QCoreApplication::applicationVersion();
    if (v.isEmpty()) return {};
    return format_version(v, two_digit_minor, with_build, with_release);
}

}  // namespace zeter
