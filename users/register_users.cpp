#include "users/register_users.h"

#include "users/shared/shared_passwords_entry.h"

namespace zeter {

void register_users() { register_shared_passwords(); }

}  // namespace zeter
