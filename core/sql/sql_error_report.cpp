/*
 * Masks a failed statement, assembles its report and passes it to a gathering message or, failing
 * that, to the background sender, the activity log and a window. show_sql_error drives these steps
 * in a fixed order; the helpers in the unnamed namespace show long reports through a registered
 * view, or through the error box while the view's slot is empty. The set_ functions swap a slot's
 * content and hand back the previous one, so a caller can restore it.
 */
#include "core/sql/sql_error_report.h"

#include "core/files/temp_files.h"
#include "core/registration/registration_points.h"
#include "core/sql/activity_log.h"
#include "core/sql/secret_masking.h"
#include "core/state/company_state.h"
#include "core/settings/program_parameters.h"
#include "core/db/engine_messages.h"
#include "core/ui/message_marks.h"
#include "core/ui/messages.h"

#include <QFile>

#include <atomic>

namespace zeter {

namespace {

// Built on first use, so a view registered while other files' statics are still being set up finds
// the slot ready. The same holds for the two slots below.
SqlErrorHelpTextView& help_text_slot() {
    static SqlErrorHelpTextView view;
    return view;
}

SqlErrorTextFileView& text_file_slot() {
    static SqlErrorTextFileView view;
    return view;
}

// Read by the threads that report errors, set at start-up.
std::atomic<ErrorReportSender>& sender_slot() {
    static std::atomic<ErrorReportSender> sender{nullptr};
    return sender;
}

// Until a library registers its window the error box shows the reports.
[[maybe_unused]] const bool g_sql_error_report_slots_enrolled[] = {
    enrol_registration_point("sql_error_report.help_text", [] { return bool(help_text_slot()); }),
    enrol_registration_point("sql_error_report.text_file", [] { return bool(text_file_slot()); }),
    enrol_registration_point("sql_error_report.mail", [] { return sender_slot().load() != nullptr; }),
};

void show_text_file(const QString& caption, const QString& file_path) {
    if (text_file_slot()) {
        text_file_slot()(caption, file_path);
        return;
    }
    // The bytes are decoded as UTF-8 because show_in_preview writes them that way.
    QFile f(file_path);
    if (f.open(QIODevice::ReadOnly)) show_error(QString::fromUtf8(f.readAll()), caption);
}

void show_help_text(const QString& caption, const std::vector<HelpTextLine>& lines) {
    if (help_text_slot()) {
        help_text_slot()(caption, lines);
        return;
    }
    QStringList texts;
    for (const HelpTextLine& l : lines) texts << l.text;
    show_error(texts.join(kCrLf), caption);
}

// Writes the long report to a private temporary file for the preview window; false
// when no file could be written.
bool show_in_preview(const QString& short_title, const QString& full_title, const QString& sql,
                     const QString& message, const QString& extra) {
    const QString path = temp_file_name();
    if (path.isEmpty()) return false;
    // Deletes the file on every way out, a failed write or an exception included. It is declared
    // before `file`, so the QFile is destroyed, and thereby closed, before the removal.
    struct Remove {
        QString path;
        ~Remove() { QFile::remove(path); }
    } remove{path};
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QString text = full_title + kCrLf + kCrLf + sql;
    if (!message.isEmpty()) text += kCrLf + kCrLf + message;
    if (!extra.isEmpty()) text += kCrLf + kCrLf + extra;
    const QByteArray bytes = text.toUtf8();
    // The flush brings out write errors that buffering could hide until the close; a report cut
    // short then goes to the help-text window instead of the preview.
    if (file.write(bytes) != bytes.size() || !file.flush()) return false;
    // The viewer opens the file by its path, so our handle is given up first.
    file.close();
    show_text_file(short_title, path);
    return true;
}

}  // namespace

SqlErrorHelpTextView set_sql_error_help_text_view(SqlErrorHelpTextView view) {
    SqlErrorHelpTextView previous = std::move(help_text_slot());
    help_text_slot() = std::move(view);
    return previous;
}

SqlErrorTextFileView set_sql_error_text_file_view(SqlErrorTextFileView view) {
    SqlErrorTextFileView previous = std::move(text_file_slot());
    text_file_slot() = std::move(view);
    return previous;
}

QString sql_error_version_line() {
    const TPodatkiPodjetja& cc = current_company();
    return cc.ime_programa + " V-" + cc.ver_programa + " " + cc.datum_programa.toString(QStringLiteral("dd.MM.yyyy"));
}

QString dotted_menu_code(const QString& code) {
    // Whole-number halving: "12345" gives n = 2 and becomes "1.2.345"; a single character gives n
    // = 0 and gets no dot.
    const int n = static_cast<int>(code.size()) / 2;
    QString out;
    for (int i = 0; i < code.size(); ++i) {
        out += code.at(i);
        if (i < n) out += u'.';
    }
    return out;
}

void show_sql_error(const QString& title, const QString& sql_in, const QString& message_in, const QString& extra) {
    const TPodatkiPodjetja& cc = current_company();
    const QString sql = mask_secrets(sql_in);
    // This takes the statement as it came in: in the masked copy the secrets to look for in the
    // message are already gone.
    const QString message = mask_secret_message(message_in, sql_in);
    const QString version = sql_error_version_line();
    const QString short_title = title.isEmpty() ? "Napaka v SQL stavku " + version : title;
    const QString full_title = title.isEmpty() ? short_title + " - " + cc.ime_programa + " (menu " +
                                                     dotted_menu_code(cc.izbran_menu) + ")"
                                               : title;

    // Gathered for one message of the whole run: no report and no window of its own.
    if (gather_message(sql.left(2000) + kCrLf + message)) return;
    const QString report = sql + kCrLf + message + kCrLf + extra;
    // Started before a window opens, since the modal views below would hold the report back until
    // the user closes them.
    start_error_report(report);

    // While no parameters are loaded the switch cannot be read, and the error is not logged. The
    // log gets the first 50 characters of the statement beside the whole report.
    if (program_parameters() && get_program_parameter_bool(QStringLiteral("SQL_NAPAKA_V_LOG_DAT")))
        log_activity(QString(), QStringLiteral("SQL_ERR"), QString(), sql.left(50), report, QString());

    // A statement of exactly 1000 characters still goes to the error box, one of 1001 does not.
    if (cc.driver == u'X' || sql.size() > 1000) {
        const bool line_breaks = sql.contains(u'\n') || sql.contains(u'\r');
        // When no temporary file can be written this is false, and the same parts go on to the
        // help-text window.
        if (line_breaks && show_in_preview(short_title, full_title, sql, message, extra)) return;
        std::vector<HelpTextLine> lines{{12, full_title}, {10, sql}};
        if (!message.isEmpty()) lines.push_back({10, message});
        if (!extra.isEmpty()) lines.push_back({10, extra});
        show_help_text(short_title, lines);
        return;
    }
    // The engine's English text stays as the detail under our sentence, when we know it.
    const QString sentence = db::engine_error_sentence(message);
    show_error(short_title + ": " + kCrLf + sql.right(2000) + kCrLf + (sentence.isEmpty() ? QString() : sentence + kCrLf) +
                   message,
               version);
}

// Old and new sender change places in one atomic step, so a report starting at that moment gets
// one or the other.
ErrorReportSender set_error_report_sender(ErrorReportSender sender) { return sender_slot().exchange(sender); }

void start_error_report(const QString& text) {
    // Loaded once into a local: a sender removed between the test and the call cannot turn the
    // tested pointer into null.
    const ErrorReportSender sender = sender_slot().load();
    if (!sender) return;
    try {
        sender(text);
    } catch (...) {
        // A report that cannot start is not worth another error: the user saw the box.
    }
}

}  // namespace zeter
