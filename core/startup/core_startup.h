#pragma once
// Start-up and shut-down of the core library: the state of the running program is put
// into its known start values, the formats are fixed and the switches recorded.

#include <QString>
#include <QStringList>

namespace zeter {

struct StartupInfo {
    QString program_file;     // path of the running program
    QStringList arguments;    // command-line parameters, without the program
    int screen_right = -1;    // right edge of the work area; -1 = read the screen
};

// Runs once; a second call does nothing. Returns false when the program must end.
bool core_startup(const StartupInfo& info);
void core_shutdown();
// For tests: allows core_startup to run again.
void reset_core_startup();

// Records the switches SYSDBA, SQLSCRIPT, OPENSQLSCRIPT, ARHREPORT, RESREPORT.
void record_command_switches(const QStringList& arguments);

// major.minor[.release[.build]] of a program (empty name = the running program); empty
// when the file carries no version.
QString file_version(bool two_digit_minor, bool with_build, const QString& file_name, bool with_release);
// The same for a version text "6.3.0.12".
QString format_version(const QString& version, bool two_digit_minor, bool with_build, bool with_release);

}  // namespace zeter
