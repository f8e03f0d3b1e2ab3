// The mail sign-in's outside texts, by the first byte: a compact JSON Web Token unpacked
// without and with verification against a key set read from the same input (the token
// on the first line, the key set after it), and the token answers of the OAuth broker,
// Gmail and Graph. A JwtError (or another OAuthError) is the clear refusal; an unsigned
// token never passes verification.

#include "fuzz/fuzz_support.h"

#include "mail/oauth/jwt_token.h"
#include "mail/oauth/oauth_broker.h"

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
        if (token.count(u'.') < 2 || token.endsWith(u'.')) fuzz::fault("a token without a signature passed verification");
    } catch (const OAuthError&) {
    }
}

void check_answer(const QByteArray& body) {
    (void)oauth_json_string(body, "access_token");
    (void)oauth_json_string(body, "refresh_token");
    (void)oauth_json_integer(body, "expires_in");
    if (oauth_validity_from(body) < 0) fuzz::fault("a negative validity");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QByteArray input = zeter::fuzz::input_bytes(data + 1, size - 1);
    if (data[0] & 1)
        check_token(input);
    else
        check_answer(input);
    return 0;
}
