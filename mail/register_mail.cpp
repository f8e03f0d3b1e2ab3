#include "mail/register_mail.h"

#include "forms/interfaces/mail_compose.h"
#include "mail/compose/vp_poslji_email.h"

namespace zeter {

void register_mail() {
    set_send_email_form([](const SendEmailRequest& request) { return show_compose_form(request); });
}

}  // namespace zeter
