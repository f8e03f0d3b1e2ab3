/*
 * Stores the service passwords as hashes and turns values still in the clear into hashes.
 * set_service_password does the writing for the numbered ones and migrate_service_password goes
 * through it; the maker's password has its own setting and is converted while it is being checked.
 */
#include "core/startup/service_passwords.h"

#include "core/crypto/service_password_hash.h"
#include "core/settings/settings.h"

namespace zeter {

namespace {

QString setting_name(int which) { return QStringLiteral("admin_password_%1").arg(which); }

QString stored_value(int which) {
    return read_setting(QStringLiteral("Gesla"), setting_name(which), QString(), false, RegistryRoot::Default, true)
        .toString();
}

}  // namespace

bool set_service_password(int which, const QString& password) {
    if (which < 1 || which > 4) return false;
    // Stays empty for a blank password, and writing the empty value is what removes the setting.
    QString value;
    if (!password.trimmed().isEmpty()) {
        value = hash_service_password(password);
        // Without a hash nothing is written, so the former password stays in force.
        if (value.isEmpty()) return false;
    }
    return write_setting(QStringLiteral("Gesla"), setting_name(which), value, RegistryRoot::Default, true);
}

bool migrate_service_password(int which) {
    const QString stored = stored_value(which);
    if (stored.trimmed().isEmpty() || is_service_password_hash(stored)) return true;
    // Hashing such a value would store the hash of a broken hash, which the real password could
    // not match.
    if (stored.trimmed().startsWith(QLatin1String("scrypt$"))) return true;  // damaged: left for the site to set
    return set_service_password(which, stored);
}

bool is_maker_service_password(const QString& entered) {
    const QString name = QStringLiteral("maker_service_password");
    const QString stored =
        read_setting(QStringLiteral("Gesla"), name, QString(), false, RegistryRoot::Default, true).toString();
    // Compared before the rewrite, against the value just read. Conversion happens whether or not
    // the entered password is right, and if hashing fails the clear value stays for the next call.
    const bool ok = service_password_matches(stored, entered);
    if (!stored.trimmed().isEmpty() && !stored.trimmed().startsWith(QLatin1String("scrypt$"))) {
        const QString hash = hash_service_password(stored);
        if (!hash.isEmpty()) write_setting(QStringLiteral("Gesla"), name, hash, RegistryRoot::Default, true);
    }
    return ok;
}

QString maker_group_admin_name() {
    return read_setting(QStringLiteral("Gesla"), QStringLiteral("maker_group_admin"), QStringLiteral("MERKO-ADMIN"),
                        true, RegistryRoot::Default, true)
        .toString();
}

}  // namespace zeter
