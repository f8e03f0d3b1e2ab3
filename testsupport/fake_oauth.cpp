/*
 * Plays the login broker, Google and Microsoft on one HTTPS server. A request is turned into a
 * FakeRequest, recorded under its endpoint name, answered from the script if one is queued, and
 * otherwise checked against the fake's accounts. In a user login AddId notes the state,
 * complete_browser_login ties a code to it, GetCode hands that code out, and a token endpoint
 * exchanges it for a bearer token, which the mail and userinfo routes then require. Handlers and
 * the test share the records, scripts and tokens under mutex_, which is not recursive, so a method
 * that locks it must not be called with it held.
 */
#include "testsupport/fake_oauth.h"

#include "core/crypto/aes_encryption.h"
#include "core/crypto/jwt.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QUrl>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace zeter::test {

namespace {

using json = nlohmann::json;

// Splits before decoding, so an encoded "&" or "=" stays inside its value: "a=1&b&&c=x%3Dy" gives
// a = "1", b = "" and c = "x=y". The last of several equal names wins. A "+" stays a plus and does
// not become a space.
std::map<QString, QString> parse_pairs(const QByteArray& text) {
    std::map<QString, QString> out;
    for (const QByteArray& pair : text.split('&')) {
        if (pair.isEmpty()) continue;
        const qsizetype eq = pair.indexOf('=');
        const QByteArray name = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        out[QUrl::fromPercentEncoding(name)] = QUrl::fromPercentEncoding(value);
    }
    return out;
}

FakeRequest to_fake(const httplib::Request& q) {
    FakeRequest r;
    r.path = QString::fromStdString(q.path);
    r.method = QByteArray::fromStdString(q.method);
    const QByteArray target = QByteArray::fromStdString(q.target);
    r.target = target;
    // The query is read from the raw target, so it goes through the same decoding as the form
    // body.
    const qsizetype mark = target.indexOf('?');
    if (mark >= 0) r.query = parse_pairs(target.mid(mark + 1));
    r.body = QByteArray::fromStdString(q.body);
    r.content_type = QByteArray::fromStdString(q.get_header_value("Content-Type"));
    // A prefix test, so that a charset after the media type is accepted too. For other content
    // types the form stays empty.
    if (r.content_type.startsWith("application/x-www-form-urlencoded")) r.form = parse_pairs(r.body);
    r.authorization = QByteArray::fromStdString(q.get_header_value("Authorization"));
    return r;
}

void answer(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void answer(httplib::Response& res, const FakeAnswer& a) {
    res.status = a.status;
    if (!a.redirect.isEmpty()) res.set_header("Location", a.redirect.toStdString());
    if (!a.body.isEmpty()) res.set_content(a.body.toStdString(), a.content_type.toStdString());
}

// Accepts a whole number or a string holding one, so 1700000000 and "1700000000" are equal. A
// missing claim, a fraction or other text gives -1.
qint64 claim_seconds(const json& payload, const char* name) {
    if (!payload.contains(name)) return -1;
    const json& v = payload[name];
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(v.get<std::string>()).toLongLong(&ok);
        return ok ? n : -1;
    }
    return -1;
}

// A missing or non-string member gives an empty string, so the checks that use it fail by
// comparison instead of by an exception.
std::string text(const json& o, const char* name) {
    return o.is_object() && o.contains(name) && o[name].is_string() ? o[name].get<std::string>() : std::string();
}

}  // namespace

QByteArray fake_id_token(const QByteArray& payload_json) {
    // The signature covers the two encoded parts with the dot between them, and is appended as the
    // third part.
    const QByteArray input = base64url(R"({"alg":"HS256","typ":"JWT"})") + '.' + base64url(payload_json);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The 10 is the length of the key text and must change with it. `length` receives the real
    // size of the MAC, 32 bytes for SHA-256, as the buffer is sized for the largest digest.
    HMAC(EVP_sha256(), "throw-away", 10, reinterpret_cast<const unsigned char*>(input.constData()),
         static_cast<size_t>(input.size()), mac, &length);
    return input + '.' + base64url(QByteArray(reinterpret_cast<const char*>(mac), static_cast<qsizetype>(length)));
}

