#pragma once
// JSON Web Tokens and keys: a token as header and payload objects (members keep their
// order) with typed access to the registered and OpenID claims, a JSON Web Key and a key
// set, and the splitting of a compact token with optional verification (HS256, RS256).
// Every failure throws JwtError with a plain text.

#include "mail/oauth/oauth_error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <vector>

namespace zeter {

using JwtJson = nlohmann::ordered_json;

enum class TJWTAlgorithm { jwt_none, jwt_hmac_sha256, jwt_hmac_rsa256 };

// Swaps the value of an existing member (it keeps its place), else appends the member.
void jwt_set_member(JwtJson& object, const std::string& name, JwtJson value);
// The object under name; a missing member or one that is no object becomes an empty object.
JwtJson& jwt_object_member(JwtJson& object, const std::string& name);

class TJWT {
public:
    TJWT();
    TJWT(JwtJson header, JwtJson payload);  // both must be objects

    const JwtJson& header() const { return header_; }
    const JwtJson& payload() const { return payload_; }
    JwtJson& header() { return header_; }
    JwtJson& payload() { return payload_; }
    void set_header(JwtJson header);
    void set_payload(JwtJson payload);

    // A text claim: a string as it is, a number or Boolean as its JSON text, missing or
    // null as empty. Dotted names ("address.country") read a member of a nested object.
    QString text_claim(const std::string& name) const;
    void set_text_claim(const std::string& name, const QString& value);
    bool bool_claim(const std::string& name) const;
    void set_bool_claim(const std::string& name, bool value);
    // Time claims are stored as JSON strings of Unix seconds; read from strings and
    // numbers, 0 when the text is no whole number.
    qint64 time_claim_seconds(const std::string& name) const;
    QDateTime time_claim(const std::string& name) const;  // UTC; invalid for 0
    void set_time_claim(const std::string& name, const QDateTime& value);
    void set_time_claim_seconds(const std::string& name, qint64 seconds);

    QString issuer() const { return text_claim("iss"); }
    void set_issuer(const QString& v) { set_text_claim("iss", v); }
    QString subject() const { return text_claim("sub"); }
    void set_subject(const QString& v) { set_text_claim("sub", v); }
    QString audience() const { return text_claim("aud"); }
    void set_audience(const QString& v) { set_text_claim("aud", v); }
    QDateTime expires() const { return time_claim("exp"); }
    void set_expires(const QDateTime& v) { set_time_claim("exp", v); }
    QDateTime notBefore() const { return time_claim("nbf"); }
    void set_notBefore(const QDateTime& v) { set_time_claim("nbf", v); }
    QDateTime issuedAt() const { return time_claim("iat"); }
    void set_issuedAt(const QDateTime& v) { set_time_claim("iat", v); }
    QString id() const { return text_claim("jti"); }
    void set_id(const QString& v) { set_text_claim("jti", v); }
    QString name() const { return text_claim("name"); }
    void set_name(const QString& v) { set_text_claim("name", v); }
    QString givenName() const { return text_claim("given_name"); }
    void set_givenName(const QString& v) { set_text_claim("given_name", v); }
    QString familyName() const { return text_claim("family_name"); }
    void set_familyName(const QString& v) { set_text_claim("family_name", v); }
    QString middleName() const { return text_claim("middle_name"); }
    void set_middleName(const QString& v) { set_text_claim("middle_name", v); }
    QString nickName() const { return text_claim("nickname"); }
    void set_nickName(const QString& v) { set_text_claim("nickname", v); }
    QString preferredName() const { return text_claim("preferred_username"); }
    void set_preferredName(const QString& v) { set_text_claim("preferred_username", v); }
    QString profile() const { return text_claim("profile"); }
    void set_profile(const QString& v) { set_text_claim("profile", v); }
    QString picture() const { return text_claim("picture"); }
    void set_picture(const QString& v) { set_text_claim("picture", v); }
    QString website() const { return text_claim("website"); }
    void set_website(const QString& v) { set_text_claim("website", v); }
    QString email() const { return text_claim("email"); }
    void set_email(const QString& v) { set_text_claim("email", v); }
    bool emailVerified() const { return bool_claim("email_verified"); }
    void set_emailVerified(bool v) { set_bool_claim("email_verified", v); }
    QString gender() const { return text_claim("gender"); }
    void set_gender(const QString& v) { set_text_claim("gender", v); }
    QString birthdate() const { return text_claim("birthdate"); }
    void set_birthdate(const QString& v) { set_text_claim("birthdate", v); }
    QString timeZone() const { return text_claim("zoneinfo"); }
    void set_timeZone(const QString& v) { set_text_claim("zoneinfo", v); }
    QString locale() const { return text_claim("locale"); }
    void set_locale(const QString& v) { set_text_claim("locale", v); }
    QString phone() const { return text_claim("phone_number"); }
    void set_phone(const QString& v) { set_text_claim("phone_number", v); }
    bool phone_verified() const { return bool_claim("phone_number_verified"); }
    void set_phone_verified(bool v) { set_bool_claim("phone_number_verified", v); }
    QDateTime updatedAt() const { return time_claim("updated_at"); }
    void set_updatedAt(const QDateTime& v) { set_time_claim("updated_at", v); }
    QString addressFormatted() const { return text_claim("address.formatted"); }
    void set_addressFormatted(const QString& v) { set_address("formatted", v); }
    QString addressStreet() const { return text_claim("address.street_address"); }
    void set_addressStreet(const QString& v) { set_address("street_address", v); }
    QString addressLocality() const { return text_claim("address.locality"); }
    void set_addressLocality(const QString& v) { set_address("locality", v); }
    QString addressRegion() const { return text_claim("address.region"); }
    void set_addressRegion(const QString& v) { set_address("region", v); }
    QString addressPostCode() const { return text_claim("address.postal_code"); }
    void set_addressPostCode(const QString& v) { set_address("postal_code", v); }
    QString addressCountry() const { return text_claim("address.country"); }
    void set_addressCountry(const QString& v) { set_address("country", v); }

private:
    void set_address(const std::string& member, const QString& value);

