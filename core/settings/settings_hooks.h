#pragma once
// The system's settings reader and writer: every module reads and writes settings
// through these two hooks, installed at start-up.

#include "core/settings/registry_store.h"

#include <QString>
#include <QVariant>

namespace zeter {

using ReadSettingHook = QVariant (*)(const QString& section, const QString& name, const QVariant& default_value,
                                     bool empty_is_default, RegistryRoot root, bool program_independent);
using WriteSettingHook = bool (*)(const QString& section, const QString& name, const QVariant& value,
                                  RegistryRoot root, bool program_independent, bool log_change);

extern ReadSettingHook read_setting_hook;    // none until install_settings_hooks
extern WriteSettingHook write_setting_hook;  // none until install_settings_hooks

// Installs read_setting and write_setting (settings.h) into the two hooks.
void install_settings_hooks();

}  // namespace zeter
