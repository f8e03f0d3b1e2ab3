// JSON Web Tokens and keys: claims and their stored forms, the splitting of compact
// tokens, and RS256 and HS256 signatures made by the openssl command that verify while
// every alteration, a wrong key and an unsigned token are refused.
#include "oauth_fixture.h"

#include "mail/oauth/jwt_token.h"

#include "core/crypto/crypto_error.h"
#include "core/crypto/jwt.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::run_program;

// Turns the outcome of f into text so that refusals are compared by message. Only a JwtError is
// caught; another exception passes through and fails the test instead of looking like an expected
// refusal.
QString jwt_error(const std::function<void()>& f) {
    try {
        f();
    } catch (const JwtError& e) {
        return e.text();
    }
    return "no error";
}

QByteArray part(const char* json) { return base64url_encode(QByteArray(json)); }

TEST(Jwt, ClaimsKeepTheirPlaceAndTimesAreStringsOfUnixSeconds) {
    TJWT jwt;
    jwt.set_issuer("iss-1");
    jwt.set_audience("aud-1");
    // The 600 ms show the rounding: 10:20:30.600 is stored as 10:20:31, "1772360431", where
    // cutting the fraction off would give 1772360430.
    const QDateTime when(QDate(2026, 3, 1), QTime(10, 20, 30, 600), Qt::UTC);
    jwt.set_expires(when);
    jwt.set_issuer("iss-2");  // swapped in place
    // Compares the dumped text because the order counts too: the second set_issuer must leave
    // "iss" ahead of "aud".
    EXPECT_EQ(jwt.payload().dump(), R"({"iss":"iss-2","aud":"aud-1","exp":"1772360431"})");
    EXPECT_EQ(jwt.expires(), when.addMSecs(400));  // rounded to the second

    jwt.payload()["nbf"] = 1772360000;  // an id_token's numbers read too
    EXPECT_EQ(jwt.notBefore().toSecsSinceEpoch(), 1772360000);
    // A string that is no whole number reads as 0 seconds, and issuedAt then gives an invalid time
    // rather than one in 1970.
    jwt.payload()["iat"] = "12.5";
    EXPECT_EQ(jwt.time_claim_seconds("iat"), 0);
    EXPECT_FALSE(jwt.issuedAt().isValid());

    // Claims of other types read without an error: the number 42 becomes the text "42", and null
    // reads like an absent claim, as an empty string.
    jwt.payload()["email_verified"] = true;
    jwt.payload()["name"] = 42;
    jwt.payload()["locale"] = nullptr;
    EXPECT_TRUE(jwt.emailVerified());
    EXPECT_FALSE(jwt.phone_verified());
    EXPECT_EQ(jwt.name(), "42");
    EXPECT_EQ(jwt.locale(), "");
    EXPECT_EQ(jwt.subject(), "");

    // A plain string has no members, so the first address setter replaces it with an object and
    // the old text is lost; the next setter adds to that object.
    jwt.payload()["address"] = "Celovška 1";
    jwt.set_addressCountry("SI");
    EXPECT_EQ(jwt.payload()["address"].dump(), R"({"country":"SI"})");
    jwt.set_addressLocality("Ljubljana");
    EXPECT_EQ(jwt.addressCountry(), "SI");
    EXPECT_EQ(jwt.addressLocality(), "Ljubljana");
    EXPECT_EQ(jwt.addressStreet(), "");

    EXPECT_EQ(jwt_error([] { TJWT(JwtJson::array(), JwtJson::object()); }), "The header of a JWT must be an object");
}

