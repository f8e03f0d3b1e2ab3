/*
 * Connects the mail library to the hooks through which other code opens the compose form, sends
 * mail without a form and shows the mail settings. register_mail installs the three functions;
 * send_direct_mail_now turns a request into a SendEmailDirect and every std::exception into a
 * result with its reason.
 */
#include "mail/register_mail.h"

#include "forms/interfaces/mail_compose.h"
#include "mail/compose/vp_email_nast.h"
#include "mail/compose/vp_poslji_email.h"
#include "mail/service/poslji_email.h"
#include "mail/settings/mail_settings.h"

namespace zeter {

namespace {

// The mail settings in force name no SMTP server of their own.
bool mail_settings_name_no_server() {
    QVariant host = QString();
    QVariant channel = 0;
    get_mail_setting(QStringLiteral("HOST_SMTP"), host);
    get_mail_setting(QStringLiteral("TIP_SMTP"), channel);
    // Both must hold: a blank host and channel 0. A channel text that is no number also counts as
    // 0.
    return host.toString().trimmed().isEmpty() && channel.toString().trimmed().toInt() == 0;
}

}  // namespace

DirectMailResult send_direct_mail_now(const DirectMailRequest& request) {
    // Plain SMTP without a password, as the fallback names it.
    TNastavitveServer fallback;
    // The caller's server is a last resort: it is used when it has a host and the settings name
    // none.
    const bool use_fallback = !request.fallback_host.trimmed().isEmpty() && mail_settings_name_no_server();
    if (use_fallback) {
        fallback.Streznik = request.fallback_host.trimmed();
        fallback.Vrata = request.fallback_port;
        fallback.Uporabnik = request.fallback_user.trimmed();
        fallback.ENaslov = request.fallback_sender.trimmed();
    }
    SendEmailDirect o;
    // The request holds a pointer to fallback, which is why that object is declared outside the
    // block above and lives until the send is over.
    if (use_fallback) o.Server = &fallback;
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
    // A send can return without an exception and still not have set the flag; that counts as a
    // failure too.
    if (!sent) return {false, QStringLiteral("Sporočilo ni bilo poslano.")};
    return {true, {}};
}

void register_mail() {
    set_send_email_form([](const SendEmailRequest& request) { return show_compose_form(request); });
    set_direct_mail_sender(send_direct_mail_now);
    set_mail_settings_form(show_mail_settings);
}

}  // namespace zeter
