/*
 * Takes a JWT apart, checks its signature on request and reads or writes claims and keys as JSON.
 * unpack cuts the text at the dots, decodes header and payload and, with verify on, lets the
 * header's alg choose the HMAC or the RSA check, which get their key from a TJWKList. A failed
 * check leaves by JwtError, so a TJWT returned with verify on has passed; with verify off the
 * signature is not looked at.
 */
#include "mail/oauth/jwt_token.h"

#include "core/crypto/crypto_error.h"
#include "core/crypto/jwt.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/param_build.h>

#include <QTimeZone>

#include <cmath>
#include <memory>

namespace zeter {

namespace {

QString from_std(const std::string& s) { return QString::fromStdString(s); }

// Text comes back without quotes, null as empty, and other values as their JSON: 5 gives "5", true
// gives "true".
QString json_text(const JwtJson& v) {
    if (v.is_null()) return {};
    if (v.is_string()) return from_std(v.get<std::string>());
    return from_std(v.dump());
}

// Walks down one object per dot: "address.country" enters address, then looks for country. A
// missing step or a step into something that is no object gives nullptr. The result points into
// the object passed in and lasts as long as that stays unchanged.
const JwtJson* find_path(const JwtJson& object, const std::string& name) {
    const JwtJson* at = &object;
    size_t start = 0;
    for (;;) {
        const size_t dot = name.find('.', start);
        const std::string part = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!at->is_object()) return nullptr;
        const auto it = at->find(part);
        if (it == at->end()) return nullptr;
        at = &*it;
        if (dot == std::string::npos) return at;
        start = dot + 1;
    }
}

// Changes the decoder's exception into JwtError, so that bad Base64url reaches the caller like the
// other JWT failures.
QByteArray decode_part(const QByteArray& text) {
    try {
        return base64url_decode(text);
    } catch (const CryptoError& e) {
        throw JwtError(e.text());
    }
}

// Parses without exceptions and then refuses arrays and plain values as well, since claims are
// looked up by member name.
JwtJson parse_part(const QByteArray& bytes, const char* what) {
    JwtJson v = JwtJson::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (v.is_discarded() || !v.is_object()) throw JwtError(QStringLiteral("The %1 of the JWT is no JSON object").arg(what));
    return v;
}

using PkeyPtr = std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)>;

}  // namespace

// A value that is no object is replaced by an empty object first, so its former content is lost.
void jwt_set_member(JwtJson& object, const std::string& name, JwtJson value) {
    if (!object.is_object()) object = JwtJson::object();
    object[name] = std::move(value);  // ordered_json keeps an existing member in its place
}

// Adding a member can move the others, because ordered_json keeps them in a vector. The member is
// therefore looked up afresh at the end, and the returned reference must not be kept across a
// further insertion.
JwtJson& jwt_object_member(JwtJson& object, const std::string& name) {
    if (!object.is_object()) object = JwtJson::object();
    auto it = object.find(name);
    if (it == object.end() || !it->is_object()) jwt_set_member(object, name, JwtJson::object());
    return object[name];
}

TJWT::TJWT() : header_(JwtJson::object()), payload_(JwtJson::object()) {}

// Goes through the setters so that a header or payload that is no object throws here too.
TJWT::TJWT(JwtJson header, JwtJson payload) {
    set_header(std::move(header));
    set_payload(std::move(payload));
}

void TJWT::set_header(JwtJson header) {
    if (!header.is_object()) throw JwtError(QStringLiteral("The header of a JWT must be an object"));
    header_ = std::move(header);
}

void TJWT::set_payload(JwtJson payload) {
    if (!payload.is_object()) throw JwtError(QStringLiteral("The payload of a JWT must be an object"));
    payload_ = std::move(payload);
}

QString TJWT::text_claim(const std::string& name) const {
    const JwtJson* v = find_path(payload_, name);
    return v ? json_text(*v) : QString();
}

void TJWT::set_text_claim(const std::string& name, const QString& value) {
    jwt_set_member(payload_, name, value.toStdString());
}

