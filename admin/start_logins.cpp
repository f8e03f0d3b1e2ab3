/*
 * Holds the one StartLogins object, built on first use, and enrols both of its hooks by name with
 * a check that reads, when called, whether they are filled.
 */
#include "admin/start_logins.h"

#include "core/registration/registration_points.h"

namespace zeter {

StartLogins& start_logins() {
    static StartLogins logins;
    return logins;
}

namespace {
[[maybe_unused]] const bool g_start_logins_enrolled[] = {
    enrol_registration_point("admin.shared_passwords_admin_login",
                             [] { return bool(start_logins().shared_passwords_admin); }),
    enrol_registration_point("admin.group_admin_login", [] { return bool(start_logins().group_admin); }),
};
}  // namespace

}  // namespace zeter
