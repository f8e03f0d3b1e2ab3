#pragma once
// Opens a file or a web address with the desktop's program for it. Only an existing local
// file, a file: URL of one, or an http(s) address is opened; the target reaches the opener
// as one URL (never through a shell). Tests replace the opener by a recorder.

#include <QString>
#include <QUrl>

#include <functional>

namespace zeter {

struct OpenResult {
    bool ok = false;
    QString error;  // why it was refused or failed
    QUrl url;       // what was handed to the opener
};

OpenResult open_with_program(const QString& file_or_url);

// True once this process has handed a local file to a desktop program, which may still read
// it after we end.
bool handed_local_files();

// The opener: the desktop's under a GUI application (QDesktopServices, which the window
// library installs), else xdg-open. Returns the previous one; an empty function puts the
// default back.
using DesktopOpener = std::function<bool(const QUrl& url)>;
DesktopOpener set_desktop_opener(DesktopOpener opener);
// The desktop's opener of a GUI application, kept apart so that core needs no GUI library.
void set_window_desktop_opener(DesktopOpener opener);

// Starts `xdg-open URL` detached, the URL as its one argument; false when it cannot start.
bool xdg_open(const QUrl& url);

}  // namespace zeter
