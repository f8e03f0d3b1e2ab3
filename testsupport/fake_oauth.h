#pragma once
// Loopback fakes of the OAuth world of the mail logins, on one HTTPS server of the test
// authority: the broker (AddId, Code, GetCode; "id" and "salt" deciphered with the test
// pass phrase), Google's token, userinfo and Gmail upload endpoints, the Microsoft
// identity platform's token endpoint (a client assertion is checked against the test
// certificate) and Graph's sendMail. Paths: /broker, /google, /ms, /graph. Every
// request is recorded; answers can be scripted per endpoint.

#include "testsupport/https_server.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace zeter::test {

struct FakeRequest {
    QString path;       // decoded
    QByteArray target;  // as it came, with the query
    QByteArray method;
    std::map<QString, QString> query;   // decoded
    std::map<QString, QString> form;    // decoded form body
    QByteArray body;
    QByteArray content_type;
    QByteArray authorization;           // the Authorization header
};

// A scripted answer; status 0 means: answer as the fake normally does.
struct FakeAnswer {
    int status = 0;
    QByteArray body;
    QByteArray content_type = "application/json";
    QString redirect;  // a Location to send with a 302
};

class FakeOAuthServer {
public:
    // certificate: the server's (of the test authority); pass_phrase: the broker's;
    // assertion_certificate: the PEM certificate whose key signs client assertions.
    FakeOAuthServer(const PemPair& certificate, const QString& pass_phrase, const QString& assertion_certificate = {});
    ~FakeOAuthServer();

    QString broker_base() const { return server_.url("/broker"); }
    QString google_oauth() const { return server_.url("/google/o/oauth2/"); }
    QString google_authorize() const { return server_.url("/google/o/oauth2/auth"); }
    QString google_api() const { return server_.url("/google/oauth2/"); }
    QString gmail_upload() const { return server_.url("/google/upload/gmail/v1/users/"); }
    QString microsoft_login() const { return server_.url("/ms/"); }
    QString graph() const { return server_.url("/graph/v1.0/"); }
    QString url(const QString& path) const { return server_.url(path); }
    HttpsLoopbackServer& server() { return server_; }
    // The PEM certificate whose key must have signed a client assertion.
    void set_assertion_certificate(const QString& pem) {
        std::lock_guard lock(mutex_);
        assertion_certificate_ = pem;
    }

    // What the provider does when the user signs in: the code it sends to the broker's
    // "Code" address with the state of the authorization address.
    QString complete_browser_login(const QString& authorization_url, const QString& code);

    // The fake's accounts and tokens.
    QString google_client_id = "google-app";
    QString google_client_secret = "g+s&e=c%ret";
    QString microsoft_client_id = "11111111-2222-3333-4444-555555555555";
    QString microsoft_client_secret = "m+s&e=c%ret";
    QString tenant = "tenant-x";
    QString email = "Racun@Gmail.com";
    QString user_id = "10987";
    QString user_name = "Ana Novak";
    QStringList valid_refresh_tokens;          // refresh tokens the token endpoints accept
    QStringList valid_codes;                   // authorization codes they accept
    QString issued_refresh_token = "rt-new";   // sent with an authorization code's tokens
    QString granted_scope;                     // Microsoft "scope"; empty: the asked scopes
    std::optional<QByteArray> expires_in = QByteArray("3600");  // JSON text; nothing: omitted
    bool refresh_without_token = false;        // a refresh is answered 200 without access_token
    bool id_token_without_email = false;

    // Scripted answers by endpoint name: "AddId", "GetCode", "google-token", "userinfo",
    // "upload", "ms-token", "sendMail". Taken in order; without one the normal answer.
    void script(const QString& endpoint, FakeAnswer answer);

    std::vector<FakeRequest> requests(const QString& endpoint) const;
    int count(const QString& endpoint) const { return static_cast<int>(requests(endpoint).size()); }
    QStringList broker_states() const;  // the deciphered state ids of AddId, in order
    QStringList assertion_errors() const;  // why a client assertion was refused
    // Bearer tokens handed out so far.
    QStringList access_tokens() const;

private:
    void add_routes();
    void record(const QString& endpoint, const FakeRequest& request);
    std::optional<FakeAnswer> next(const QString& endpoint);
    QString decipher_state(const FakeRequest& request);
    QString new_token();
    bool bearer_ok(const FakeRequest& request);
    QString check_assertion(const QString& assertion, const QString& audience) const;

    HttpsLoopbackServer server_;
    QString pass_phrase_;
    QString assertion_certificate_;
    mutable std::mutex mutex_;
    std::map<QString, std::vector<FakeRequest>> requests_;
    std::map<QString, std::vector<FakeAnswer>> scripts_;
    std::map<QString, QString> codes_by_state_;
    QStringList states_;
    QStringList assertion_errors_;
    QStringList tokens_;
    int serial_ = 0;
};

// The Mail.Send scope of Graph, which the fake grants after a user login.
inline constexpr const char kMailSend[] = "https://graph.microsoft.com/Mail.Send";

// An id_token as the identity platform sends it (signed with a throw-away HMAC key, which
// the program does not check): the claims given.
QByteArray fake_id_token(const QByteArray& payload_json);

}  // namespace zeter::test
