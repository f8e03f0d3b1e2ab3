#pragma once
// Services of the suite's main-menu form (its menu bar, its cache of settings tables,
// its connection timers). Callers test first that the main window is such a form; the
// main window of this program never is, so these accept their arguments and do
// nothing. They keep their names so that callers can be written against them.

#include <QString>

class QWidget;

namespace zeter {

// Whether the window is the suite's main-menu form: never in this program.
bool is_main_menu_form(const QWidget* form);

void enable_main_menu_items(QWidget* form);
void disable_main_menu_items(QWidget* form);
// slot 0 to 11: one of the cached settings tables.
void reload_settings_cache(QWidget* form, int slot);
void restart_connection_timer(QWidget* form, const QString& connection_name, bool restart);

}  // namespace zeter
