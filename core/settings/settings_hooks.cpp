#include "core/settings/settings_hooks.h"

#include "core/settings/settings.h"

namespace zeter {

ReadSettingHook read_setting_hook = nullptr;
WriteSettingHook write_setting_hook = nullptr;

void install_settings_hooks() {
    read_setting_hook = &read_setting;
    write_setting_hook = &write_setting;
}

}  // namespace zeter
