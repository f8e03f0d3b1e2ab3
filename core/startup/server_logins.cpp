/*
 * Supplies the passwords of the database logins and checks the administrator passwords, all read
 * from the settings section "Gesla". init_database_logins has to run first, since it names the two
 * users; init_server_login then chooses the Merko password by the driver name and, where needed,
 * by a trial login through check_server_login. derive_server_password computes the password for
 * another installation's server and leaves storing it to the caller. The administrator checks only
 * read and compare, except that they replace clear values by hashes on the way.
 */
#include "core/startup/server_logins.h"

#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/services.h"
#include "core/crypto/service_password_hash.h"
#include "core/paths/server_paths.h"
#include "core/settings/registry_store.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/startup/service_passwords.h"

#include <QMessageAuthenticationCode>

#include <initializer_list>

namespace zeter {

namespace {

// Nothing is kept here, each call asks the settings again. A setting that is not set and has no
// default comes back as an empty text.
QString password_setting(const char* name, const QString& default_value = {}) {
    return read_setting(QStringLiteral("Gesla"), QString::fromLatin1(name), default_value, false,
                        RegistryRoot::Default, true)
        .toString();
}

}  // namespace

QString default_admin_password() { return password_setting("default_admin_password", QStringLiteral("masterkey")); }
QString server_user_password() { return password_setting("server_user_password"); }
QString legacy_server_password() { return password_setting("legacy_server_password"); }
QString admin_password_1() { return password_setting("admin_password_1"); }
QString admin_password_2() { return password_setting("admin_password_2"); }
QString admin_password_3() { return password_setting("admin_password_3"); }

QString admin_password_4() { return password_setting("admin_password_4"); }

namespace {

// A match against any of the settings; each is compared in full (no early end), and a
// value still stored in the clear is rewritten as its hash.
bool matches_one_of(const QString& entered, std::initializer_list<int> which) {
    bool found = false;
    for (int n : which) {
        // The temporary byte array lives until the end of this whole expression, so the pointer
        // stays valid during the call; storing it in a variable first would leave it dangling.
        const QString stored = password_setting(QStringLiteral("admin_password_%1").arg(n).toLatin1().constData());
        if (service_password_matches(stored, entered)) found = true;
        // Runs after the comparison, which used the value read above, and does not depend on the
        // entered password being right.
        if (!stored.trimmed().isEmpty() && !is_service_password_hash(stored)) migrate_service_password(n);
    }
    return found;
}

}  // namespace

bool is_admin_password(const QString& entered) { return matches_one_of(entered, {1, 2, 3}); }

// The fourth password counts only here, so one that passes in a batch dialog may be refused by
// is_admin_password.
bool is_batch_admin_password(const QString& entered) { return matches_one_of(entered, {1, 2, 3, 4}); }

QString admin_password_refusal(bool batch) {
    const QString refusal = QStringLiteral("Vnešeno geslo uporabnika Admin ni pravilno!");
    for (const QString& p : {admin_password_1(), admin_password_2(), admin_password_3()})
        if (!p.trimmed().isEmpty()) return refusal;
    // The fourth password counts as set only for the batch dialogs. Elsewhere, with just that one
    // set, the longer text with the setup hint appears.
    if (batch && !admin_password_4().trimmed().isEmpty()) return refusal;
    return refusal + QStringLiteral("\r\n\r\nGeslo uporabnika Admin ni nastavljeno. Nastavite vrednost admin_password_1 "
                                    "v ključu HKEY_CURRENT_USER\\SOFTWARE\\Merko\\Gesla datoteke nastavitev ") +
           settings_file_path() + u'.';
}

void init_database_logins() {
    database_login(TUporabnik::Sysdba) = {QStringLiteral("SYSDBA"), default_admin_password()};
    database_login(TUporabnik::Merko) = {QStringLiteral("MERKO"), QString()};
}

void use_sysdba_login(db::ConnectionDefinition& definition, const QString& password) {
    const DatabaseLogin& sysdba = database_login(TUporabnik::Sysdba);
    definition.set_param(QStringLiteral("USER_NAME"), sysdba.user);
    definition.set_param(QStringLiteral("PASSWORD"), password.isEmpty() ? sysdba.password : password);
}

// Trimming, upper-casing, the hash and the length of seven are all part of the rule: changing one
// gives passwords that no longer agree with those other programs derive from the same key.
QString derive_server_password(const QString& source) {
    const QString name = source.trimmed().toUpper();
    if (name.isEmpty()) return server_user_password();
    const QByteArray key = password_setting("server_password_key").toUtf8();
    if (key.isEmpty()) return {};
    const QByteArray mac = QMessageAuthenticationCode::hash(name.toUtf8(), key, QCryptographicHash::Sha256);
    QString password;
    // Each of the first seven bytes picks a letter: 31 % 26 = 5 gives 'f'. The cast matters where
    // char is signed, as byte 255 would count as -1 and give a character before 'a'; unsigned, 255
    // % 26 = 21 gives 'v'.
    for (int i = 0; i < 7; ++i) password += QChar(u'a' + static_cast<unsigned char>(mac[i]) % 26);
    return password;
}

bool check_server_login(const QString& password, bool local) {
    const TPodatkiPodjetja& cc = current_company();
    // Only the 'I' driver has this service to ask; for others the answer is false without a try.
    if (cc.driver != 'I') return false;
    // The local server is reached over TCP: an in-process engine would accept any password.
    QString server = QStringLiteral("localhost");
    if (!local) {
        QString path = cc.map, companion1, companion2, found;
        ServerProtocol protocol = ServerProtocol::Local;
        split_database_path(found, protocol, path, companion1, companion2, 0);
        // A map that names no server, or a local one, keeps "localhost".
        if (protocol != ServerProtocol::Local && !found.isEmpty()) server = found;
    }
    try {
        db::ServiceManager svc(db::ServiceLogin{server, database_login(TUporabnik::Merko).user, password});
        svc.attach();
        // Attaching is the whole test. A refused password and a server that can't be reached both
        // end as false.
        return true;
    } catch (const db::DbException&) {
        return false;
    }
}

void init_server_login() {
    TPodatkiPodjetja& cc = current_company();
    // Set before the driver is looked at, so it stays in force for every driver name not handled
    // below.
    database_login(TUporabnik::Merko).password = server_user_password();
    // If an "INTRBASE" server accepts the server user password, the name changes to "FIREBIRD" for
    // good, and later calls skip the trial login. If not, the name stays and the legacy password
    // is used, as it is for "ORACLE".
    if (cc.driver_name == QLatin1String("INTRBASE") && check_server_login(server_user_password(), false))
        cc.driver_name = QStringLiteral("FIREBIRD");
    if (cc.driver_name == QLatin1String("INTRBASE") || cc.driver_name == QLatin1String("ORACLE"))
        database_login(TUporabnik::Merko).password = legacy_server_password();
}

}  // namespace zeter
