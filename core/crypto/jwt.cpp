/*
 * Builds a signed token from a header and payload that the caller supplies as finished JSON text,
 * which is not checked here. The private key stays owned by the certificate and is only borrowed
 * for the signature. The two base64url helpers are also usable on their own; decoding is strict
 * and throws instead of skipping bad characters.
 */
#include "core/crypto/jwt.h"

#include "core/crypto/certificate.h"
#include "core/crypto/crypto_error.h"

#include <openssl/evp.h>

#include <memory>

namespace zeter {

QByteArray base64url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray base64url_decode(const QByteArray& text) {
    QByteArray t = text;
    while (t.endsWith('=')) t.chop(1);
    // Trailing "=" is already gone, so one found here stands in the middle and is refused.
    for (char c : t)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            throw CryptoError(QStringLiteral("Invalid base64url text"));
    // Each character carries 6 bits, so a single one left over, as in a text of 5, cannot fill a
    // byte.
    if (t.size() % 4 == 1) throw CryptoError(QStringLiteral("Invalid base64url text"));
    const auto result = QByteArray::fromBase64Encoding(t, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals |
                                                              QByteArray::AbortOnBase64DecodingErrors);
    if (!result) throw CryptoError(QStringLiteral("Invalid base64url text"));
    return *result;
}

QString sign_jwt_rs256(const QString& header, const QString& payload, const SigningCertificate* certificate) {
    if (!certificate) return {};
    auto* key = static_cast<EVP_PKEY*>(certificate->key());
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA)
        throw CryptoError(QStringLiteral("Invalid key material. Expected TElRSAKeyMaterial, actual ") + certificate->key_type());
    // The signature covers exactly these bytes, dot included, and the same bytes open the token.
    const QByteArray input = base64url(header.toUtf8()) + '.' + base64url(payload.toUtf8());
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t length = 0;
    // With a null buffer EVP_DigestSign only reports the largest signature size; the second call
    // does the signing.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(input.constData()),
                       static_cast<size_t>(input.size())) != 1)
        throw CryptoError(openssl_error_text());
    QByteArray signature(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(input.constData()), static_cast<size_t>(input.size())) != 1)
        throw CryptoError(openssl_error_text());
    // The second call sets the real length, which may be below the reported maximum. A 2048-bit
    // key gives 256 bytes, or 342 characters of base64url.
    signature.truncate(static_cast<qsizetype>(length));
    return QString::fromLatin1(input + '.' + base64url(signature));
}

}  // namespace zeter
