#pragma once
// The OAuth broker client and the OAuth apps. The browser logins of Google and Microsoft
// accounts send the authorization code to the broker; the program registers the login's
// state id there ("AddId") and fetches the code ("GetCode") after the user's confirmation.
// The state id travels enciphered with the broker's pass phrase.
//
// Configuration (settings of section "OAuth"; the secrets stored enciphered like the mail
// passwords): POSREDNIK the broker's base address, POSREDNIK_GESLO its pass phrase, and per
// app in section "OAuth\<app>" CLIENT_ID, CLIENT_SECRET, CERT and TENANT. The providers'
// endpoints are settings too (GOOGLE_OAUTH, GOOGLE_AVTORIZACIJA, GOOGLE_API, GMAIL_UPLOAD,
// MICROSOFT_PRIJAVA, GRAPH) with the published addresses as defaults.

#include "core/net/http_request.h"

#include <QString>

#include <optional>

namespace zeter {

enum class TOAuthLoginType { oaltCode, oaltService };

struct TOAuthAppCredentials {
    QString ClientID;
    TOAuthLoginType LoginType = TOAuthLoginType::oaltCode;
    QString ClientSecret;
    QString Cert;  // certificate file name, empty when none
};

enum OAuthProviderKind { oauth_google = 0, oauth_microsoft = 1 };

// Broker address of the kind: base + "/GAuth/" (0), base + "/MAuth/" (1), else empty.
QString oauth_broker_url(int kind);
// Registers the state id; true on a 2xx answer (else an error box).
bool oauth_broker_add_id(int kind, const QString& state_id);
// Asks the user to confirm the end of the browser part, then fetches the code; true with
// a code (else an error box, or nothing when the user closed the box).
bool oauth_broker_get_code(int kind, const QString& state_id, QString& code);

void google_app_credentials(TOAuthAppCredentials& credentials, const QString& app_name = {});
void microsoft_app_credentials(TOAuthAppCredentials& credentials, QString& tenant, const QString& app_name = {});

// A provider endpoint from the settings (section "OAuth"), its published address by default.
QString oauth_endpoint(const QString& key);

// One REST call of the logins: Accept headers, the mail's CA file and time-out settings,
// a capped body, redirects only to https. A bearer token goes through libcurl's own option.
HttpResponse oauth_http(const QByteArray& method, const QString& url, const QByteArray& content_type = {},
                        const QByteArray& body = {}, const QString& bearer = {});
// A string member of an answer's JSON object; nothing when the body is no such object.
std::optional<QString> oauth_json_string(const QByteArray& body, const char* member);
// An integer member ("expires_in" as a number or a text of digits); nothing otherwise.
std::optional<qint64> oauth_json_integer(const QByteArray& body, const char* member);

// Token validity on the program's clock (milliseconds of clock()): now plus
// ("expires_in" - 5) seconds, or 60 seconds when the answer gives no usable lifetime.
qint64 oauth_validity_from(const QByteArray& body);

// A new state id: 32 upper-case hexadecimal digits.
QString oauth_state_id();
// The key of the token stores: the address in lower case, trimmed.
QString oauth_store_key(const QString& email);

// Form body "name=value&..." with every value percent-encoded.
QByteArray oauth_form(const std::vector<std::pair<const char*, QString>>& fields);

}  // namespace zeter
