/*
 * Answers the main-menu calls without acting: the test is false for every window, null included,
 * and the other functions ignore their arguments and change nothing.
 */
#include "forms/mainmenu/main_menu_services.h"

namespace zeter {

bool is_main_menu_form(const QWidget* form) {
    (void)form;
    return false;
}

void enable_main_menu_items(QWidget* form) { (void)form; }

void disable_main_menu_items(QWidget* form) { (void)form; }

void reload_settings_cache(QWidget* form, int slot) { (void)form, (void)slot; }

void restart_connection_timer(QWidget* form, const QString& connection_name, bool restart) {
    (void)form, (void)connection_name, (void)restart;
}

}  // namespace zeter