    JwtJson header_;
    JwtJson payload_;
};

class TJWK {
public:
    explicit TJWK(JwtJson obj = JwtJson::object());

    const JwtJson& obj() const { return obj_; }
    void set_obj(JwtJson obj) { obj_ = std::move(obj); }

    QString keyType() const { return text("kty"); }
    QString id() const { return text("kid"); }
    QByteArray key() const;  // "k", which must be there
    QByteArray publicKey() const { return bytes("n"); }
    QByteArray exponent() const { return bytes("e"); }
    QByteArray privateKey() const { return bytes("d"); }
    QByteArray P() const { return bytes("p"); }
    QByteArray Q() const { return bytes("q"); }
    QByteArray G() const { return bytes("g"); }
    QByteArray X() const { return bytes("x"); }
    QByteArray Y() const { return bytes("y"); }
    void set_bytes(const std::string& member, const QByteArray& value);
    bool hasKey() const { return has("k"); }
    bool hasPublicKey() const { return has("n"); }
    bool hasExponent() const { return has("e"); }
    bool hasPrivateKey() const { return has("d"); }
    bool hasP() const { return has("p"); }
    bool hasQ() const { return has("q"); }
    bool hasG() const { return has("g"); }
    bool hasX() const { return has("x"); }
    bool hasY() const { return has("y"); }

    // An OpenSSL RSA key (EVP_PKEY*, the caller frees it with EVP_PKEY_free) from n, e
    // and, with privkey, d.
    void* Load(bool privkey) const;

private:
    QString text(const char* member) const;
    QByteArray bytes(const char* member) const;
    bool has(const char* member) const { return obj_.is_object() && obj_.contains(member); }

    JwtJson obj_;
};

class TJWKList {
public:
    TJWKList() = default;
    explicit TJWKList(const JwtJson& obj) { set_obj(obj); }

    // A single key (it has "kty") or a key set with the array "keys" of objects; throws
    // "Unable to read Keys" otherwise.
    void set_obj(const JwtJson& obj);
    const JwtJson& obj() const { return obj_; }
    int count() const { return static_cast<int>(keys_.size()); }
    const TJWK& GetKey(int index) const { return keys_.at(static_cast<size_t>(index)); }
    void add(TJWK key) { keys_.push_back(std::move(key)); }

private:
    JwtJson obj_;
    std::vector<TJWK> keys_;
};

class TJWTUtils {
public:
    // Splits a compact token at its first two dots, decodes and parses header and
    // payload; with verify the signature must hold under the keys. An unsigned token
    // ("alg" "none") is refused when verification is asked.
    static TJWT unpack(const QString& token, bool verify, const TJWKList* keys = nullptr);
    static void Verify_Hmac_SHA256(const QByteArray& input, const QByteArray& signature, const TJWK* key);
    static void Verify_Hmac_RSA256(const QByteArray& input, const QByteArray& signature, const JwtJson& header,
                                   const TJWKList* keys);
};

// base64url without padding (the decoding is core's base64url_decode).
QByteArray base64url_encode(const QByteArray& bytes);

}  // namespace zeter