// Accepts a JSON boolean and nothing else: the text "true" and the number 1 both read as false.
bool TJWT::bool_claim(const std::string& name) const {
    const JwtJson* v = find_path(payload_, name);
    return v && v->is_boolean() && v->get<bool>();
}

void TJWT::set_bool_claim(const std::string& name, bool value) { jwt_set_member(payload_, name, value); }

qint64 TJWT::time_claim_seconds(const std::string& name) const {
    const JwtJson* v = find_path(payload_, name);
    if (!v) return 0;
    if (v->is_number_integer()) return v->get<qint64>();
    bool ok = false;
    const qint64 seconds = json_text(*v).trimmed().toLongLong(&ok);
    return ok ? seconds : 0;
}

// Because 0 stands for "no time", it gives an invalid QDateTime and not the start of 1970.
QDateTime TJWT::time_claim(const std::string& name) const {
    const qint64 seconds = time_claim_seconds(name);
    return seconds == 0 ? QDateTime() : QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// 1499 ms become 1 second and 1500 ms become 2.
void TJWT::set_time_claim(const std::string& name, const QDateTime& value) {
    // Rounded to the whole second.
    set_time_claim_seconds(name, static_cast<qint64>(std::llround(static_cast<double>(value.toMSecsSinceEpoch()) / 1000.0)));
}

void TJWT::set_time_claim_seconds(const std::string& name, qint64 seconds) {
    jwt_set_member(payload_, name, std::to_string(seconds));
}

// Creates the address object when it is missing; text_claim reads the value back under "address."
// and the member's name.
void TJWT::set_address(const std::string& member, const QString& value) {
    jwt_set_member(jwt_object_member(payload_, "address"), member, value.toStdString());
}

TJWK::TJWK(JwtJson obj) : obj_(std::move(obj)) {}

QString TJWK::text(const char* member) const {
    if (!obj_.is_object()) return {};
    const auto it = obj_.find(member);
    return it == obj_.end() ? QString() : json_text(*it);
}

// An absent member is empty, while a present one that is no valid Base64url throws.
QByteArray TJWK::bytes(const char* member) const {
    if (!has(member)) return {};
    return decode_part(text(member).toLatin1());
}

// Throws on a missing k, where bytes would quietly return an empty secret.
QByteArray TJWK::key() const {
    if (!has("k")) throw JwtError(QStringLiteral("JWK has no member k"));
    return bytes("k");
}

void TJWK::set_bytes(const std::string& member, const QByteArray& value) {
    jwt_set_member(obj_, member, base64url_encode(value).toStdString());
}

// Builds an OpenSSL RSA key from the JWK's numbers: n and e, and d as well when privkey is set.
// The caller owns the returned EVP_PKEY and must release it with EVP_PKEY_free. Type and members
// are checked before decoding, and the decoded values once more, since a member can be there and
// still be empty.
void* TJWK::Load(bool privkey) const {
    if (keyType() != u"RSA") throw JwtError(QStringLiteral("RSA Key expected in JWK, but found ") + keyType());
    if (!hasExponent()) throw JwtError(QStringLiteral("RSA Key needs an exponent"));
    if (privkey && !hasPrivateKey()) throw JwtError(QStringLiteral("RSA Key needs an private key"));
    if (!privkey && !hasPublicKey()) throw JwtError(QStringLiteral("RSA Key needs an public key"));
    const QByteArray n = publicKey();
    const QByteArray e = exponent();
    const QByteArray d = privkey ? privateKey() : QByteArray();
    if (n.isEmpty() || e.isEmpty() || (privkey && d.isEmpty()))
        throw JwtError(QStringLiteral("openSSL EVP_PKEY_set1_RSA failed"));

    // A JWK stores its numbers as big-endian bytes, the order BN_bin2bn reads: the bytes 1, 0, 1
    // give 65537.
    auto bn = [](const QByteArray& b) {
        return BN_bin2bn(reinterpret_cast<const unsigned char*>(b.constData()), static_cast<int>(b.size()), nullptr);
    };
    // The builder keeps pointers to these numbers until OSSL_PARAM_BLD_to_param has run, so they
    // must outlive that call. The private exponent is wiped when it is freed.
    std::unique_ptr<BIGNUM, void (*)(BIGNUM*)> bn_n(bn(n), BN_free), bn_e(bn(e), BN_free),
        bn_d(privkey ? bn(d) : nullptr, BN_clear_free);
    std::unique_ptr<OSSL_PARAM_BLD, void (*)(OSSL_PARAM_BLD*)> build(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
    if (!build || !bn_n || !bn_e || (privkey && !bn_d) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, bn_n.get()) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, bn_e.get()) ||
        (privkey && !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_D, bn_d.get())))
        throw JwtError(QStringLiteral("openSSL EVP_PKEY_set1_RSA failed"));
    std::unique_ptr<OSSL_PARAM, void (*)(OSSL_PARAM*)> params(OSSL_PARAM_BLD_to_param(build.get()), OSSL_PARAM_free);
    std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr),
                                                               EVP_PKEY_CTX_free);
    // The selection must match the numbers pushed: a key pair with d, a public key without. The
    // finished key has its own copy, so params and ctx may go when the function returns.
    EVP_PKEY* key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, privkey ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        throw JwtError(QStringLiteral("openSSL EVP_PKEY_set1_RSA failed"));
    return key;
}