// The calls pass false, so only splitting and decoding are tested. Whatever follows the second dot
// belongs to the third part, which is why ".x.y.z" does not disturb the payload.
TEST(Jwt, CompactTokensSplitAtTheFirstTwoDots) {
    const QByteArray h = part(R"({"alg":"none"})");
    const QByteArray p = part(R"({"email":"a@b.si"})");
    EXPECT_EQ(TJWTUtils::unpack(h + '.' + p, false).email(), "a@b.si");
    EXPECT_EQ(TJWTUtils::unpack(h + '.' + p + ".x.y.z", false).email(), "a@b.si");
    struct Case {
        const char* name;
        QByteArray token;
        QString error;
    };
    // "a+b/" has characters outside the base64url alphabet. "abcde" has five characters: one is
    // left over after a group of four and holds six bits, too few for a byte.
    const std::vector<Case> cases{
        {"no header", "." + p, "Header not found reading JWT"},
        {"empty", "", "Header not found reading JWT"},
        {"one part", h, "payload not found reading JWT"},
        {"one dot, no payload", h + ".", "payload not found reading JWT"},
        {"bad base64url", h + ".a+b/", "Invalid base64url text"},
        {"impossible length", h + ".abcde", "Invalid base64url text"},
        {"payload not JSON", h + '.' + part("not json"), "The payload of the JWT is no JSON object"},
        {"header an array", part("[1]") + '.' + p, "The header of the JWT is no JSON object"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jwt_error([&] { TJWTUtils::unpack(QString::fromLatin1(c.token), false); }), c.error) << c.name;
}

// Each test gets a new RSA key. The openssl command signs with the private half, and the JWKs
// carry only the modulus and exponent, so the signatures do not come from the code under test.
class JwtSignatures : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QString out;
        ASSERT_EQ(run_program("openssl", {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out",
                                          path("rsa.pem")},
                              &out),
                  0)
            << out.toStdString();
        ASSERT_EQ(run_program("openssl", {"rsa", "-in", path("rsa.pem"), "-noout", "-modulus"}, &out), 0);
        // openssl prints "Modulus=" and hex digits, and section takes what follows the sign. A
        // 2048-bit modulus must give 2048 / 8 = 256 bytes.
        modulus_ = QByteArray::fromHex(out.trimmed().section('=', 1).toLatin1());
        ASSERT_EQ(modulus_.size(), 256);
    }

    QString path(const QString& name) const { return dir_.filePath(name); }

    // Signs through files in the test's folder. The input is closed before openssl starts so that
    // its bytes are written out, and sig.bin is replaced by each call. The checks are EXPECT
    // because googletest's ASSERT macros need a function returning void.
    QByteArray sign(const QByteArray& input, const QStringList& how) {
        QFile f(path("input.txt"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(input);
        f.close();
        QString out;
        EXPECT_EQ(run_program("openssl", QStringList{"dgst", "-sha256"} + how +
                                             QStringList{"-binary", "-out", path("sig.bin"), path("input.txt")},
                              &out),
                  0)
            << out.toStdString();
        QFile s(path("sig.bin"));
        EXPECT_TRUE(s.open(QIODevice::ReadOnly));
        return s.readAll();
    }
    QByteArray rs256(const QByteArray& input) { return sign(input, {"-sign", path("rsa.pem")}); }
    // The key goes to the command line as hex, so control bytes and signs such as "&" or "="
    // arrive unchanged.
    QByteArray hs256(const QByteArray& input, const QByteArray& key) {
        return sign(input, {"-mac", "HMAC", "-macopt", "hexkey:" + QString::fromLatin1(key.toHex())});
    }

    JwtJson rsa_jwk(const char* kid, const QByteArray& n) const {
        JwtJson k{{"kty", "RSA"}, {"kid", kid}};
        k["n"] = base64url_encode(n).toStdString();
        k["e"] = base64url_encode(QByteArray::fromHex("010001")).toStdString();
        return k;
    }
    // The key list is built inside the lambda, so an error in reading the keys comes back as text
    // just like an error in the verification.
    static QString verify(const QByteArray& token, const JwtJson& keys) {
        return jwt_error([&] {
            const TJWKList list(keys);
            TJWTUtils::unpack(QString::fromLatin1(token), true, &list);
        });
    }

    QTemporaryDir dir_;
    QByteArray modulus_;
};

TEST_F(JwtSignatures, Rs256MadeByOpensslVerifiesAndAlterationsFail) {
    const QByteArray input = part(R"({"alg":"RS256","kid":"k2"})") + '.' + part(R"({"email":"ana@example.com"})");
    const QByteArray token = input + '.' + base64url_encode(rs256(input));
    QByteArray other_modulus = modulus_;
    // Changing one byte keeps the length at 256, so this is a readable key that is merely the
    // wrong one.
    other_modulus[10] = static_cast<char>(other_modulus[10] ^ 0x55);
    // Two entries share the kid "k2", and the right one stands last. The later entry counts: the
    // same pair in the opposite order is refused in the cases below.
    const JwtJson good{{"keys", {rsa_jwk("k1", other_modulus), rsa_jwk("k2", other_modulus), rsa_jwk("k2", modulus_)}}};
    EXPECT_EQ(verify(token, good), "no error");
    {
        const TJWKList list(good);
        EXPECT_EQ(TJWTUtils::unpack(QString::fromLatin1(token), true, &list).email(), "ana@example.com");
    }

    QByteArray altered_payload = part(R"({"alg":"RS256","kid":"k2"})") + '.' + part(R"({"email":"eva@example.com"})");
    QByteArray flipped = token;
    // The 256 signature bytes take 342 characters. The third from the end closes the last full
    // group of four, so all its six bits count, whereas the final character has spare bits.
    // Swapping "A" for "B" and others for "A" guarantees a change.
    flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == 'A' ? 'B' : 'A';
    // Correctly signed but without a kid, so the refusals it meets below come from the choice or
    // the form of the key, not from the signature.
    const QByteArray no_kid_input = part(R"({"alg":"RS256"})") + '.' + part(R"({"email":"a@b.si"})");
    const QByteArray no_kid = no_kid_input + '.' + base64url_encode(rs256(no_kid_input));
    struct Case {
        const char* name;
        QByteArray token;
        JwtJson keys;
        QString error;
    };
    const std::vector<Case> cases{
        {"other payload", altered_payload + token.mid(token.lastIndexOf('.')), good, "Signature is not valid (RSA) (e = 0)"},
        {"flipped signature", flipped, good, "Signature is not valid (RSA) (e = 0)"},
        {"no signature", input, good, "Signature is not valid (RSA) (e = 0)"},
        {"the later k2 is the wrong key",
         token, JwtJson{{"keys", {rsa_jwk("k2", modulus_), rsa_jwk("k2", other_modulus)}}}, "Signature is not valid (RSA) (e = 0)"},
        {"no matching kid", token, JwtJson{{"keys", {rsa_jwk("k1", modulus_)}}}, "No matching key found for key k2"},
        {"no kid, two keys", no_kid, good, "No Key Id specified in JWT, and multiple possible keys specified"},
        {"no keys", token, JwtJson{{"keys", JwtJson::array()}}, "No keys provided for RSA/SHA-256 verification"},
        {"JWK without e", no_kid, JwtJson{{"kty", "RSA"}, {"n", base64url_encode(modulus_).toStdString()}},
         "RSA Key needs an exponent"},
        {"JWK without n", no_kid, JwtJson{{"kty", "RSA"}, {"e", "AQAB"}}, "RSA Key needs an public key"},
        {"EC key", no_kid, JwtJson{{"kty", "EC"}, {"crv", "P-256"}, {"x", "AA"}, {"y", "AA"}},
         "RSA Key expected in JWK, but found EC"},
        {"neither key nor set", token, JwtJson{{"kid", "x"}}, "Unable to read Keys"},
        {"keys not objects", token, JwtJson{{"keys", {1, 2}}}, "Unable to read Keys"},
    };
    for (const Case& c : cases) EXPECT_EQ(verify(c.token, c.keys), c.error) << c.name;
    // Without a kid the one key of the list is used.
    EXPECT_EQ(verify(no_kid, JwtJson{{"keys", {rsa_jwk("any", modulus_)}}}), "no error");
}

TEST_F(JwtSignatures, Hs256MadeByOpensslVerifiesAndUnsignedTokensAreRefused) {
    const QByteArray key = "sk-\x01\x02+&=%";
    const JwtJson jwk{{"kty", "oct"}, {"k", base64url_encode(key).toStdString()}};
    const QByteArray input = part(R"({"alg":"HS256","typ":"JWT"})") + '.' + part(R"({"sub":"x"})");
    const QByteArray token = input + '.' + base64url_encode(hs256(input, key));
    EXPECT_EQ(verify(token, jwk), "no error");

    const QByteArray mac = hs256(input, key);
    // The 31 bytes that remain are all correct, so a comparison that stopped at the shorter length
    // would accept them; the full 32 must be there.
    const QByteArray short_mac = input + '.' + base64url_encode(mac.left(31));
    const QByteArray other_key = input + '.' + base64url_encode(hs256(input, "sk-other"));
    const QByteArray none = part(R"({"alg":"none"})") + '.' + part(R"({"sub":"x"})");
    struct Case {
        const char* name;
        QByteArray token;
        JwtJson keys;
        QString error;
    };
    // With "none" a signature is an error and its absence is one too, so no such token passes when
    // verification is asked for. An empty third part counts as absent. In the RSA key case "kty"
    // decides, even though a "k" is present. The last case names the key type, not the missing
    // signature, so the key is checked first.
    const std::vector<Case> cases{
        {"other key", other_key, jwk, "Signature is not valid (HMAC/SHA-256)"},
        {"signature cut short", short_mac, jwk, "Signature is not valid (HMAC/SHA-256)"},
        {"two keys", token, JwtJson{{"keys", {jwk, jwk}}}, "There can only be a single key for HMA/SHA-256"},
        {"RSA key", token, JwtJson{{"kty", "RSA"}, {"k", "AA"}}, "A Symmetric Key must be provided for HMAC/SHA-256"},
        {"no k", token, JwtJson{{"kty", "oct"}}, "A Symmetric Key Value must be provided for HMAC/SHA-256"},
        {"empty key", token, JwtJson{{"kty", "oct"}, {"k", ""}}, "A valid Symmetric Key Value must be provided for HMAC/SHA-256"},
        {"none with a signature", none + ".c2ln", jwk, "There cannot be a sig when there is no algorithm"},
        {"none without one", none, jwk, "An unsigned JWT cannot be verified"},
        {"none, two parts and a dot", none + ".", jwk, "An unsigned JWT cannot be verified"},
        {"unknown alg", part(R"({"alg":"HS512"})") + '.' + part("{}") + ".c2ln", jwk, "Unknown Algorithm HS512"},
        {"no alg", part(R"({"typ":"JWT"})") + '.' + part("{}") + ".c2ln", jwk, "JWT header has no alg"},
        {"RS256 token, two parts", part(R"({"alg":"RS256"})") + '.' + part("{}"), jwk,
         "RSA Key expected in JWK, but found oct"},
    };
    for (const Case& c : cases) EXPECT_EQ(verify(c.token, c.keys), c.error) << c.name;
    EXPECT_EQ(jwt_error([&] { TJWTUtils::Verify_Hmac_SHA256(input, mac, nullptr); }),
              "A Key must be provided for HMAC/SHA-256");
}

TEST(Jwt, Base64urlHasNoPaddingAndDecodingIsStrict) {
    // The length is given because the third byte is zero and would otherwise end the text. Four
    // bytes make six characters, with the two "=" of ordinary base64 left out.
    const QByteArray bytes("\xfb\xff\x00\x3e", 4);
    EXPECT_EQ(base64url_encode(bytes), "-_8APg");
    EXPECT_EQ(base64url_decode("-_8APg"), bytes);
    EXPECT_EQ(base64url_decode("-_8APg=="), bytes);
    EXPECT_EQ(base64url_decode(""), QByteArray());
    // In turn: the ordinary base64 alphabet, a space, an impossible length of five, padding in the
    // middle, and bytes outside ASCII.
    for (const char* bad : {"+/8APg", "-_8A Pg", "-_8AP", "a=b", "\xc4\x8d"})
        EXPECT_THROW(base64url_decode(bad), CryptoError) << bad;
}

}  // namespace
}  // namespace zeter
