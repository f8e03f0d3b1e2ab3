#pragma once
// Whether controls are drawn with the platform's visual styles, by one setting per
// user and program: <program file name>Themes in the base key, integer, default 0;
// 1 keeps the themed style, anything else draws controls in the classic way. Window
// frames belong to the window manager and keep their look either way.

#include <QString>

class QApplication;

namespace zeter {

// "<program file name without extension>Themes".
QString themes_setting_name();
// The setting is 1.
bool themed_controls_wanted();

// At start-up, after the settings hooks: sets current_company's WinThemes (visual styles
// exist on every supported system) and, unless the setting is 1, refresh_themes.
void apply_theme_setting(QApplication& app);
// Switches the application to the classic control style and lets every window redraw.
void refresh_themes(QApplication& app);

// The style name the classic drawing uses.
QString classic_style_name();

}  // namespace zeter
