// The mail sign-in's outside texts, by the first byte: odd, a compact JSON Web Token
// unpacked without and with verification against a key set read from the same input (the
// token on the first line, the key set after it); else by its bits 1 and 2, the token
// answers of the OAuth broker, Gmail and Graph (0, 1), Gmail's user data and error answer
// (2) or Graph's error answer (3). A JwtError (or another OAuthError) is the clear
// refusal; an unsigned token never passes verification; what the answer readers found,
// written as the services write it, reads back the same.

#include "fuzz/fuzz_support.h"

#include "mail/oauth/api_answers.h"
#include "mail/oauth/jwt_token.h"
#include "mail/oauth/oauth_broker.h"

#include <nlohmann/json.hpp>

namespace {

using namespace zeter;

void check_token(const QByteArray& input) {
    const qsizetype eol = input.indexOf('\n');
    const QString token = QString::fromUtf8(eol < 0 ? input : input.left(eol));
    try {
        (void)TJWTUtils::unpack(token, false);
    } catch (const OAuthError&) {
    }
    if (eol < 0) return;
    const JwtJson set = JwtJson::parse(input.mid(eol + 1).toStdString(), nullptr, false);
    if (set.is_discarded()) return;
    try {
        const TJWKList keys(set);
        const TJWT verified = TJWTUtils::unpack(token, true, &keys);
        const JwtJson& header = verified.header();
        if (!header.contains("alg") || !header["alg"].is_string() || header["alg"].get<std::string>() == "none")
            fuzz::fault("a token without a signing algorithm passed verification");
        if (token.count(u'.') < 2 || token.endsWith(u'.'))
            fuzz::fault("a token without a signature passed verification");
    } catch (const OAuthError&) {
    }
}

void check_answer(const QByteArray& body) {
    (void)oauth_json_string(body, "access_token");
    (void)oauth_json_string(body, "refresh_token");
    (void)oauth_json_integer(body, "expires_in");
    if (oauth_validity_from(body) < 0) fuzz::fault("a negative validity");
}

std::string utf8(const QString& text) { return text.toStdString(); }

QByteArray json_bytes(const nlohmann::json& v) { return QByteArray::fromStdString(v.dump()); }

void check_gmail(const QByteArray& body) {
    const GmailUserInfo user = gmail_user_info(body);
    const nlohmann::json written = {{"id", utf8(user.id)}, {"email", utf8(user.email)}, {"name", utf8(user.name)}};
    const GmailUserInfo again = gmail_user_info(json_bytes(written));
    if (again.id != user.id || again.email != user.email || again.name != user.name)
        fuzz::fault("Gmail's user data written again reads back as other data");
    const QString message = gmail_error_message(body);
    if (message.isEmpty()) return;
    const nlohmann::json error = {{"error", {{"code", 400}, {"errors", {{{"message", utf8(message)}}}}}}};
    if (gmail_error_message(json_bytes(error)) != message) fuzz::fault("a Gmail error message reads back as another");
}

void check_graph(const QByteArray& body) {
    const QString message = graph_error_message(body);
    if (message.isEmpty()) return;
    const nlohmann::json error = {{"error", {{"code", "ErrorInvalidUser"}, {"message", utf8(message)}}}};
    if (graph_error_message(json_bytes(error)) != message) fuzz::fault("a Graph error message reads back as another");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QByteArray input = zeter::fuzz::input_bytes(data + 1, size - 1);
    if (data[0] & 1)
        check_token(input);
    else if (((data[0] >> 1) & 3) == 2)
        check_gmail(input);
    else if (((data[0] >> 1) & 3) == 3)
        check_graph(input);
    else
        check_answer(input);
    return 0;
}
