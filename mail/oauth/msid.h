#pragma once
// TVMSID: access tokens of the Microsoft identity platform (v2.0) for a Microsoft
// account: the service login with client credentials (a certificate assertion or a client
// secret), the refresh token, or the browser login through the broker. Every token is
// kept with its scopes and the user's OpenID claims in one process-wide store keyed by the
// user's address; store and objects share the items, so an item the store drops stays
// valid for an object that still uses it.

#include "mail/oauth/jwt_token.h"
#include "mail/oauth/oauth_broker.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <map>
#include <memory>

namespace zeter {

// The Mail.Send permission of Microsoft Graph.
extern const char kGraphMailSendScope[];

class TMSIDTokenStoreItem {
public:
    TMSIDTokenStoreItem(const QString& token, qint64 valid_until, const QString& scopes);

    // True when every word of the text (split at single blanks) is a granted scope; an
    // empty text is true.
    bool HasScopes(const QString& scopes) const;

    QString Token;
    qint64 ValidUntil = 0;  // clock() milliseconds
    QSet<QString> Scopes;
    std::unique_ptr<TJWT> UserInfo;
};

using TMSIDTokenStoreItemPtr = std::shared_ptr<TMSIDTokenStoreItem>;

// Keyed by oauth_store_key of the user's address; only the user-interface thread touches it.
std::map<QString, TMSIDTokenStoreItemPtr>& microsoft_token_store();

class TVMSID {
public:
    explicit TVMSID(const QString& app = {});

    bool GetTokens(const QString& scopes, const QString& login_hint, bool ForceNew);
    QString GetUserEMail() const;
    QString GetUserGivenName() const;
    bool HasScopes(const QString& scopes) const;
    static void ClearToken(const QString& email);

    QString AccessToken() const { return FTokenStoreItem ? FTokenStoreItem->Token : QString(); }
    // clock() milliseconds; 0 without a current item.
    qint64 AccessTokenValidity() const { return FTokenStoreItem ? FTokenStoreItem->ValidUntil : 0; }
    // A current item with a token whose validity has not passed.
    bool HasValidToken() const;
    const QString& RefreshToken() const { return FRefreshToken; }
    void setRefreshToken(const QString& v) { FRefreshToken = v; }
    const QString& LoginHint() const { return FLoginHint; }
    void setLoginHint(const QString& v) { FLoginHint = v; }
    const QString& Status() const { return FStatus; }
    const TOAuthAppCredentials& AuthParams() const { return FAuthParams; }
    const QString& TenantId() const { return FTenantId; }
    const TMSIDTokenStoreItemPtr& CurrentItem() const { return FTokenStoreItem; }

    // The certificate file of a service app: a bare name lives in the program's folder.
    QString certificate_file() const;

private:
    void ResetRequest() { FStatus.clear(); }
    void StoreToken(const QString& token, const QString& scopes, const QString& email, const QString& id_token,
                    qint64 validity);
    void UseStoreItem(const TMSIDTokenStoreItemPtr& item, bool from_store);
    std::unique_ptr<TJWT> ParseIdToken(const QString& id_token) const;
    bool service_login(const QString& scopes, const QString& login_hint);
    bool browser_login(const QString& scopes, const QString& login_hint);
    // The client assertion: a JWT signed with the certificate's key; empty with a reason.
    QString client_assertion(const QString& file, QString& error) const;
    QString token_url() const;
    QString redirect_uri() const;
    // The answer's token, validity and scopes; false when it has no token.
    bool read_token_answer(const HttpResponse& r, const QString& requested, QString& token, qint64& validity,
                           QString& scopes) const;

    TOAuthAppCredentials FAuthParams;
    QString FTenantId;
    QString FRefreshToken;
    QString FLoginHint;
    QString FStatus;
    TMSIDTokenStoreItemPtr FTokenStoreItem;
};

}  // namespace zeter
