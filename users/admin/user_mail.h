#pragma once
// The message that tells a user his login name and, as chosen, his other data, the
// password set in this window and the companies and programs he may use.

#include "users/matrix/rights_matrix.h"
#include "users/store/rights_store.h"

#include <QString>

#include <vector>

namespace zeter {

inline constexpr char kUserMailSubject[] = "Pošiljanje podatkov uporabnika";

struct UserMailChoice {
    bool data = false;
    bool password = false;  // only with a password set in this window
    bool rights = false;
};

// rights: the user's rights rows with their company names, in company and program order.
QString user_mail_text(const RecUporabnikFirmeProgrami& user, const UserMailChoice& choice,
                       const std::vector<RightRow>& rights);

}  // namespace zeter
