/*
 * Connects the shared-password commands and the V3 administration window to the hooks through
 * which they are opened.
 */
#include "users/register_users.h"

#include "users/shared/shared_passwords_entry.h"
#include "users/v3/admin_v3.h"

namespace zeter {

void register_users() {
    register_shared_passwords();
    set_v3_administration_opener(
        [](const QStringList& site_programs, TSplash* progress) { show_user_administration_v3(site_programs, progress); });
}

}  // namespace zeter
