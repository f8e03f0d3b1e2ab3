/*
 * Gets a Google access token and posts finished messages with it. GetTokens tries the shared
 * store, then the refresh token, then browser_login; a new token goes through SetAccessToken,
 * which asks userinfo for the account's address and stores the token under it. Login and user data
 * therefore call each other, and a depth counter and a one-time flag end that chain. SendMail
 * makes sure of a token first, then of the user id, then uploads, and leaves the reason in FStatus
 * when the upload fails.
 */
#include "mail/oauth/gmail_api.h"

#include "mail/oauth/api_answers.h"
#include "mail/oauth/oauth_error.h"
#include "mail/service/mime_message.h"

#include "core/system/clock.h"
#include "core/system/open_with_program.h"
#include "core/ui/messages.h"

namespace zeter {

namespace {

const char kGmailScopes[] =
    "https://www.googleapis.com/auth/gmail.send https://www.googleapis.com/auth/userinfo.email "
    "https://www.googleapis.com/auth/userinfo.profile";

// Tied to the scope, so that an exception out of LoadUserInfo counts the depth down just as a
// return does.
struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};

}  // namespace

// An entry past its ValidUntil stays in the map until a new login overwrites it or ClearToken
// erases it; GetTokens passes over it.
std::map<QString, TGmailTokenStoreItem>& gmail_token_store() {
    static std::map<QString, TGmailTokenStoreItem> store;
    return store;
}

TVGmailAPI::TVGmailAPI(const QString& app) { google_app_credentials(FAuthParams, app); }

// A validity of 0 is unknown, not past: such a token is used until the server refuses it.
bool TVGmailAPI::expired() const { return FAccessTokenValidity > 0 && clock().now_ms() > FAccessTokenValidity; }

bool TVGmailAPI::HasValidToken() const { return !FAccessToken.isEmpty() && !expired(); }

// OAuth wants the same address in the browser request and in the code exchange, so both take it
// from here.
QString TVGmailAPI::redirect_uri() const { return oauth_broker_url(oauth_google) + QStringLiteral("Code"); }

// Drops the token held, then takes the first way that works. ForceNew skips the store but not the
// refresh token; a blank hint skips the store too, having no key to look under.
bool TVGmailAPI::GetTokens(const QString& login_hint, bool ForceNew) {
    FAccessToken.clear();
    login_hint_ = login_hint;
    if (!ForceNew && !login_hint.trimmed().isEmpty()) {
        const auto it = gmail_token_store().find(oauth_store_key(login_hint));
        if (it != gmail_token_store().end() && clock().now_ms() < it->second.ValidUntil) {
            FAccessTokenValidity = it->second.ValidUntil;
            // The true keeps a stored token from being written back and saves the userinfo
            // request.
            SetAccessToken(it->second.Token, true);
            return true;
        }
    }
    const QString token_url = oauth_endpoint(QStringLiteral("GOOGLE_OAUTH")) + QStringLiteral("token");
    if (!FRefreshToken.isEmpty()) {
        ResetRequest();
        // A failed refresh shows no message and keeps FRefreshToken; control falls through to the
        // browser login.
        const HttpResponse r = oauth_http("POST", token_url, "application/x-www-form-urlencoded",
                                          oauth_form({{"client_id", FAuthParams.ClientID},
                                                      {"client_secret", FAuthParams.ClientSecret},
                                                      {"refresh_token", FRefreshToken},
                                                      {"grant_type", QStringLiteral("refresh_token")}}));
        const auto token = r.ok && r.status == 200 ? oauth_json_string(r.body, "access_token") : std::nullopt;
        // A 200 without a token is a failed refresh like any other: the browser login follows.
        if (token && !token->isEmpty()) {
            FAccessToken = *token;
            // Must be set before SetAccessToken: the store entry takes its end time from here, and
            // LoadUserInfo throws away a token that looks expired.
            FAccessTokenValidity = oauth_validity_from(r.body);
            SetAccessToken(FAccessToken, false);
            return true;
        }
    }
    return browser_login();
}

