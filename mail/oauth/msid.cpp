/*
 * Gets Microsoft access tokens for one app and shares them between objects through a process-wide
 * store. GetTokens tries the store first, then goes to the service login for a service app, or to
 * the refresh token and after it the browser login for the others. Each of these posts a form to
 * the token endpoint, reads the answer with read_token_answer and hands the result to StoreToken.
 * StoreToken checks the id_token's claims, files the item under the user's address and makes it
 * the current item, which the getters read. The credentials must therefore be loaded and GetTokens
 * must have succeeded before the getters return anything but empty values.
 */
#include "mail/oauth/msid.h"

#include "core/crypto/certificate.h"
#include "core/crypto/crypto_error.h"
#include "core/crypto/jwt.h"
#include "core/system/clock.h"
#include "core/system/open_with_program.h"
#include "core/ui/messages.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <openssl/x509.h>

namespace zeter {

// The extern declaration in the header gives this constant external linkage; a const array at
// namespace scope would otherwise be local to this source.
const char kGraphMailSendScope[] = "https://graph.microsoft.com/Mail.Send";

namespace {

const char kAssertionType[] = "urn:ietf:params:oauth:client-assertion-type:jwt-bearer";
// Seconds, added to the signing time in client_assertion: signed at 1000, the assertion expires at
// 2800.
constexpr qint64 kAssertionLifetime = 30 * 60;
constexpr qint64 kClockSkew = 5 * 60;  // seconds an id_token's expiry may lie behind our clock

QString enc(const QString& v) { return QString::fromLatin1(url_encode(v)); }

}  // namespace

TMSIDTokenStoreItem::TMSIDTokenStoreItem(const QString& token, qint64 valid_until, const QString& scopes)
    : Token(token), ValidUntil(valid_until) {
    // Trimming keeps a leading or trailing blank from adding an empty word. As a set, the scopes
    // lose their order and duplicates, but stay case-sensitive.
    for (const QString& word : scopes.trimmed().split(u' ')) Scopes.insert(word);
}

bool TMSIDTokenStoreItem::HasScopes(const QString& scopes) const {
    if (scopes.isEmpty()) return true;
    // One missing word decides: with "openid Mail.Send" granted, "Mail.Send" gives true and
    // "Mail.Send Mail.Read" gives false.
    for (const QString& word : scopes.split(u' '))
        if (!Scopes.contains(word)) return false;
    return true;
}

std::map<QString, TMSIDTokenStoreItemPtr>& microsoft_token_store() {
    static std::map<QString, TMSIDTokenStoreItemPtr> store;
    return store;
}

TVMSID::TVMSID(const QString& app) { microsoft_app_credentials(FAuthParams, FTenantId, app); }

bool TVMSID::HasValidToken() const {
    // The end itself no longer counts: with ValidUntil 5000 the token is valid at 4999 and not at
    // 5000.
    return FTokenStoreItem && !FTokenStoreItem->Token.isEmpty() && clock().now_ms() < FTokenStoreItem->ValidUntil;
}

// After a service login this is the login hint, or "default" without one, because StoreToken makes
// up the claims when there is no id_token.
QString TVMSID::GetUserEMail() const {
    return FTokenStoreItem && FTokenStoreItem->UserInfo ? FTokenStoreItem->UserInfo->email() : QString();
}

// Reads the claim "name", not "given_name"; it is empty after a service login, whose made-up
// claims hold just an address.
QString TVMSID::GetUserGivenName() const {
    return FTokenStoreItem && FTokenStoreItem->UserInfo ? FTokenStoreItem->UserInfo->name() : QString();
}

bool TVMSID::HasScopes(const QString& scopes) const {
    // A blank text asks for no particular scope, so here a non-blank token must exist. Expiry
    // plays no part in either branch; HasValidToken tests it.
    if (scopes.trimmed().isEmpty()) return FTokenStoreItem && !FTokenStoreItem->Token.trimmed().isEmpty();
    return FTokenStoreItem && FTokenStoreItem->HasScopes(scopes);
}

// The key must be built as in UseStoreItem, or the entry is not found. An unknown address changes
// nothing, and an object already using the item keeps it as its current one.
void TVMSID::ClearToken(const QString& email) { microsoft_token_store().erase(oauth_store_key(email)); }

// Also the audience that client_assertion signs, so a change here alters both the request's
// address and that claim. No slash is put before the tenant, so the endpoint text has to bring its
// own.
QString TVMSID::token_url() const {
    return oauth_endpoint(QStringLiteral("MICROSOFT_PRIJAVA")) + FTenantId + QStringLiteral("/oauth2/v2.0/token");
}

// Sent with the authorize address and again with the code exchange; OAuth demands the same value
// in both, hence the single source.
QString TVMSID::redirect_uri() const { return oauth_broker_url(oauth_microsoft) + QStringLiteral("Code"); }

QString TVMSID::certificate_file() const {
    const QString name = FAuthParams.Cert;
    // A name with a folder part stays as it is: for "certs/app.pfx" fileName() gives "app.pfx",
    // which differs. A bare "app.pfx" passes on to the program's folder, so it does not depend on
    // the working directory.
    if (name.isEmpty() || QFileInfo(name).fileName() != name) return name;
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

bool TVMSID::read_token_answer(const HttpResponse& r, const QString& requested, QString& token, qint64& validity,
                               QString& scopes) const {
    const auto t = oauth_json_string(r.body, "access_token");
    if (!t || t->isEmpty()) return false;
    token = *t;
    validity = oauth_validity_from(r.body);
    // A server may leave out the scope when it granted what was asked, so the requested text
    // stands in for it.
    scopes = oauth_json_string(r.body, "scope").value_or(requested);
    return true;
}

bool TVMSID::GetTokens(const QString& scopes, const QString& login_hint, bool ForceNew) {
    // Dropped first, so that a failed or throwing attempt does not leave the previous account's
    // token readable through AccessToken.
    FTokenStoreItem.reset();
    if (!ForceNew && !login_hint.trimmed().isEmpty()) {
        const auto it = microsoft_token_store().find(oauth_store_key(login_hint));
        // The item must be unexpired and cover all requested scopes; otherwise it stays in the
        // store until a new token for the same address replaces it. ForceNew skips this lookup but
        // not the refresh token below.
        if (it != microsoft_token_store().end() && clock().now_ms() < it->second->ValidUntil &&
            it->second->HasScopes(scopes)) {
            UseStoreItem(it->second, true);
            return true;
        }
    }
    // A service app has no user to ask, so its result is final and neither the refresh token nor
    // the browser is tried.
    if (FAuthParams.LoginType == TOAuthLoginType::oaltService) return service_login(scopes, login_hint);
    if (!FRefreshToken.isEmpty()) {
        ResetRequest();
        const HttpResponse r = oauth_http("POST", token_url(), "application/x-www-form-urlencoded",
                                          oauth_form({{"client_id", FAuthParams.ClientID},
                                                      {"client_secret", FAuthParams.ClientSecret},
                                                      {"refresh_token", FRefreshToken},
                                                      {"grant_type", QStringLiteral("refresh_token")}}));
        QString token, granted;
        qint64 validity = 0;
        // A 200 without a token is a failed refresh: the browser login follows.
        if (r.ok && r.status == 200 && read_token_answer(r, scopes.trimmed(), token, validity, granted)) {
            const auto id_token = oauth_json_string(r.body, "id_token");
            if (!id_token) throw EInvalidOperation(QStringLiteral("Ne morem pridobiti OpenId podatke uporabnika."));
            // The server may hand out a new refresh token with each use; without one the old token
            // is kept for the next time.
            if (const auto renewed = oauth_json_string(r.body, "refresh_token"); renewed && !renewed->isEmpty())
                FRefreshToken = *renewed;
            StoreToken(token, granted, QString(), *id_token, validity);
            return true;
        }
    }
    return browser_login(scopes, login_hint);
}

QString TVMSID::client_assertion(const QString& file, QString& error) const {
    QString password = certificate_password(file);
    // The client secret doubles as the file's password when none is found for the certificate.
    if (password.isEmpty()) password = FAuthParams.ClientSecret;
    std::unique_ptr<SigningCertificate> certificate;
    try {
        certificate = SigningCertificate::load_pkcs12(file, password);
    } catch (const CryptoError& e) {
        error = e.text();
        return {};
    }
    auto* x509 = static_cast<X509*>(certificate->certificate());
    // With a null target i2d_X509 writes nothing and returns the DER length, negative on failure;
    // the buffer is sized from it.
    const int length = x509 ? i2d_X509(x509, nullptr) : -1;
    if (length <= 0) {
        error = QStringLiteral("Potrdila v datoteki %1 ni mogoče prebrati.").arg(file);
        return {};
    }
    QByteArray der(length, Qt::Uninitialized);
    // i2d_X509 moves the pointer it is given past the written bytes, so it gets a separate
    // variable.
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    i2d_X509(x509, &out);

    TJWT jwt;
    jwt_set_member(jwt.header(), "alg", "RS256");
    jwt_set_member(jwt.header(), "typ", "JWT");
    // The thumbprint, SHA-1 over the DER bytes, tells the server which registered certificate
    // checks the signature.
    jwt_set_member(jwt.header(), "x5t",
                   base64url(QCryptographicHash::hash(der, QCryptographicHash::Sha1)).toStdString());
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    jwt.set_id(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    jwt.set_audience(token_url());
    jwt.set_time_claim_seconds("nbf", now);
    jwt.set_time_claim_seconds("exp", now + kAssertionLifetime);
    jwt.set_issuer(FAuthParams.ClientID);
    jwt.set_subject(FAuthParams.ClientID);
    jwt.set_time_claim_seconds("iat", now);
    try {
        // The dump is compact with non-ASCII characters escaped, so the text passes through
        // QString unchanged. The certificate object must live until the signing is done.
        return sign_jwt_rs256(QString::fromStdString(jwt.header().dump(-1, ' ', true)),
                              QString::fromStdString(jwt.payload().dump(-1, ' ', true)), certificate.get());
    } catch (const CryptoError& e) {
        error = e.text();
        return {};
    }
}

bool TVMSID::service_login(const QString& scopes, const QString& login_hint) {
    std::vector<std::pair<const char*, QString>> form{{"client_id", FAuthParams.ClientID}, {"scope", scopes.trimmed()}};
    if (!FAuthParams.Cert.isEmpty()) {
        const QString file = certificate_file();
        if (!QFileInfo(file).isFile()) return false;
        QString error;
        const QString assertion = client_assertion(file, error);
        if (assertion.isEmpty()) {
            FStatus = error;
            throw ELoginCredentialError(error);
        }
        form.emplace_back("client_assertion_type", QLatin1String(kAssertionType));
        form.emplace_back("client_assertion", assertion);
    } else {
        form.emplace_back("client_secret", FAuthParams.ClientSecret);
    }
    form.emplace_back("grant_type", QStringLiteral("client_credentials"));
    ResetRequest();
    const HttpResponse r = oauth_http("POST", token_url(), "application/x-www-form-urlencoded", oauth_form(form));
    if (!r.ok) {
        FStatus = r.error;
        return false;
    }
    if (r.status != 200) {
        // Trimming removes the blank left by an empty status text: "400 Bad Request", or just
        // "400".
        FStatus = (QString::number(r.status) + u' ' + r.status_text).trimmed();
        return false;
    }
    QString token, granted;
    qint64 validity = 0;
    if (!read_token_answer(r, scopes.trimmed(), token, validity, granted)) return false;
    // Client credentials bring no id_token, so the login hint becomes the store key.
    StoreToken(token, granted, login_hint, QString(), validity);
    return true;
}

bool TVMSID::browser_login(const QString& scopes, const QString& login_hint) {
    const QString state = oauth_state_id();
    oauth_broker_add_id(oauth_microsoft, state);  // a failure has shown its message; the login goes on
    QString address = oauth_endpoint(QStringLiteral("MICROSOFT_PRIJAVA")) +
                      QStringLiteral("common/oauth2/v2.0/authorize?client_id=") + enc(FAuthParams.ClientID) +
                      QStringLiteral("&redirect_uri=") + enc(redirect_uri()) + QStringLiteral("&scope=") +
                      enc((QStringLiteral("openid profile offline_access email ") + scopes).trimmed()) +
                      QStringLiteral("&response_type=code&response_mode=query&prompt=select_account");
    if (!login_hint.isEmpty()) address += QStringLiteral("&login_hint=") + enc(login_hint);
    address += QStringLiteral("&state=") + state;
    show_info(QStringLiteral("Zaradi potrebe po ponovni avtorizaciji se vam bo odprlo okno v spletnem brskalniku, kjer "
                             "morate potrditi dovoljenje pošiljanja e–pošte preko Merko programov."));
    const OpenResult opened = open_with_program(address);
    if (!opened.ok) {
        show_error(opened.error);
        return false;
    }
    // A refused code leads to another wait under the same state; the loop ends with a token, a
    // transport error, or no code from the broker.
    for (;;) {
        QString code;
        if (!oauth_broker_get_code(oauth_microsoft, state, code) || code.isEmpty()) return false;
        ResetRequest();
        const HttpResponse r = oauth_http("POST", token_url(), "application/x-www-form-urlencoded",
                                          oauth_form({{"client_id", FAuthParams.ClientID},
                                                      {"client_secret", FAuthParams.ClientSecret},
                                                      {"code", code},
                                                      {"redirect_uri", redirect_uri()},
                                                      {"grant_type", QStringLiteral("authorization_code")}}));
        if (!r.ok) {
            show_error(r.error);
            return false;
        }
        if (r.status != 200) {
            show_error(QStringLiteral("Napačna koda! Poskusite ponovno."));
            continue;
        }
        // Unlike the refresh in GetTokens, a new login drops the old refresh token even when the
        // answer brings none.
        FRefreshToken = oauth_json_string(r.body, "refresh_token").value_or(QString());
        QString token, granted;
        qint64 validity = 0;
        if (!read_token_answer(r, scopes.trimmed(), token, validity, granted)) return false;
        const auto id_token = oauth_json_string(r.body, "id_token");
        if (!id_token) throw EInvalidOperation(QStringLiteral("Ne morem pridobiti OpenId podatke uporabnika."));
        StoreToken(token, granted, QString(), *id_token, validity);
        return true;
    }
}

// Null means there was no id_token, which StoreToken answers with made-up claims; a token for
// another app or an expired one throws. With exp 1000 and the skew of 300, it passes at 1300 and
// fails at 1301.
std::unique_ptr<TJWT> TVMSID::ParseIdToken(const QString& id_token) const {
    if (id_token.trimmed().isEmpty()) return nullptr;
    // The id_token comes straight from the token endpoint over verified TLS; its claims
    // must still be meant for this app and not be expired before anything is read from it.
    auto jwt = std::make_unique<TJWT>(TJWTUtils::unpack(id_token.trimmed(), false));
    const qint64 expires = jwt->time_claim_seconds("exp");
    if (jwt->audience() != FAuthParams.ClientID ||
        (expires != 0 && expires + kClockSkew < QDateTime::currentSecsSinceEpoch()))
        throw EInvalidOperation(QStringLiteral("Ne morem pridobiti OpenId podatke uporabnika."));
    return jwt;
}

void TVMSID::StoreToken(const QString& token, const QString& scopes, const QString& email, const QString& id_token,
                        qint64 validity) {
    auto item = std::make_shared<TMSIDTokenStoreItem>(token, validity, scopes);
    // May throw, and does so before UseStoreItem, so a rejected id_token leaves the store
    // unchanged.
    item->UserInfo = ParseIdToken(id_token);
    if (!item->UserInfo) {
        item->UserInfo = std::make_unique<TJWT>();
        item->UserInfo->set_email(email.isEmpty() ? QStringLiteral("default") : email);
    }
    UseStoreItem(item, false);
}

void TVMSID::UseStoreItem(const TMSIDTokenStoreItemPtr& item, bool from_store) {
    if (!from_store) {
        const QString email = item->UserInfo ? item->UserInfo->email().trimmed() : QString();
        if (email.isEmpty()) throw EInvalidOperation(QStringLiteral("Ne morem pridobiti e-poštnega naslova uporabnika"));
        // Filed under the address the claims name, which can differ from the login hint when the
        // user picks another account. An earlier item under this key is replaced.
        microsoft_token_store()[oauth_store_key(email)] = item;
    }
    FTokenStoreItem = item;
}

}  // namespace zeter