FakeOAuthServer::FakeOAuthServer(const PemPair& certificate, const QString& pass_phrase,
                                 const QString& assertion_certificate)
    : server_(certificate), pass_phrase_(pass_phrase), assertion_certificate_(assertion_certificate) {
    // The routes are registered before the server starts, so no request can arrive ahead of its
    // handler.
    add_routes();
    server_.start();
}

// The handlers use members declared after server_, which are destroyed before it, so the server is
// stopped while they still exist.
FakeOAuthServer::~FakeOAuthServer() { server_.stop(); }

void FakeOAuthServer::script(const QString& endpoint, FakeAnswer a) {
    std::lock_guard lock(mutex_);
    scripts_[endpoint].push_back(std::move(a));
}

// Returns a copy made under the lock, so the test can go through it while handlers add more
// requests. An endpoint that was never called gives an empty list.
std::vector<FakeRequest> FakeOAuthServer::requests(const QString& endpoint) const {
    std::lock_guard lock(mutex_);
    const auto it = requests_.find(endpoint);
    return it == requests_.end() ? std::vector<FakeRequest>() : it->second;
}

QStringList FakeOAuthServer::broker_states() const {
    std::lock_guard lock(mutex_);
    return states_;
}

QStringList FakeOAuthServer::assertion_errors() const {
    std::lock_guard lock(mutex_);
    return assertion_errors_;
}

QStringList FakeOAuthServer::access_tokens() const {
    std::lock_guard lock(mutex_);
    return tokens_;
}

void FakeOAuthServer::record(const QString& endpoint, const FakeRequest& request) {
    std::lock_guard lock(mutex_);
    requests_[endpoint].push_back(request);
}

// Takes the oldest scripted answer out of the queue, so each one serves a single request; nothing
// is returned when the queue is empty.
std::optional<FakeAnswer> FakeOAuthServer::next(const QString& endpoint) {
    std::lock_guard lock(mutex_);
    auto& queue = scripts_[endpoint];
    if (queue.empty()) return std::nullopt;
    FakeAnswer a = queue.front();
    queue.erase(queue.begin());
    return a;
}

// Gives the state id that the program encrypted into "id". A missing parameter and a failed
// decryption both give an empty string, which the broker routes answer with 400.
QString FakeOAuthServer::decipher_state(const FakeRequest& request) {
    const auto id = request.query.find("id");
    const auto salt = request.query.find("salt");
    if (id == request.query.end() || salt == request.query.end()) return {};
    try {
        return decrypt_with_passphrase(QByteArray::fromBase64(id->second.toLatin1()), pass_phrase_,
                                       QByteArray::fromBase64(salt->second.toLatin1()), 1000);
    } catch (...) {
        return {};
    }
}

QString FakeOAuthServer::new_token() {
    std::lock_guard lock(mutex_);
    // The serial number keeps tokens distinct even within one millisecond; the third token may be
    // "at-3-45678".
    const QString t = QStringLiteral("at-%1-%2").arg(++serial_).arg(QDateTime::currentMSecsSinceEpoch() % 100000);
    tokens_ << t;
    return t;
}

// "Bearer " is 7 characters long and the rest must be a token from new_token. Tokens are never
// removed from the list, so one stays valid for the server's lifetime, whatever expires_in said.
bool FakeOAuthServer::bearer_ok(const FakeRequest& request) {
    std::lock_guard lock(mutex_);
    return request.authorization.startsWith("Bearer ") &&
           tokens_.contains(QString::fromLatin1(request.authorization.mid(7)));
}

// Returns an empty string on success, otherwise what is wrong with the address. The state must be
// the same text that decipher_state gets from GetCode's "id", as that is the key the code is
// looked up by.
QString FakeOAuthServer::complete_browser_login(const QString& authorization_url, const QString& code) {
    const QUrl url(authorization_url);
    // The query is taken still encoded because parse_pairs decodes it itself; decoding twice would
    // damage values containing "%".
    const std::map<QString, QString> query = parse_pairs(url.query(QUrl::FullyEncoded).toLatin1());
    const auto state = query.find("state");
    const auto redirect = query.find("redirect_uri");
    if (state == query.end() || redirect == query.end()) return QStringLiteral("no state or redirect_uri");
    if (redirect->second != broker_base() + "/GAuth/Code" && redirect->second != broker_base() + "/MAuth/Code")
        return QStringLiteral("redirect_uri is not the broker's: ") + redirect->second;
    std::lock_guard lock(mutex_);
    codes_by_state_[state->second] = code;
    // The code also becomes acceptable to the token endpoints, and is listed only once so that a
    // repeated login does not add it again.
    if (!valid_codes.contains(code)) valid_codes << code;
    return {};
}