bool TVGmailAPI::browser_login() {
    // Ties the code the broker hands out to this login, so it is registered there before the
    // browser opens.
    const QString state = oauth_state_id();
    oauth_broker_add_id(oauth_google, state);  // a failure has shown its message; the login goes on
    QString address = oauth_endpoint(QStringLiteral("GOOGLE_AVTORIZACIJA")) + QStringLiteral("?client_id=") +
                      QString::fromLatin1(url_encode(FAuthParams.ClientID)) + QStringLiteral("&redirect_uri=") +
                      QString::fromLatin1(url_encode(redirect_uri())) + QStringLiteral("&scope=") +
                      QString::fromLatin1(url_encode(QLatin1String(kGmailScopes))) +
                      QStringLiteral("&access_type=offline");
    const QString hint = login_hint_.trimmed();
    if (!hint.isEmpty()) address += QStringLiteral("&login_hint=") + QString::fromLatin1(url_encode(hint));
    // With access_type=offline and prompt=consent Google sends a refresh token again even for an
    // account that agreed before; GetTokens needs it to skip the browser next time.
    address += QStringLiteral("&response_type=code&prompt=consent&state=") + state;
    show_info(QStringLiteral("Zaradi potrebe po ponovni avtorizaciji se vam bo odprlo okno v spletnem brskalniku, kjer "
                             "morate potrditi dovoljenje pošiljanja e–pošte preko Merko programov.\r\n\r\nPo izbiri "
                             "računa in prijavi morate dodati kljukico za polje \"Pošiljanje e-pošte v vašem imenu\", "
                             "nato kliknite gumb naprej in se vrnite sem."));
    const OpenResult opened = open_with_program(address);
    if (!opened.ok) {
        show_error(opened.error);
        return false;
    }
    const QString token_url = oauth_endpoint(QStringLiteral("GOOGLE_OAUTH")) + QStringLiteral("token");
    // A status other than 200 asks the broker for another code under the same state. No code, a
    // transport error or a 200 without a token ends the login.
    for (;;) {
        QString code;
        if (!oauth_broker_get_code(oauth_google, state, code) || code.isEmpty()) return false;
        ResetRequest();
        const HttpResponse r = oauth_http("POST", token_url, "application/x-www-form-urlencoded",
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
        FRefreshToken = oauth_json_string(r.body, "refresh_token").value_or(QString());
        const auto token = oauth_json_string(r.body, "access_token");
        if (!token || token->isEmpty()) return false;
        FAccessToken = *token;
        FAccessTokenValidity = oauth_validity_from(r.body);
        SetAccessToken(FAccessToken, false);
        return true;
    }
}

// Both new-login callers pass FAccessToken itself, so token refers to the member. When
// GetUserEMail has to log in again, the entry written below holds the newer token with its own
// validity, not the refused one. The key is the address Google reports, not the hint.
void TVGmailAPI::SetAccessToken(const QString& token, bool from_store) {
    FAccessToken = token;
    if (from_store) return;
    const QString email = GetUserEMail();
    if (!email.trimmed().isEmpty() && !FAccessToken.isEmpty())
        gmail_token_store()[oauth_store_key(email)] = TGmailTokenStoreItem{token, FAccessTokenValidity};
}

// The fields are emptied first, so after a failure FUserID is still empty and the next getter asks
// again.
void TVGmailAPI::LoadUserInfo() {
    FUserID.clear();
    FUserName.clear();
    FUserEMail.clear();
    if (expired()) {
        FAccessToken.clear();
        FAccessTokenValidity = 0;
    }
    // Inside a login that a LoadUserInfo started, no further login: the chain of
    // "401, log in again, store, load user data" ends after one forced login.
    const bool nested = user_info_depth_ > 0;
    const DepthGuard guard(user_info_depth_);
    // Example: a stored token is answered with 401. It is dropped, retry becomes true, and
    // GetTokens gets a new one; that login runs this method nested and fills FUserID, so the outer
    // call returns without a second request.
    bool retry = forced_login_done_;  // one forced login per object, not one per call
    for (;;) {
        if (FAccessToken.isEmpty() || expired()) {
            if (nested) return;
            if (!GetTokens(FLoginHint, retry)) throw ELoginCredentialError(QStringLiteral("Avtorizacija ni bila uspešna."));
            if (!FUserID.isEmpty()) return;  // the login has loaded them
        }
        ResetRequest();
        const HttpResponse r =
            oauth_http("GET", oauth_endpoint(QStringLiteral("GOOGLE_API")) + QStringLiteral("v1/userinfo"),
                       "application/json", {}, FAccessToken);
        if (r.ok && r.status == 200) {
            const GmailUserInfo user = gmail_user_info(r.body);
            FUserID = user.id;
            FUserEMail = user.email;
            FUserName = user.name;
            return;
        }
        // The store still holds the refused token, so the next GetTokens must be forced or it
        // would hand the same one back.
        if (r.ok && r.status == 401 && !retry && !nested) {
            FAccessToken.clear();
            FAccessTokenValidity = 0;
            retry = true;
            forced_login_done_ = true;
            continue;
        }
        if (!r.ok) FStatus = r.error;
        return;
    }
}

// An empty FUserID is the mark for "not loaded" in all three getters, whichever field is asked
// for.
QString TVGmailAPI::GetUserEMail() {
    if (FUserID.isEmpty()) LoadUserInfo();
    return FUserEMail;
}

QString TVGmailAPI::GetUserID() {
    if (FUserID.isEmpty()) LoadUserInfo();
    return FUserID;
}

QString TVGmailAPI::GetUserName() {
    if (FUserID.isEmpty()) LoadUserInfo();
    return FUserName;
}

bool TVGmailAPI::SendMail(const MimeMessage& message) {
    QByteArray bytes;
    QString error;
    if (!write_mime_message(message, bytes, &error)) {
        FStatus = error;
        return false;
    }
    return SendMail(bytes);
}

bool TVGmailAPI::SendMail(const QByteArray& message) {
    if (FAccessToken.isEmpty() || expired()) {
        if (!GetTokens(FLoginHint, false)) {
            show_error(QStringLiteral("Napaka pri prijavi v Gmail,"));
            return false;
        }
    }
    // The user id becomes part of the upload address. GetUserID throws when no login succeeds,
    // which ends here as a status text; a userinfo answer such as 500 does not throw and leaves
    // the id empty.
    QString user;
    try {
        user = GetUserID();
    } catch (const OAuthError& e) {
        FStatus = e.text();
        return false;
    }
    if (user.isEmpty()) user = QStringLiteral("me");  // Gmail's name of the signed-in account
    ResetRequest();
    const QString url = oauth_endpoint(QStringLiteral("GMAIL_UPLOAD")) + QString::fromLatin1(url_encode(user)) +
                        QStringLiteral("/messages/send?uploadType=media");
    // The message's bytes as they are: a message need not be UTF-8 text.
    const HttpResponse r = oauth_http("POST", url, "message/rfc822", message, FAccessToken);
    if (!r.ok) {
        FStatus = r.error;
        return false;
    }
    if (r.status == 200) return true;
    ReadErrorStatus(r);
    return false;
}

// Starts with the status line, such as "403 Forbidden", and replaces it when the body carries
// Gmail's own message. The trim matters when the server sends no status text.
void TVGmailAPI::ReadErrorStatus(const HttpResponse& r) {
    FStatus = (QString::number(r.status) + u' ' + r.status_text).trimmed();
    if (const QString m = gmail_error_message(r.body); !m.isEmpty()) FStatus = m;
}

// Removes the stored copy; an object that already holds the token keeps using it.
void TVGmailAPI::ClearToken(const QString& email) { gmail_token_store().erase(oauth_store_key(email)); }

}  // namespace zeter
