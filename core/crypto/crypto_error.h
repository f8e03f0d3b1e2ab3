#pragma once
// The exception of the cipher helpers: wrong key material, bad padding, a failing
// OpenSSL call. The text is for the user.

#include <QString>

#include <stdexcept>

namespace zeter {

class CryptoError : public std::runtime_error {
public:
    explicit CryptoError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// The reason OpenSSL gives for its last failure (and clears its error queue).
QString openssl_error_text();

}  // namespace zeter
