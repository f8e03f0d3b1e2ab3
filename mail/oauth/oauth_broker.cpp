/*
 * Carries the browser logins of Google and Microsoft accounts to the OAuth broker and supplies the
 * endpoints, app credentials, JSON readers and form bodies that the logins use. A login registers
 * its state id with oauth_broker_add_id and later passes the same id to oauth_broker_get_code;
 * both encipher it in enciphered_state and send it through oauth_http. Nothing is kept here
 * between calls, since the configuration is read from the settings each time. Broker failures
 * appear in an error box and come back as false, while the JSON readers return an empty optional
 * and leave the message to the caller.
 */
#include "mail/oauth/oauth_broker.h"

#include "mail/settings/mail_settings.h"

#include "core/crypto/aes_encryption.h"
#include "core/crypto/crypto_error.h"
#include "core/settings/settings.h"
#include "core/system/clock.h"
#include "core/ui/messages.h"

#include <QUuid>

#include <nlohmann/json.hpp>

#include <array>

namespace zeter {

namespace {

// Iteration count for encrypt_with_passphrase; whoever deciphers the state id has to derive the
// key with the same count.
constexpr int kBrokerIterations = 1000;
constexpr qsizetype kAnswerCap = 1 << 20;  // token, userinfo and broker answers are small

const QString kOAuthSection = QStringLiteral("OAuth");

struct Endpoint {
    const char* key;
    const char* address;
};

// The providers' published addresses.
constexpr std::array<Endpoint, 6> kEndpoints{{
    {"GOOGLE_OAUTH", "https://accounts.google.com/o/oauth2/"},
    {"GOOGLE_AVTORIZACIJA", "https://accounts.google.com/o/oauth2/auth"},
    {"GOOGLE_API", "https://www.googleapis.com/oauth2/"},
    {"GMAIL_UPLOAD", "https://www.googleapis.com/upload/gmail/v1/users/"},
    {"MICROSOFT_PRIJAVA", "https://login.microsoftonline.com/"},
    {"GRAPH", "https://graph.microsoft.com/v1.0/"},
}};

// Defaults of an app, which the settings in its own section may override. The login type is the
// exception: it has no setting and comes from this table alone.
struct App {
    const char* name;
    TOAuthLoginType type;
    const char* cert;    // default certificate file
    const char* tenant;  // default tenant
};

constexpr std::array<App, 1> kGoogleApps{{{"merko-win", TOAuthLoginType::oaltCode, "", ""}}};
constexpr std::array<App, 2> kMicrosoftApps{{
    {"MerkoApps", TOAuthLoginType::oaltCode, "", "common"},
    {"MerkoMail", TOAuthLoginType::oaltService, "MerkoSelfSignedAzureOfficeIMAP_POP-Private.pfx", ""},
}};

// The match is exact and case-sensitive. The result points into the table passed in, so it is
// valid as long as that table; an unknown name gives nullptr.
template <size_t N>
const App* find_app(const std::array<App, N>& apps, const QString& name) {
    for (const App& a : apps)
        if (name == QLatin1String(a.name)) return &a;
    return nullptr;
}

// The suite's programs share these settings: they live outside every program's key.
QString oauth_setting(const QString& section, const QString& key, const QString& fallback = {}) {
    return read_setting(section, key, fallback, false, RegistryRoot::Default, true).toString();
}

// For app "MerkoMail" and key "CERT" this reads CERT in section "OAuth\MerkoMail".
QString app_setting(const QString& app, const char* key, const QString& fallback = {}) {
    return oauth_setting(kOAuthSection + u'\\' + app, QLatin1String(key), fallback);
}

// A secret of the configuration: Base64 of the AES-256 cipher text; empty when it is not.
QString configured_secret(const QString& stored) {
    // On failure whatever was written to plain is dropped, so callers see the same empty text for
    // a missing and for an undecipherable secret.
    QString plain;
    return decipher_mail_secret(stored, plain) ? plain : QString();
}

// The state id's parameters: "id" and "salt", made anew for every call.
bool enciphered_state(const QString& state_id, QString& id, QString& salt, QString& error) {
    const QString phrase =
        configured_secret(oauth_setting(kOAuthSection, QStringLiteral("POSREDNIK_GESLO")));
    // A stored phrase that cannot be deciphered is empty here too and ends in the same message as
    // one that was not set.
    if (phrase.isEmpty()) {
        error = QStringLiteral("Geslo posrednika OAuth ni nastavljeno.");
        return false;
    }
    QByteArray salt_bytes;
    QByteArray cipher;
    try {
        encrypt_with_passphrase(state_id, phrase, salt_bytes, cipher, kBrokerIterations);
    } catch (const CryptoError& e) {
        error = e.text();
        return false;
    }
    id = QString::fromLatin1(cipher.toBase64());
    salt = QString::fromLatin1(salt_bytes.toBase64());
    return true;
}

}  // namespace

QString oauth_endpoint(const QString& key) {
    // The fallback stays empty for a key outside the table, so such a key without a setting gives
    // an empty address.
    QString fallback;
    for (const Endpoint& e : kEndpoints)
        if (key == QLatin1String(e.key)) fallback = QLatin1String(e.address);
    return oauth_setting(kOAuthSection, key, fallback).trimmed();
}

QString oauth_broker_url(int kind) {
    if (kind != oauth_google && kind != oauth_microsoft) return {};
    // Trailing slashes are cut because the suffix brings its own: a base ending in "/broker//"
    // becomes "/broker/GAuth/". An unset base leaves the bare suffix.
    QString base = oauth_setting(kOAuthSection, QStringLiteral("POSREDNIK")).trimmed();
    while (base.endsWith(u'/')) base.chop(1);
    return base + (kind == oauth_google ? QStringLiteral("/GAuth/") : QStringLiteral("/MAuth/"));
}

HttpResponse oauth_http(const QByteArray& method, const QString& url, const QByteArray& content_type,
                        const QByteArray& body, const QString& bearer) {
    HttpRequest r;
    r.method = method;
    r.url = url;
    r.headers = {{"Accept", "application/json, text/plain; q=0.9, text/html;q=0.8,"},
                 {"Accept-Charset", "UTF-8, *;q=0.8"}};
    if (!content_type.isEmpty()) r.headers.emplace_back("Content-Type", content_type);
    r.body = body;
    r.bearer_token = bearer;
    r.ca_file = read_setting(QString(), QStringLiteral("EPOSTA_CA_DATOTEKA"), QString()).toString();
    // A text that is no number reads as 0 and, like a negative value, falls back to 20 seconds
    // below.
    const int timeout = read_setting(QString(), QStringLiteral("EPOSTA_CAS_CAKANJA"), 20).toInt();
    r.connect_timeout_seconds = timeout > 0 ? timeout : 20;
    // The whole call gets four times the connect time plus one second per full 64 KiB of body:
    // with 20 seconds and a body of 1 MiB that is 80 + 16 = 96 seconds.
    r.timeout_seconds = 4 * r.connect_timeout_seconds + static_cast<int>(body.size() >> 16);
    r.max_redirects = 3;
    r.max_body_bytes = kAnswerCap;
    return http_request(r);
}

std::optional<QString> oauth_json_string(const QByteArray& body, const char* member) {
    // The last argument switches parse exceptions off, so malformed JSON comes back as a discarded
    // value and is tested for below.
    const auto v = nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (v.is_discarded() || !v.is_object()) return std::nullopt;
    const auto it = v.find(member);
    if (it == v.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> oauth_json_integer(const QByteArray& body, const char* member) {
    const auto v = nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (v.is_discarded() || !v.is_object()) return std::nullopt;
    const auto it = v.find(member);
    if (it == v.end()) return std::nullopt;
    // A number written with a fraction, such as 3600.0, is not an integer to the parser and ends
    // in nullopt.
    if (it->is_number_integer()) return it->get<qint64>();
    if (it->is_string()) {
        bool ok = false;
        // The conversion takes the whole text, so "3600" passes while an empty text, "3600s" or a
        // value beyond 64 bits leaves ok false.
        const qint64 n = QString::fromStdString(it->get<std::string>()).toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

qint64 oauth_validity_from(const QByteArray& body) {
    const std::optional<qint64> lifetime = oauth_json_integer(body, "expires_in");
    // A lifetime of five seconds or less (or a negative one) is no usable lifetime: the
    // token would be expired on arrival and every use would log in again.
    const qint64 seconds = lifetime && *lifetime > 5 && *lifetime < 10LL * 365 * 86400 ? *lifetime - 5 : 60;
    return clock().now_ms() + seconds * 1000;
}

QString oauth_state_id() { return QUuid::createUuid().toString(QUuid::Id128).toUpper(); }

QString oauth_store_key(const QString& email) { return email.toLower().trimmed(); }

QByteArray oauth_form(const std::vector<std::pair<const char*, QString>>& fields) {
    QByteArray out;
    for (const auto& [name, value] : fields) {
        // The '=' is appended even for an empty value, so out is non-empty after the first field
        // and each later one gets its separator. Names are written unencoded and must need no
        // encoding.
        if (!out.isEmpty()) out += '&';
        out += QByteArray(name) + '=' + url_encode(value);
    }
    return out;
}

bool oauth_broker_add_id(int kind, const QString& state_id) {
    const QString head = QStringLiteral("Napaka pri klicu OAuth API AddId: ");
    QString id, salt, error;
    if (!enciphered_state(state_id, id, salt, error)) {
        show_error(head + error);
        return false;
    }
    // The salt goes along in the clear because the key cannot be derived from the pass phrase
    // without it.
    const QString url = url_with_query(oauth_broker_url(kind) + QStringLiteral("AddId"),
                                       {{"id", id}, {"salt", salt}, {"origin", "desktop"}});
    const HttpResponse r = oauth_http("GET", url, "application/json");
    // A failed call has an error text to show; an answer with a status outside 2xx is reported
    // separately with its number.
    if (!r.ok) {
        show_error(head + r.error);
        return false;
    }
    if (r.status < 200 || r.status > 299) {
        show_error(head + QStringLiteral("(%1) ").arg(r.status) + r.status_text);
        return false;
    }
    return true;
}

bool oauth_broker_get_code(int kind, const QString& state_id, QString& code) {
    // Cleared first, so that no failure path leaves a code from an earlier login with the caller.
    code.clear();
    const QString head = QStringLiteral("Napaka pri klicu OAuth API GetCode: ");
    // The question has to precede the request: the code reaches the broker when the browser part
    // is done, and it is fetched once, without polling.
    if (!ask_ok(QStringLiteral("Po končanem postopku avtorizacije v brskalniku kliknite gumb \"V redu\".")))
        return false;
    QString id, salt, error;
    // Enciphering again makes a new salt, so id and salt differ from those sent with AddId; the
    // two calls match by the deciphered state id.
    if (!enciphered_state(state_id, id, salt, error)) {
        show_error(head + error);
        return false;
    }
    const QString url = url_with_query(oauth_broker_url(kind) + QStringLiteral("GetCode"), {{"id", id}, {"salt", salt}});
    const HttpResponse r = oauth_http("GET", url, "application/json");
    if (!r.ok) {
        show_error(head + r.error);
        return false;
    }
    if (r.status < 200 || r.status > 299) {
        show_error(head + QStringLiteral("(%1) ").arg(r.status) + r.status_text);
        return false;
    }
    const auto v = nlohmann::json::parse(r.body.constData(), r.body.constData() + r.body.size(), nullptr, false);
    // The order of the tests matters: the const operator[] of the JSON object must not be used
    // with an absent member, so contains comes before it.
    if (v.is_discarded() || !v.is_object() || !v.contains("status") || !v["status"].is_number_integer()) {
        show_error(head + QStringLiteral("Nepoznan odgovor"));
        return false;
    }
    // Status 1 is the success value. For another status the broker's message is shown if it is a
    // string, else a general text.
    if (v["status"].get<qint64>() != 1) {
        const auto m = v.find("message");
        show_error(head + (m != v.end() && m->is_string() ? QString::fromStdString(m->get<std::string>())
                                                          : QStringLiteral("Neznana napaka")));
        return false;
    }
    const auto data = v.find("data");
    if (data == v.end() || !data->is_string()) {
        show_error(head + QStringLiteral("Ni kode"));
        return false;
    }
    code = QString::fromStdString(data->get<std::string>());
    return true;
}

void google_app_credentials(TOAuthAppCredentials& credentials, const QString& app_name) {
    const QString name = app_name.isEmpty() ? QStringLiteral("merko-win") : app_name;
    // Emptied before the lookup, so an unknown app leaves no id or secret of an earlier one.
    // LoginType and Cert stay as the caller set them.
    credentials.ClientID.clear();
    credentials.ClientSecret.clear();
    if (!find_app(kGoogleApps, name)) return;
    credentials.ClientID = app_setting(name, "CLIENT_ID").trimmed();
    credentials.ClientSecret = configured_secret(app_setting(name, "CLIENT_SECRET"));
}

void microsoft_app_credentials(TOAuthAppCredentials& credentials, QString& tenant, const QString& app_name) {
    const QString name = app_name.isEmpty() ? QStringLiteral("MerkoApps") : app_name;
    // An unknown app returns with these three empty, but with LoginType and Cert unchanged.
    credentials.ClientID.clear();
    credentials.ClientSecret.clear();
    tenant.clear();
    const App* app = find_app(kMicrosoftApps, name);
    if (!app) return;
    credentials.ClientID = app_setting(name, "CLIENT_ID").trimmed();
    credentials.LoginType = app->type;
    credentials.Cert = app_setting(name, "CERT", QLatin1String(app->cert)).trimmed();
    // Without a setting "MerkoApps" gets the tenant "common" and "MerkoMail" an empty one.
    tenant = app_setting(name, "TENANT", QLatin1String(app->tenant)).trimmed();
    const QString stored = app_setting(name, "CLIENT_SECRET");
    if (!stored.isEmpty()) credentials.ClientSecret = configured_secret(stored);
}

}  // namespace zeter
