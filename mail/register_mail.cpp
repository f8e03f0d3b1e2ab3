#include "mail/register_mail.h"

#include "forms/interfaces/mail_compose.h"
#include "mail/compose/vp_email_nast.h"
#include "mail/compose/vp_poslji_email.h"
#include "mail/service/poslji_email.h"

namespace zeter {

DirectMailResult send_direct_mail_now(const DirectMailRequest& request) {
    SendEmailDirect o;
    o.DodajPot = false;
    o.BrisemDatoteko = false;
    o.Zadeva = request.subject;
    o.Files = request.attachments;
    (request.recipient_as_bcc ? o.BCC : o.Prejemnik) = request.recipient;
    o.Opis = request.text;
    o.BrezBccParametra = true;
    o.BrezPodpisa = true;
    o.NoParam = true;
    o.BrezPosiljatelja = true;
    o.CasCakanja = request.timeout_seconds;
    bool sent = false;
    o.Poslano = &sent;
    try {
        send_email_direct(o);
    } catch (const MailError& e) {
        return {false, e.text()};
    } catch (const std::exception& e) {
        return {false, QString::fromUtf8(e.what())};
    }
    if (!sent) return {false, QStringLiteral("Sporočilo ni bilo poslano.")};
    return {true, {}};
}

void register_mail() {
    set_send_email_form([](const SendEmailRequest& request) { return show_compose_form(request); });
    set_direct_mail_sender(send_direct_mail_now);
    set_mail_settings_form(show_mail_settings);
}

}  // namespace zeter
