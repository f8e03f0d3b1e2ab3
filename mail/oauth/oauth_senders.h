#pragma once
// The mail service's API senders of OAuth2 accounts: the Gmail API with TVGmailAPI, and
// Microsoft Graph with TVMSID for the token and TVGraphAPI for the message. The mail
// service's factory makes them unless another one is installed.

#include "mail/oauth/gmail_api.h"
#include "mail/oauth/graph_api.h"
#include "mail/oauth/msid.h"
#include "mail/service/mail_api.h"

#include <memory>

namespace zeter {

class GmailApiSender : public MailApiSender {
public:
    bool has_valid_token() override { return Gmail.HasValidToken(); }
    bool get_tokens(const QString& login_hint, QString& refresh_token) override;
    QString user_email() override { return Gmail.GetUserEMail(); }
    bool send_mail(const QByteArray& message, QString& status) override;

    TVGmailAPI Gmail;
};

class GraphApiSender : public MailApiSender {
public:
    bool has_valid_token() override;
    bool get_tokens(const QString& login_hint, QString& refresh_token) override;
    QString user_email() override { return VMSID.GetUserEMail(); }
    bool send_mail(const QByteArray& message, QString& status) override;

    TVMSID VMSID;
    TVGraphAPI Graph;
};

std::unique_ptr<MailApiSender> make_oauth_mail_sender(MailApiKind kind);

}  // namespace zeter
