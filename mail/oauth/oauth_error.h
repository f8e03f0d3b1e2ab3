#pragma once
// Exceptions of the account logins and the token code: a plain text for the user (UTF-8
// in what()).

#include <QString>

#include <stdexcept>

namespace zeter {

class OAuthError : public std::runtime_error {
public:
    explicit OAuthError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// No token could be had for the account.
class ELoginCredentialError : public OAuthError {
    using OAuthError::OAuthError;
};

// An answer of the identity provider that cannot be used.
class EInvalidOperation : public OAuthError {
    using OAuthError::OAuthError;
};

// A token or key that cannot be read or does not verify.
class JwtError : public OAuthError {
    using OAuthError::OAuthError;
};

}  // namespace zeter
