#pragma once
// Credentials of the information service KSO. The maker's default account is named in
// the clear (it is no secret); its password is a setting of the installation (section
// "Gesla", value "builtin_service_password"), empty unless configured, and never logged.
// The database passwords live in core/startup/server_logins.h.

#include <QString>

namespace zeter {

QString default_service_user();  // "IGJYQ257"
// True for the default user name in any case.
bool is_default_service_user(const QString& user_name);

QString builtin_service_password();
// The password the KSO client uses: the default account's.
QString kso_service_password();

}  // namespace zeter
