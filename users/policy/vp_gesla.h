#pragma once
// The password policy of the shared user base: five parameters of PARAM in the
// companies database, the rating and check of a new password with its refusal texts,
// and the settings dialog.

#include <QString>

#include <memory>

namespace zeter {

namespace db {
class Connection;
}

struct TRecParamGesla {
    qint32 min_dolzina = 2;
    qint32 kompleksnost = 0;
    bool spreminjanje = false;
    bool skupna_gesla = true;
    qint32 max_starost = 90;
    qint32 max_err_vnosov = 10;
    bool dovoli_delo_samo_admin_user = false;
};

// The four class captions, in class order.
const QStringList& password_class_captions();

// Fills the record from the parameters of the named connection; a maximum age below 10
// and a wrong-entry count outside 3..15 are repaired in the table too.
void load_password_policy(TRecParamGesla& policy, const QString& connection_name);

// -2: contains the user name, -3: contained in it (both 0 with class 0); else 1 to 3.
int password_strength(const QString& user_name, const QString& password, const TRecParamGesla& policy);

// Empty when the password is accepted, else the text to show.
QString check_new_password(const QString& user_name, const QString& password, const TRecParamGesla& policy);
// A password is compared trimmed; one with blanks at its ends could not be typed at login.
bool password_blanks_at_ends(const QString& password);
QString password_blanks_message();

// The dialog's own connection to the companies database ("BAZA_FIRME_X2_" and a unique
// name); an error while opening leaves it closed and is not reported.
void open_policy_register_connection(std::unique_ptr<db::Connection>& connection);
void close_policy_register_connection(std::unique_ptr<db::Connection>& connection);

// The settings dialog; an empty connection name uses a connection of its own while it
// runs. True when the parameters were written.
bool edit_password_policy(const QString& connection_name = {});

// The validation of the dialog's values: the first refusal text, empty when all pass.
QString policy_values_error(int min_dolzina, int max_starost, int max_err_vnosov, int* field = nullptr);

}  // namespace zeter
