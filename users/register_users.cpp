#include "users/register_users.h"

#include "admin/main_form.h"
#include "admin/register/register_commands.h"
#include "core/db/connection.h"
#include "core/ui/messages.h"
#include "users/admin/vp_skupna_gesla.h"
#include "users/store/rights_store.h"

namespace zeter {

void register_users() {
    main_form_operations().shared_passwords_v2 = [](Tform_zeti_v2& form) {
        const db::Connection* c = form.baza_firme();
        if (!c || read_company_list(c->name()).empty()) {
            show_warning(QStringLiteral("Za skupna gesla uporabnikov (V2) mora biti nastavljeno vsaj 1 podjetje!"));
            return;
        }
        show_user_administration_v2(QStringList{QString()});
    };
}

}  // namespace zeter
