#pragma once
// The main form's entry to the shared passwords: the scheme switches (version 2 and 3)
// with their dialog, the administrator logins, the counts of users with rights, the
// opening of either administration with the programs of the site, and the menu items of
// the password policy and the shared user base.

#include <QString>
#include <QStringList>

#include <functional>

namespace zeter {

class TSplash;
class Tform_zeti_v2;

namespace paramdialog {
class TForm_ekran;
}

// The V3 administration, modal, with the site's program codes and the still open
// progress window; empty until the V3 scheme's library connects it.
using V3AdministrationOpener = std::function<void(const QStringList& site_program_codes, TSplash* splash)>;
V3AdministrationOpener set_v3_administration_opener(V3AdministrationOpener opener);  // returns the previous one
// The V2 administration; show_user_administration_v2 by default (tests replace it).
using V2AdministrationOpener = std::function<void(const QStringList& site_program_codes)>;
V2AdministrationOpener set_v2_administration_opener(V2AdministrationOpener opener);
// The first switching on of version 2 with no users in either scheme: writes the switch
// and the shared users in one unit; false when nothing was stored (the switch stays off).
using V2FirstSetup = std::function<bool(Tform_zeti_v2& form)>;
V2FirstSetup set_v2_first_setup(V2FirstSetup setup);

// While a scheme is on the current user becomes VERZIJE_USER (id 0); without the dialog
// that is the whole login. With it the group administrator logs in first, in a dialog
// with the caption (empty: "Skupna baza uporabnikov in gesel"); a cancel or a refused
// login gives false (the caller keeps OkUserSkupnaGesla). The switches are read on the
// given connection (empty: the default one).
bool SharedPasswordsAdminLogin(bool dialog, const QString& connection_name = {}, const QString& caption = {});

// 0 cancelled, refused or switched off; 1 the scheme stays on; 2 version 2 switched on now.
int SwitchSharedPasswords(Tform_zeti_v2& form, int version, bool service_mode);
bool ConfirmSharedPasswordsOff(int step, int version);
// The smaller of the counts of users and of rights rows of each scheme.
int SharedUsersCountV2(const QString& connection_name = {});
int SharedUsersCountV3(const QString& connection_name = {});
// The notice of a first switching on, when neither scheme has users.
void AddSwitchOnNotice(paramdialog::TForm_ekran& dialog, const QString& connection_name = {});

void SkupnaGeslaUporabnikovV2(Tform_zeti_v2& form, bool service_mode);
void SkupnaGeslaUporabnikovV3(Tform_zeti_v2& form, bool service_mode);
// Element 0 empty, then the family code of each program of the site (1 to 50).
QStringList SiteProgramCodes(Tform_zeti_v2& form);
void pudpsNastavitveSkupnaGeslaClick(Tform_zeti_v2& form);
// "Vklop skupne baze uporabnikov podjetij (Admin)": V3, else V2, else the shared user base.
void shared_user_base_menu(Tform_zeti_v2& form);

// The group administrator of the shared user base, the dialog preset with the user; on
// success current_company's user and user_id are set.
bool group_admin_login(QString& user, const QString& connection_name = {});

// Wrong service passwords before a dialog closes without a change.
constexpr int kMaxWrongServicePasswords = 5;

void register_shared_passwords();

}  // namespace zeter
