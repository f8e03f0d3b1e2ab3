/*
 * Passes the core's registration on to install_settings_hooks, its only step.
 */
#include "core/startup/register_core.h"

#include "core/settings/settings_hooks.h"

namespace zeter {

void register_core() { install_settings_hooks(); }

}  // namespace zeter
