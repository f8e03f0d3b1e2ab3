/*
 * Adapts the Gmail and Graph clients to the mail service's sender interface. Gmail keeps token and
 * sending in one object, while the Graph sender takes the token from VMSID and hands it to Graph
 * with each message, so get_tokens or a valid token must come before send_mail.
 */
#include "mail/oauth/oauth_senders.h"

namespace zeter {

bool GmailApiSender::get_tokens(const QString& login_hint, QString& refresh_token) {
    Gmail.setRefreshToken(refresh_token);
    Gmail.setLoginHint(login_hint);
    const bool ok = Gmail.GetTokens(login_hint, false);
    // Read back whether or not the call succeeded, so the caller's token follows the one the
    // object now holds.
    refresh_token = Gmail.RefreshToken();
    return ok;
}

bool GmailApiSender::send_mail(const QByteArray& message, QString& status) {
    const bool ok = Gmail.SendMail(message);
    status = Gmail.Status();
    return ok;
}

bool GraphApiSender::has_valid_token() {
    // A token that is still valid may lack the scope for sending, so both are required.
    return VMSID.HasValidToken() && VMSID.HasScopes(QLatin1String(kGraphMailSendScope));
}

bool GraphApiSender::get_tokens(const QString& login_hint, QString& refresh_token) {
    VMSID.setRefreshToken(refresh_token);
    VMSID.setLoginHint(login_hint);
    const bool ok = VMSID.GetTokens(QLatin1String(kGraphMailSendScope), login_hint, false);
    refresh_token = VMSID.RefreshToken();
    return ok && !VMSID.AccessToken().isEmpty();
}

bool GraphApiSender::send_mail(const QByteArray& message, QString& status) {
    const bool ok = Graph.SendMail(message, VMSID.AccessToken(), QString());
    status = Graph.Status();
    return ok;
}

std::unique_ptr<MailApiSender> make_oauth_mail_sender(MailApiKind kind) {
    if (kind == MailApiKind::Gmail) return std::make_unique<GmailApiSender>();
    return std::make_unique<GraphApiSender>();
}

}  // namespace zeter
