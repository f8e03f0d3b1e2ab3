#include "core/ui/qt/register_core_windows.h"

#include "core/ui/qt/qt_user_interaction.h"

namespace zeter {

void register_core_windows() { set_window_user_interaction_maker(&make_qt_user_interaction_on_screen); }

}  // namespace zeter