// Reads either one key, known by its kty, or a set with a "keys" array; kty wins when both are
// there. The old keys are dropped first, so after an exception the list is empty.
void TJWKList::set_obj(const JwtJson& obj) {
    keys_.clear();
    obj_ = JwtJson::object();
    if (obj.is_object() && obj.contains("kty")) {
        keys_.emplace_back(obj);
        return;
    }
    if (!obj.is_object() || !obj.contains("keys") || !obj["keys"].is_array())
        throw JwtError(QStringLiteral("Unable to read Keys"));
    // The whole array is checked before the first key is taken, so a bad entry cannot leave half a
    // list.
    for (const JwtJson& k : obj["keys"])
        if (!k.is_object()) throw JwtError(QStringLiteral("Unable to read Keys"));
    obj_ = obj;
    for (const JwtJson& k : obj_["keys"]) keys_.emplace_back(k);
}

// "aa.bb.cc" is cut at the first dot into "aa" and "bb.cc", then the rest into "bb" and "cc".
// Without a second dot the signature is empty, and further dots stay in the signature part.
TJWT TJWTUtils::unpack(const QString& token, bool verify, const TJWKList* keys) {
    const QByteArray text = token.toLatin1();
    const qsizetype first = text.indexOf('.');
    const QByteArray header_part = first < 0 ? text : text.left(first);
    const QByteArray rest = first < 0 ? QByteArray() : text.mid(first + 1);
    const qsizetype second = rest.indexOf('.');
    const QByteArray payload_part = second < 0 ? rest : rest.left(second);
    const QByteArray signature_part = second < 0 ? QByteArray() : rest.mid(second + 1);
    if (header_part.isEmpty()) throw JwtError(QStringLiteral("Header not found reading JWT"));
    if (payload_part.isEmpty()) throw JwtError(QStringLiteral("payload not found reading JWT"));
    JwtJson header = parse_part(decode_part(header_part), "header");
    JwtJson payload = parse_part(decode_part(payload_part), "payload");

    if (verify) {
        const auto alg_it = header.find("alg");
        if (alg_it == header.end() || !alg_it->is_string()) throw JwtError(QStringLiteral("JWT header has no alg"));
        const QString alg = from_std(alg_it->get<std::string>());
        // The signature covers the encoded text as it arrived. Writing the parsed JSON out again
        // could change spacing or escapes and make a good signature fail.
        const QByteArray input = header_part + '.' + payload_part;
        if (alg == u"HS256") {
            // This branch does not look at a kid, so exactly one key must be given.
            // Verify_Hmac_SHA256 then insists on type "oct" and Load on "RSA", which keeps a key
            // from being used under the other algorithm.
            if (!keys || keys->count() != 1)
                throw JwtError(QStringLiteral("There can only be a single key for HMA/SHA-256"));
            Verify_Hmac_SHA256(input, decode_part(signature_part), &keys->GetKey(0));
        } else if (alg == u"RS256") {
            Verify_Hmac_RSA256(input, decode_part(signature_part), header, keys);
        } else if (alg == u"none") {
            if (!signature_part.isEmpty()) throw JwtError(QStringLiteral("There cannot be a sig when there is no algorithm"));
            // Nothing would be verified: an unsigned token is never accepted as verified.
            throw JwtError(QStringLiteral("An unsigned JWT cannot be verified"));
        } else {
            throw JwtError(QStringLiteral("Unknown Algorithm ") + alg);
        }
    }
    return TJWT(std::move(header), std::move(payload));
}

