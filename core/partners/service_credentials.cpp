/*
 * Answers which account and password the KSO client uses; the password is read through the
 * settings at each call and not kept here.
 */
#include "core/partners/service_credentials.h"

#include "core/settings/settings.h"

namespace zeter {

QString default_service_user() { return QStringLiteral("IGJYQ257"); }

bool is_default_service_user(const QString& user_name) {
    // Works because the constant is itself upper case.
    return user_name.toUpper() == default_service_user();
}

QString builtin_service_password() {
    return read_setting(QStringLiteral("Gesla"), QStringLiteral("builtin_service_password"), QString(), false,
                        RegistryRoot::Default, true)
        .toString();
}

QString kso_service_password() { return builtin_service_password(); }

}  // namespace zeter
