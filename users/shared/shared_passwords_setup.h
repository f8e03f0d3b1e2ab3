#pragma once
// The first switching on of the shared passwords (version 2): the users of every
// company's own UPORABNIK become one row each in UPORABNIK_PODATKI, with their rights per
// company and program in UPORABNIK_PRAVICE; a user who had different passwords gets a new
// random one, and the list of the users with the new passwords goes to the printer. The
// switch and everything the set-up writes are one transaction on the companies database,
// committed only after the list was handed to its output.

#include <QString>

#include <vector>

namespace zeter {

class Tform_zeti_v2;
struct TRecParamGesla;

struct TRecUporabniki {
    QString Naziv;
    QString WinUser;
    QString WinUser2;
    QString Geslo;
    QString Geslo2;
    bool DifWinUser = false;
    bool DifGeslo = false;
    int Stevilo = 0;
};

// users[0] stays empty. A password that is not known (no well-formed scramble) counts as
// different from any other.
void merge_user(std::vector<TRecUporabniki>& users, const QString& name, const QString& win_user,
                const QString& password, bool password_known = true);

// n characters of "0".."9" and "A".."Z" from the system's random source (rejection
// sampling, no bias); empty when the source fails.
QString random_password(int n);
// A random password of at least 6 characters and the policy's length that the policy
// accepts for the user.
QString new_user_password(const QString& user_name, const TRecParamGesla& policy);

// Whether a stored GESLO of the old scheme is a scramble that unscrambles to a password.
bool is_well_formed_scramble(const QString& scrambled);

// The set-up; true when the switch and the users are stored. A company database that
// exists but does not open stops it before anything is stored, naming the company. Users
// already in UPORABNIK_PODATKI are kept with their passwords: after a question, only the
// rights are set up and the users not there yet added.
bool setup_shared_passwords_v2(Tform_zeti_v2& form);

}  // namespace zeter