void TJWTUtils::Verify_Hmac_SHA256(const QByteArray& input, const QByteArray& signature, const TJWK* key) {
    if (!key) throw JwtError(QStringLiteral("A Key must be provided for HMAC/SHA-256"));
    if (key->keyType() != u"oct") throw JwtError(QStringLiteral("A Symmetric Key must be provided for HMAC/SHA-256"));
    if (!key->hasKey()) throw JwtError(QStringLiteral("A Symmetric Key Value must be provided for HMAC/SHA-256"));
    const QByteArray secret = key->key();
    if (secret.isEmpty()) throw JwtError(QStringLiteral("A valid Symmetric Key Value must be provided for HMAC/SHA-256"));
    // SHA-256 fills 32 bytes of this buffer. The lengths must be compared before the bytes, since
    // CRYPTO_memcmp reads the full length from both sides and would run past a shorter signature.
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), secret.constData(), static_cast<int>(secret.size()),
              reinterpret_cast<const unsigned char*>(input.constData()), static_cast<size_t>(input.size()), mac, &length))
        throw JwtError(QStringLiteral("Signature is not valid (HMAC/SHA-256)"));
    // Constant time: the comparison tells nothing about where the bytes differ.
    if (static_cast<qsizetype>(length) != signature.size() ||
        CRYPTO_memcmp(mac, signature.constData(), length) != 0)
        throw JwtError(QStringLiteral("Signature is not valid (HMAC/SHA-256)"));
}

// A kid in the header must match a key in the list, even when the list has just one. Without a kid
// the list must hold a single key, as there is nothing to choose by.
void TJWTUtils::Verify_Hmac_RSA256(const QByteArray& input, const QByteArray& signature, const JwtJson& header,
                                   const TJWKList* keys) {
    if (!keys || keys->count() < 1) throw JwtError(QStringLiteral("No keys provided for RSA/SHA-256 verification"));
    const TJWK* chosen = nullptr;
    QString kid;
    if (header.is_object() && header.contains("kid")) kid = json_text(header["kid"]);
    if (!kid.isEmpty()) {
        for (int i = 0; i < keys->count(); ++i)
            if (keys->GetKey(i).id() == kid) chosen = &keys->GetKey(i);  // the last equal one
        if (!chosen) throw JwtError(QStringLiteral("No matching key found for key ") + kid);
    } else {
        if (keys->count() != 1)
            throw JwtError(QStringLiteral("No Key Id specified in JWT, and multiple possible keys specified"));
        chosen = &keys->GetKey(0);
    }
    // Load hands over ownership; the holder frees the key on the throwing paths below too.
    PkeyPtr key(static_cast<EVP_PKEY*>(chosen->Load(false)), EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        throw JwtError(QStringLiteral("openSSL EVP_VerifyInit failed"));
    if (EVP_DigestVerifyUpdate(ctx.get(), input.constData(), static_cast<size_t>(input.size())) != 1)
        throw JwtError(QStringLiteral("openSSL EVP_VerifyUpdate failed"));
    // OpenSSL answers 1 for a match, 0 for a mismatch and possibly a negative number for other
    // errors, so the test is for exactly 1 and not for non-zero.
    const int e = EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                                        static_cast<size_t>(signature.size()));
    if (e != 1) throw JwtError(QStringLiteral("Signature is not valid (RSA) (e = %1)").arg(e));
}

QByteArray base64url_encode(const QByteArray& bytes) { return base64url(bytes); }

}  // namespace zeter
