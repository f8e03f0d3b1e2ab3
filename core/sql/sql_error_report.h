#pragma once
// The standard report of a failed SQL statement: shown to the user, written to the
// activity log when the program's parameter asks for it, and mailed to the maker's
// support in the background when the workstation's setting allows it.

#include <QString>

#include <memory>
#include <vector>

namespace zeter {

// Shows and distributes one report. Without a title: "Napaka v SQL stavku " and the
// version line. Long statements (over 1000 characters, or every statement on server
// kind 'X') go to the text preview (with line breaks) or the help-text window (without);
// others to the error box. Passwords in the statement are masked everywhere.
void show_sql_error(const QString& title, const QString& sql, const QString& message, const QString& extra);

// Starts the background mail of a report (TEObvestiloThread); failures are swallowed.
void start_error_report(const QString& text);

// Program name + " V-" + version + " " + the program file's date.
QString sql_error_version_line();
// The menu code with a "." after each of its first length/2 characters: 1234 -> 1.2.34.
QString dotted_menu_code(const QString& code);

// The windows that show long reports belong to other libraries, which register them at
// start-up; without them the report is shown in the error box.
struct HelpTextLine {
    int font_size = 10;
    QString text;
};

class SqlErrorReportViews {
public:
    virtual ~SqlErrorReportViews() = default;
    // The plain-text preview window, modal; the file is deleted after it returns.
    virtual void show_text_file(const QString& caption, const QString& file_path) = 0;
    // The help-text window, modal.
    virtual void show_help_text(const QString& caption, const std::vector<HelpTextLine>& lines) = 0;
};

// Returns the previous views (nullptr: the error box).
std::unique_ptr<SqlErrorReportViews> set_sql_error_report_views(std::unique_ptr<SqlErrorReportViews> views);

}  // namespace zeter
