/*
 * Connects the cloud functions to the code-change hooks and fills the shared invocation registry;
 * a second call sets the same hooks again, has its registry entries refused as duplicates, and
 * ignores those results.
 */
#include "webservices/register_webservices.h"

#include "schema/code_change_hooks.h"
#include "webservices/cloud/cloud_hooks.h"
#include "webservices/soap/invocation_registry.h"

namespace zeter {

void register_webservices() {
    CodeChangeHooks& hooks = code_change_hooks();
    hooks.cloud_code_changes_enabled = cloud::cloud_code_changes_enabled;
    hooks.cloud_change_code = cloud::cloud_change_code;
    hooks.cloud_delete_partner = cloud::cloud_delete_partner_if_enabled;
    webservices::register_service_modules(webservices::invocation_registry());
    webservices::register_outside_interfaces(webservices::invocation_registry());
}

}  // namespace zeter
