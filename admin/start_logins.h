#pragma once
// The logins the main form's showing asks for when the companies database switches on
// shared passwords or the shared user base. The checks belong to the users library; each
// is a registration point, and while one is empty the login fails (the rights cannot be
// checked, so none are given).

#include <QString>

#include <functional>

namespace zeter {

struct StartLogins {
    // The administrator check of a shared-password scheme, without its dialog: true
    // when the stored maker-account user may install companies.
    std::function<bool()> shared_passwords_admin;
    // The group administrator of the shared user base, asked for the user (the dialog
    // is preset with it); on success user and current_company's user_id are set.
    std::function<bool(QString& user)> group_admin;
};

StartLogins& start_logins();

}  // namespace zeter
