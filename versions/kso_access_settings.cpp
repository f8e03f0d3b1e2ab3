/*
 * Merges two sources of the service login, the program parameters and the login of the current
 * company, and lets the user edit the result. Reading prefers a parameter and falls back to the
 * company's login; storing writes to both. The dialog starts from a read and stores only after its
 * checks pass, so a cancel leaves both sources as they were.
 */
#include "versions/kso_access_settings.h"

#include "core/crypto/scramble_text.h"
#include "core/partners/service_credentials.h"
#include "core/settings/program_parameters.h"
#include "core/state/company_state.h"
#include "paramdialog/ekran/form_ekran.h"

namespace zeter::versions {

namespace {

const QString kUser = QStringLiteral("KSO_UPORABNIK");
const QString kPassword = QStringLiteral("KSO_GESLO");
const QString kBlockedAccounts = QStringLiteral("KSO_BLOKADA_TRR");
const QString kDefaultAccess = QStringLiteral("KSO_PRIVZETI_DOSTOP");

// The variant goes in holding the preset, which is therefore the answer when the call leaves it
// untouched.
bool parameter_flag(const QString& name, bool preset) {
    QVariant v = preset;
    get_program_parameter(name, v);
    return v.toBool();
}

}  // namespace

KsoAccessSettings read_kso_access_settings() {
    const KsoLogin& login = current_company().KSO;
    KsoAccessSettings s;
    // The built-in account is not offered as the user's own: its name and password read as empty
    // and the default-access switch is preset on instead.
    const bool default_login = is_default_service_user(login.Uporabnik);
    s.user = program_parameter_text(kUser, default_login ? QString() : login.Uporabnik);
    const QString stored = program_parameter_text(kPassword);
    s.password = !stored.isEmpty() ? unscramble_text(stored, true) : (default_login ? QString() : login.Geslo);
    s.blocked_account_check = parameter_flag(kBlockedAccounts, login.Blokada_TRR);
    s.default_access = parameter_flag(kDefaultAccess, default_login);
    return s;
}

void store_kso_access_settings(const KsoAccessSettings& s) {
    KsoLogin& login = current_company().KSO;
    login.Blokada_TRR = s.blocked_account_check;
    // The switch changes only the login of the run; the user's own name and password still go to
    // the parameters below.
    if (s.default_access) {
        login.Uporabnik = default_service_user();
        login.Geslo = builtin_service_password();
    } else {
        login.Uporabnik = s.user;
        login.Geslo = s.password;
    }
    // Without a parameter store nothing is written; the login lasts for the run.
    set_program_parameter(kUser, s.user);
    // Kept empty rather than scrambled, because the reader tests the stored text for emptiness
    // before unscrambling it.
    set_program_parameter(kPassword, s.password.isEmpty() ? QString() : scramble_text(s.password, true));
    set_program_parameter(kBlockedAccounts, s.blocked_account_check);
    set_program_parameter(kDefaultAccess, s.default_access);
}

bool edit_kso_access_settings(QWidget* owner) {
    const KsoAccessSettings old = read_kso_access_settings();
    paramdialog::TForm_ekran dialog(owner, QStringLiteral("Nastavitve za dostop do KSO"));
    KsoAccessSettings s;
    dialog.add_edit(QStringLiteral("Uporabnik"), s.user, old.user, 30);
    dialog.add_password(QStringLiteral("Geslo"), s.password, old.password, 30);
    dialog.add_checkbox(QStringLiteral("Preverjanje blokade TRR"), s.blocked_account_check, old.blocked_account_check);
    dialog.add_checkbox(QStringLiteral("Privzeti dostop (uporabnik IGJYQ257)"), s.default_access, old.default_access);
    // Repeats until the entries hold or the user cancels. With default access both fields may stay
    // empty.
    for (;;) {
        if (dialog.ShowModal() != paramdialog::kPotrdi) return false;
        s.user = s.user.trimmed();
        if (!s.default_access && s.user.isEmpty()) {
            dialog.javi_napako(QStringLiteral("Vnesi uporabnika ali izberi privzeti dostop!"), &s.user);
        } else if (!s.default_access && s.password.isEmpty()) {
            dialog.javi_napako(QStringLiteral("Vnesi geslo uporabnika!"), &s.password);
        } else {
            break;
        }
    }
    store_kso_access_settings(s);
    return true;
}

}  // namespace zeter::versions
