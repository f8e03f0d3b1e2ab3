#pragma once
// The command-line help of zeter, shown for "?" or "/?": one line per batch word of the
// program, under a title with the version label.

#include <QString>
#include <QStringList>

namespace zeter {

// "V-" + the program's version + " " + the program file's date as DD.MM.YYYY.
QString program_version_label();

// The lines of the help text, without line breaks.
QStringList help_text_lines(const QString& version_label);
// The lines joined with CR LF; the last one has no line break after it.
QString help_text(const QString& version_label);

}  // namespace zeter
