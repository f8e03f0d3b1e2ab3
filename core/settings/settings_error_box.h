#pragma once
// The error box of the settings store. By default it is the system's error box; tests
// and batch runs may put another in its place.

#include <QString>

namespace zeter {

using SettingsErrorBox = void (*)(const QString& text, const QString& caption);

// Installs a box; returns the previous one. nullptr restores the system's error box.
SettingsErrorBox set_settings_error_box(SettingsErrorBox box);

// Shows text through the installed box; an empty caption becomes "Napaka".
void show_error_message(const QString& text, const QString& caption = {});

}  // namespace zeter
