/*
 * Keeps one process-wide layout flag, false until the setter changes it.
 */
#include "core/ui/splash_branding.h"

namespace zeter {

namespace {
bool g_reseller = false;
}

void set_splash_reseller_layout(bool reseller) { g_reseller = reseller; }
bool splash_reseller_layout() { return g_reseller; }

}  // namespace zeter
