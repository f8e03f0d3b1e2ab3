#pragma once
// "Nastavitve za dostop do KSO": the login of the company-register service (user name and
// password) and its two switches, the blocked-account check and the maker's default
// access. Kept in current_company().KSO for the run and in the program parameters
// (KSO_UPORABNIK, KSO_GESLO scrambled, KSO_BLOKADA_TRR, KSO_PRIVZETI_DOSTOP) where a
// program opens a parameter store; the administration program opens none.

#include <QString>

class QWidget;

namespace zeter::versions {

struct KsoAccessSettings {
    QString user;
    QString password;
    bool blocked_account_check = false;  // Blokada_TRR
    bool default_access = false;         // the maker's default account instead of the user's
};

// The stored settings: the program parameters where they are read, else the login of
// current_company().KSO.
KsoAccessSettings read_kso_access_settings();
// Into current_company().KSO and the program parameters; with default_access the login of
// the run is the maker's default account.
void store_kso_access_settings(const KsoAccessSettings& settings);

// The modal dialog; false on Cancel (nothing changes).
bool edit_kso_access_settings(QWidget* owner = nullptr);

}  // namespace zeter::versions
