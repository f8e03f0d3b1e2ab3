#pragma once
// JSON Web Tokens signed with RS256 (RFC 7515 compact form), for the certificate login
// to Microsoft 365 mail.

#include <QByteArray>
#include <QString>

namespace zeter {

class SigningCertificate;

// base64url without padding.
QByteArray base64url(const QByteArray& bytes);
// The reverse: "=" appended up to a multiple of four, "-" and "_" read as "+" and "/".
// Throws CryptoError "Invalid base64url text" for any other character, misplaced padding
// or a length that no encoding has.
QByteArray base64url_decode(const QByteArray& text);

// base64url(header) "." base64url(payload) "." base64url(RSASSA-PKCS1-v1_5 SHA-256
// signature). Empty without a certificate; throws CryptoError for a key that is not RSA.
QString sign_jwt_rs256(const QString& header, const QString& payload, const SigningCertificate* certificate);

}  // namespace zeter
