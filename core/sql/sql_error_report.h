#pragma once
// The standard report of a failed SQL statement: shown to the user, written to the
// activity log when the program's parameter asks for it, and mailed to the maker's
// support in the background when the workstation's setting allows it.

#include <QString>

#include <functional>
#include <vector>

namespace zeter {

// Shows and distributes one report. Without a title: "Napaka v SQL stavku " and the
// version line. Long statements (over 1000 characters, or every statement on server
// kind 'X') go to the text preview (with line breaks) or the help-text window (without);
// others to the error box. Passwords in the statement are masked everywhere.
void show_sql_error(const QString& title, const QString& sql, const QString& message, const QString& extra);

// Starts the background mail of a report through the registered sender (the program's
// start-up registers TEObvestiloThread); failures are swallowed. A program that
// registers none (a tool without windows) mails nothing.
void start_error_report(const QString& text);
using ErrorReportSender = void (*)(const QString& report);
// Returns the previous sender.
ErrorReportSender set_error_report_sender(ErrorReportSender sender);

// Program name + " V-" + version + " " + the program file's date.
QString sql_error_version_line();
// The menu code with a "." after each of its first length/2 characters: 1234 -> 1.2.34.
QString dotted_menu_code(const QString& code);

// The windows that show long reports belong to two other libraries, each filling its own
// point at start-up: the help-text window (code lists) and the plain-text file viewer
// (printing). An empty point shows the report in the error box.
struct HelpTextLine {
    int font_size = 10;
    QString text;
};

// The help-text window, modal.
using SqlErrorHelpTextView = std::function<void(const QString& caption, const std::vector<HelpTextLine>& lines)>;
// The plain-text file viewer, modal; the file is deleted after it returns.
using SqlErrorTextFileView = std::function<void(const QString& caption, const QString& file_path)>;

// Each returns the previous view (empty: the error box).
SqlErrorHelpTextView set_sql_error_help_text_view(SqlErrorHelpTextView view);
SqlErrorTextFileView set_sql_error_text_file_view(SqlErrorTextFileView view);

}  // namespace zeter
