/*
 * Fills the two function pointers through which settings are read and written. Both stay null, and
 * the enrolled check stays false, until install_settings_hooks has run.
 */
#include "core/settings/settings_hooks.h"

#include "core/registration/registration_points.h"
#include "core/settings/settings.h"

namespace zeter {

ReadSettingHook read_setting_hook = nullptr;
WriteSettingHook write_setting_hook = nullptr;

namespace {
[[maybe_unused]] const bool g_settings_hooks_enrolled = enrol_registration_point(
    "settings_hooks", [] { return read_setting_hook != nullptr && write_setting_hook != nullptr; });
}  // namespace

void install_settings_hooks() {
    read_setting_hook = &read_setting;
    write_setting_hook = &write_setting;
}

}  // namespace zeter
