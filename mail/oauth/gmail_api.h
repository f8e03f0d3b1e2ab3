#pragma once
// TVGmailAPI: signs a Google account in with OAuth 2.0 (a stored token, the refresh token,
// or the browser login through the broker) and uploads a complete message to the Gmail
// API. Access tokens stay in memory: one process-wide store keyed by the account's
// address lets later objects skip the network while a token is valid. Validity is kept
// on the program's clock (core/system/clock.h), so a changed wall clock does not matter.

#include "mail/oauth/oauth_broker.h"

#include <QByteArray>
#include <QString>

#include <map>

namespace zeter {

struct MimeMessage;

struct TGmailTokenStoreItem {
    QString Token;
    qint64 ValidUntil = 0;  // clock() milliseconds
};

// Keyed by oauth_store_key of the address; only the user-interface thread touches it.
std::map<QString, TGmailTokenStoreItem>& gmail_token_store();

class TVGmailAPI {
public:
    explicit TVGmailAPI(const QString& app = {});

    bool GetTokens(const QString& login_hint, bool ForceNew);
    // Load the user data first when they are not loaded; throw ELoginCredentialError when
    // no token can be had.
    QString GetUserEMail();
    QString GetUserID();
    QString GetUserName();
    // Uploads the message bytes unchanged; true when Gmail answers 200, else Status says why.
    bool SendMail(const QByteArray& message);
    bool SendMail(const MimeMessage& message);
    static void ClearToken(const QString& email);

    const QString& AccessToken() const { return FAccessToken; }
    qint64 AccessTokenValidity() const { return FAccessTokenValidity; }  // 0: not set
    // A token is held and its validity has not passed.
    bool HasValidToken() const;
    const QString& RefreshToken() const { return FRefreshToken; }
    void setRefreshToken(const QString& v) { FRefreshToken = v; }
    const QString& LoginHint() const { return FLoginHint; }
    void setLoginHint(const QString& v) { FLoginHint = v; }
    const QString& Status() const { return FStatus; }
    const TOAuthAppCredentials& AuthParams() const { return FAuthParams; }

private:
    void ResetRequest() { FStatus.clear(); }
    void SetAccessToken(const QString& token, bool from_store);
    void LoadUserInfo();
    void ReadErrorStatus(const HttpResponse& r);
    bool expired() const;
    QString redirect_uri() const;
    bool browser_login();

    TOAuthAppCredentials FAuthParams;
    QString FAccessToken;
    qint64 FAccessTokenValidity = 0;
    QString FRefreshToken;
    QString FUserID;
    QString FUserEMail;
    QString FUserName;
    QString FLoginHint;
    QString FStatus;
    QString login_hint_;       // the hint of the login under way
    int user_info_depth_ = 0;
    bool forced_login_done_ = false;  // userinfo refused a token and a new login followed  // LoadUserInfo calls under way (a login inside one)  // LoadUserInfo calls under way (a login inside one)
};

}  // namespace zeter
