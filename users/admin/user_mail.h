#pragma once
// The message that tells a user his login name and, as chosen, his other data, the
// password set in this window and the companies and programs he may use.

#include "users/matrix/rights_matrix.h"
#include "users/store/rights_store.h"

#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

namespace zeter {

inline constexpr char kUserMailSubject[] = "Pošiljanje podatkov uporabnika";

struct UserMailChoice {
    bool data = false;
    bool password = false;  // only with a password set in this window
    bool rights = false;
};

// The dialog "Pošiljanje podatkov in pravic po ePošti": what to send; false when cancelled.
// rights_changed: rights of the user were edited in this window (the rights box starts on).
bool ask_user_mail_choice(QWidget* parent, const RecUporabnikFirmeProgrami& user, bool rights_changed,
                          UserMailChoice& choice);

// rights: the user's rights rows with their company names, in company and program order;
// programs: the programs valid in every company, a line of their own when any.
QString user_mail_text(const RecUporabnikFirmeProgrami& user, const UserMailChoice& choice,
                       const std::vector<RightRow>& rights, const QStringList& programs = {});

}  // namespace zeter
