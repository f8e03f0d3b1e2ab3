#include "core/startup/register_core.h"

#include "core/settings/settings_hooks.h"
#include "core/sql/error_report_mail.h"
#include "core/sql/sql_error_report.h"
#include "core/ui/qt_user_interaction.h"

namespace zeter {

void register_core() {
    install_settings_hooks();
    set_window_user_interaction_maker(&make_qt_user_interaction_on_screen);
    set_error_report_sender(&TEObvestiloThread::Create);
}

}  // namespace zeter
