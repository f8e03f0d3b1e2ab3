#pragma once
// The senders of OAuth2 accounts that take a whole message over a web API instead of
// SMTP: the Gmail API and Microsoft Graph. The mail service reaches them through this
// interface; by default the factory makes the senders of the account logins (mail/oauth).
// With an empty factory installed a send of such an account fails with a clear "not
// available" reason.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace zeter {

enum class MailApiKind { Gmail, Graph };

class MailApiSender {
public:
    virtual ~MailApiSender() = default;
    // An access token is held and still valid (for Graph: with the Mail.Send permission).
    virtual bool has_valid_token() = 0;
    // Gets an access token for the account with the refresh token, which the provider
    // may replace (then refresh_token holds the new one). False when refused.
    virtual bool get_tokens(const QString& login_hint, QString& refresh_token) = 0;
    // The account's address.
    virtual QString user_email() = 0;
    // Sends the complete message; false with the provider's status text.
    virtual bool send_mail(const QByteArray& message, QString& status) = 0;
};

using MailApiFactory = std::function<std::unique_ptr<MailApiSender>(MailApiKind)>;

// Installs the factory and returns the previous one (empty: none).
MailApiFactory set_mail_api_factory(MailApiFactory factory);
// A new sender of the kind, or nullptr while an empty factory is installed.
std::unique_ptr<MailApiSender> make_mail_api_sender(MailApiKind kind);

}  // namespace zeter
