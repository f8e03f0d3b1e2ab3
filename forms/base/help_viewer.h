#pragma once
// The help document beside the program (exe_dir + program name + ".chm", written from the
// resources when there is one) is a Windows help file: it opens in a CHM viewer of the
// system, at its topic where the viewer takes one (xchm --contextid=N). The viewer is the
// setting PREGLEDOVALNIK_POMOCI (a program name or path), else xchm, else kchmviewer on
// the PATH. What is missing (the document, a viewer) is said with the document and topic.

#include <QString>
#include <QStringList>

namespace zeter {

struct HelpViewerCommand {
    QString program;  // the full path of the viewer
    QStringList arguments;
};

// exe_dir + program name ("Zeter" without one) + ".chm".
QString help_document_path();

// The command that shows document at topic (0 = its contents); none, with the reason in
// error, when no viewer is found.
bool help_viewer_command(const QString& document, int topic, HelpViewerCommand& command, QString* error);

// Opens the help document at the topic; false, with the reason in error, when the
// document or a viewer is missing or the viewer cannot start.
bool open_help_topic(int topic, QString* error);

// The form hook: open_help_topic, its failure shown as a warning.
void show_help_topic(int topic);

}  // namespace zeter
