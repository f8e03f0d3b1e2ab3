#pragma once
// Setting the site's service passwords (admin_password_1 to _4 of the section "Gesla"):
// they are stored only as salted hashes (core/crypto/service_password_hash.h).

#include <QString>

namespace zeter {

// Stores the hash of the password as admin_password_<which> (1 to 4); an empty password
// removes it. False for another number or when nothing could be written.
bool set_service_password(int which, const QString& password);

// Rewrites a service password still stored in the clear as its hash; true when the
// setting holds no clear value afterwards.
bool migrate_service_password(int which);

// The maker's service password of the group-administrator login (setting
// "maker_service_password", hashed like the others; none is built in) and the user name
// that then marks the maker's group administrator (setting "maker_group_admin", default
// "MERKO-ADMIN").
bool is_maker_service_password(const QString& entered);
QString maker_group_admin_name();

}  // namespace zeter
