/*
 * Registers the Qt maker of the user interaction, passed as a function pointer and not called
 * here, and QDesktopServices as the opener of URLs.
 */
#include "core/ui/qt/register_core_windows.h"

#include "core/system/open_with_program.h"
#include "core/ui/qt/qt_user_interaction.h"

#include <QDesktopServices>

namespace zeter {

void register_desktop_opener() {
    set_window_desktop_opener([](const QUrl& url) { return QDesktopServices::openUrl(url); });
}

void register_core_windows() {
    set_window_user_interaction_maker(&make_qt_user_interaction_on_screen);
    register_desktop_opener();
}

}  // namespace zeter