// Returns an empty string when the assertion passes, otherwise a short name for the first check
// that failed, which the token route adds to assertion_errors_.
QString FakeOAuthServer::check_assertion(const QString& assertion, const QString& audience) const {
    const QList<QByteArray> parts = assertion.toLatin1().split('.');
    if (parts.size() != 3) return QStringLiteral("not three parts");
    json header, payload;
    QByteArray signature;
    try {
        header = json::parse(base64url_decode(parts[0]).toStdString());
        payload = json::parse(base64url_decode(parts[1]).toStdString());
        signature = base64url_decode(parts[2]);
    } catch (...) {
        return QStringLiteral("unreadable");
    }
    // The member holds a file path, not the PEM text itself.
    QFile file(assertion_certificate_);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("no test certificate");
    const QByteArray pem = file.readAll();
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())),
                                                  BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
    if (!cert) return QStringLiteral("bad test certificate");
    // With a null pointer i2d_X509 allocates the buffer itself, so it is copied into der_bytes and
    // then released with OPENSSL_free.
    unsigned char* der = nullptr;
    const int der_length = i2d_X509(cert.get(), &der);
    const QByteArray der_bytes(reinterpret_cast<const char*>(der), der_length);
    OPENSSL_free(der);
    // x5t is the certificate's thumbprint: the SHA-1 of its DER form, in base64url.
    const QByteArray x5t = base64url(QCryptographicHash::hash(der_bytes, QCryptographicHash::Sha1));
    if (text(header, "alg") != "RS256") return QStringLiteral("alg");
    if (text(header, "typ") != "JWT") return QStringLiteral("typ");
    if (QByteArray::fromStdString(text(header, "x5t")) != x5t) return QStringLiteral("x5t");
    const qint64 nbf = claim_seconds(payload, "nbf");
    // The lifetime must be exactly 1800 seconds: nbf 1700000000 needs exp 1700001800. A missing
    // nbf reads as -1 and is refused here. The times are compared only with each other, not with
    // the current time.
    if (nbf <= 0 || claim_seconds(payload, "exp") - nbf != 1800) return QStringLiteral("exp - nbf");
    if (claim_seconds(payload, "iat") != nbf) return QStringLiteral("iat");
    if (QString::fromStdString(text(payload, "aud")) != audience) return QStringLiteral("aud");
    if (QString::fromStdString(text(payload, "iss")) != microsoft_client_id ||
        QString::fromStdString(text(payload, "sub")) != microsoft_client_id)
        return QStringLiteral("iss/sub");
    // Only the length of the id is checked; a repeated one is not noticed.
    if (text(payload, "jti").size() != 36) return QStringLiteral("jti");
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(X509_get_pubkey(cert.get()), EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The signature is verified over the parts as they arrived, since writing the parsed JSON out
    // again could change its bytes.
    const QByteArray input = parts[0] + '.' + parts[1];
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                         static_cast<size_t>(signature.size()), reinterpret_cast<const unsigned char*>(input.constData()),
                         static_cast<size_t>(input.size())) != 1)
        return QStringLiteral("signature");
    return {};
}

