#pragma once
// The program entry of zeter, run once the libraries are registered and the core has
// started: names the program, takes the LOCALSTART= folder, shows the help for "?" or
// "/?", runs the local-copy start, dispatches the batch words and otherwise runs the
// main form until it closes. Returns the process's exit code.

#include <QString>
#include <QStringList>

#include <optional>

namespace zeter {

// The folder of the last LOCALSTART= argument, as typed, at most 200 characters, with a
// trailing "/"; nullopt when there is none.
std::optional<QString> local_start_argument(const QStringList& arguments);

// The arguments without the LOCALSTART= ones after the first: what the words see.
QStringList without_local_start(const QStringList& arguments);

// False without a screen: no DISPLAY or WAYLAND_DISPLAY, or the offscreen platform.
bool display_available();

// The help for "?" / "/?": on standard output without a screen, else in a box.
void show_help_text();

int run_program(const QString& program_file, const QStringList& arguments);

}  // namespace zeter
