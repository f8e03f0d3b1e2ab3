#include "webservices/register_webservices.h"

#include "schema/code_change_hooks.h"
#include "webservices/cloud/cloud_hooks.h"

namespace zeter {

void register_webservices() {
    CodeChangeHooks& hooks = code_change_hooks();
    hooks.cloud_code_changes_enabled = cloud::cloud_code_changes_enabled;
    hooks.cloud_change_code = cloud::cloud_change_code;
}

}  // namespace zeter