void FakeOAuthServer::add_routes() {
    httplib::Server& s = server_.server();
    // Builds the handler for both broker calls: with get_code false it notes the state, with true
    // it looks up the code for it. The endpoint pointer is kept by the handler, so it must be a
    // string literal.
    const auto broker = [this](const char* endpoint, bool get_code) {
        return [this, endpoint, get_code](const httplib::Request& q, httplib::Response& res) {
            const FakeRequest r = to_fake(q);
            record(endpoint, r);
            // A scripted answer with status 0 is used up here and the normal answer follows.
            // Queuing one such answer before a 500 makes the first request succeed and the second
            // fail.
            if (auto a = next(endpoint); a && a->status) return answer(res, *a);
            const QString state = decipher_state(r);
            if (state.isEmpty()) return answer(res, 400, json{{"status", 0}, {"message", "id"}});
            if (!get_code) {
                std::lock_guard lock(mutex_);
                states_ << state;
                return answer(res, 200, json{{"status", 1}});
            }
            // Locked only now, because record and next take the same mutex themselves.
            std::lock_guard lock(mutex_);
            const auto code = codes_by_state_.find(state);
            // A state without a code is still a 200, with status 0 in the body, so the caller can
            // ask again until complete_browser_login has supplied the code.
            if (code == codes_by_state_.end()) return answer(res, 200, json{{"status", 0}, {"message", "Ni še kode"}});
            return answer(res, 200, json{{"status", 1}, {"data", code->second.toStdString()}});
        };
    };
    // Both providers' paths share the endpoint names, so their requests land in one record and
    // draw on one script queue.
    for (const char* kind : {"GAuth", "MAuth"}) {
        s.Get(QStringLiteral("/broker/%1/AddId").arg(kind).toStdString(), broker("AddId", false));
        s.Get(QStringLiteral("/broker/%1/GetCode").arg(kind).toStdString(), broker("GetCode", true));
    }

    // Calls new_token, which locks mutex_, so the caller must not hold it. The token handlers copy
    // this lambda, as it is local to add_routes.
    const auto token_answer = [this](bool with_refresh, bool with_id_token, const QString& scope) {
        json j{{"token_type", "Bearer"}, {"access_token", new_token().toStdString()}};
        // Parsed as JSON so that a test chooses the type as well: 3600 is sent as a number, "3600"
        // with its quotes as a string.
        if (expires_in) j["expires_in"] = json::parse(expires_in->toStdString());
        if (with_refresh && !issued_refresh_token.isEmpty()) j["refresh_token"] = issued_refresh_token.toStdString();
        if (!scope.isEmpty()) j["scope"] = scope.toStdString();
        if (with_id_token) {
            json claims{{"aud", microsoft_client_id.toStdString()},
                        {"exp", QDateTime::currentSecsSinceEpoch() + 3600},
                        {"name", user_name.toStdString()}};
            if (!id_token_without_email) claims["email"] = email.toStdString();
            j["id_token"] = fake_id_token(QByteArray::fromStdString(claims.dump())).toStdString();
        }
        return j;
    };

    s.Post("/google/o/oauth2/token", [this, token_answer](const httplib::Request& q, httplib::Response& res) {
        const FakeRequest r = to_fake(q);
        record("google-token", r);
        if (auto a = next("google-token"); a && a->status) return answer(res, *a);
        // A field that was not sent reads as empty and so fails the comparisons below.
        const auto field = [&r](const char* n) { const auto it = r.form.find(n); return it == r.form.end() ? QString() : it->second; };
        if (field("client_id") != google_client_id || field("client_secret") != google_client_secret)
            return answer(res, 401, json{{"error", "invalid_client"}});
        const QString grant = field("grant_type");
        // A refresh token stays valid after use, and Google's answer to a refresh carries no new
        // one.
        if (grant == u"refresh_token" && valid_refresh_tokens.contains(field("refresh_token"))) {
            if (refresh_without_token) return answer(res, 200, json{{"token_type", "Bearer"}});
            return answer(res, 200, token_answer(false, false, {}));
        }
        if (grant == u"authorization_code" && valid_codes.contains(field("code")) &&
            field("redirect_uri") == broker_base() + "/GAuth/Code") {
            // A code works once; exchanging it again ends in invalid_grant.
            valid_codes.removeAll(field("code"));
            return answer(res, 200, token_answer(true, false, {}));
        }
        return answer(res, 400, json{{"error", "invalid_grant"}});
    });
    s.Get("/google/oauth2/v1/userinfo", [this](const httplib::Request& q, httplib::Response& res) {
        const FakeRequest r = to_fake(q);
        record("userinfo", r);
        if (auto a = next("userinfo"); a && a->status) return answer(res, *a);
        if (!bearer_ok(r)) return answer(res, 401, json{{"error", {{"code", 401}}}});
        return answer(res, 200, json{{"id", user_id.toStdString()}, {"email", email.toStdString()},
                                     {"verified_email", true}, {"name", user_name.toStdString()}});
    });
    s.Post(R"(/google/upload/gmail/v1/users/([^/]+)/messages/send)", [this](const httplib::Request& q,
                                                                           httplib::Response& res) {
        const FakeRequest r = to_fake(q);
        record("upload", r);
        if (auto a = next("upload"); a && a->status) return answer(res, *a);
        if (!bearer_ok(r)) return answer(res, 401, json{{"error", {{"errors", {{{"message", "Invalid Credentials"}}}}}}});
        // The content type must match exactly, without parameters. The count comes first because
        // at() throws for a missing name.
        if (r.content_type != "message/rfc822" || (r.query.count("uploadType") == 0 || r.query.at("uploadType") != u"media"))
            return answer(res, 400, json{{"error", {{"errors", {{{"message", "Bad upload"}}}}}}});
        return answer(res, 200, json{{"id", "msg-1"}, {"labelIds", {"SENT"}}});
    });
    s.Post(R"(/ms/([^/]+)/oauth2/v2\.0/token)", [this, token_answer](const httplib::Request& q, httplib::Response& res) {
        const FakeRequest r = to_fake(q);
        record("ms-token", r);
        if (auto a = next("ms-token"); a && a->status) return answer(res, *a);
        const auto field = [&r](const char* n) { const auto it = r.form.find(n); return it == r.form.end() ? QString() : it->second; };
        // The tenant is the part of the path captured by the route's pattern.
        if (QString::fromStdString(q.matches[1]) != tenant) return answer(res, 400, json{{"error", "invalid_tenant"}});
        if (field("client_id") != microsoft_client_id) return answer(res, 401, json{{"error", "invalid_client"}});
        // Used for client credentials only: the asked scope is echoed unless the test sets
        // granted_scope.
        const QString scope = granted_scope.isEmpty() ? field("scope") : granted_scope;
        const QString grant = field("grant_type");
        if (grant == u"client_credentials") {
            // An assertion takes the place of the secret, which is then not looked at. Its
            // audience must be the full address of this token endpoint, tenant included.
            if (!field("client_assertion").isEmpty()) {
                const QString error = check_assertion(field("client_assertion"), url(r.path));
                if (field("client_assertion_type") != u"urn:ietf:params:oauth:client-assertion-type:jwt-bearer" ||
                    !error.isEmpty()) {
                    // The lock ends with this block, so the successful path reaches token_answer
                    // without holding the mutex.
                    std::lock_guard lock(mutex_);
                    assertion_errors_ << (error.isEmpty() ? QStringLiteral("client_assertion_type") : error);
                    return answer(res, 401, json{{"error", "invalid_client"}});
                }
            } else if (field("client_secret") != microsoft_client_secret) {
                return answer(res, 401, json{{"error", "invalid_client"}});
            }
            return answer(res, 200, token_answer(false, false, scope));
        }
        // The user grants below need the secret; an assertion is not considered for them.
        if (field("client_secret") != microsoft_client_secret) return answer(res, 401, json{{"error", "invalid_client"}});
        if (grant == u"refresh_token" && valid_refresh_tokens.contains(field("refresh_token"))) {
            if (refresh_without_token) return answer(res, 200, json{{"token_type", "Bearer"}});
            // Unlike Google's, this refresh also sends issued_refresh_token. That token is not
            // added to valid_refresh_tokens, so a test that goes on to refresh with it must list
            // it there.
            return answer(res, 200, token_answer(true, true, granted_scope.isEmpty() ? QString(kMailSend) : granted_scope));
        }
        if (grant == u"authorization_code" && valid_codes.contains(field("code")) &&
            field("redirect_uri") == broker_base() + "/MAuth/Code") {
            valid_codes.removeAll(field("code"));
            return answer(res, 200, token_answer(true, true, granted_scope.isEmpty() ? QString(kMailSend) : granted_scope));
        }
        return answer(res, 400, json{{"error", "invalid_grant"}});
    });
    // Serves both sendMail paths. The message itself is not examined; a test reads it from the
    // recorded request.
    const auto send_mail = [this](const httplib::Request& q, httplib::Response& res) {
        const FakeRequest r = to_fake(q);
        record("sendMail", r);
        if (auto a = next("sendMail"); a && a->status) return answer(res, *a);
        if (!bearer_ok(r)) return answer(res, 401, json{{"error", {{"code", "InvalidAuthenticationToken"},
                                                                   {"message", "Access token is empty."}}}});
        // Success is 202 with no body.
        res.status = 202;
    };
    s.Post("/graph/v1.0/me/sendMail", send_mail);
    s.Post(R"(/graph/v1.0/users/([^/]+)/sendMail)", send_mail);
}

}  // namespace zeter::test
