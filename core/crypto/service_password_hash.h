#pragma once
// The site's service passwords as salted slow hashes: scrypt (OpenSSL EVP_PBE_scrypt)
// over the trimmed, upper-cased password with a 16-byte random salt, kept as the text
// "scrypt$N$r$p$<salt hex>$<hash hex>" so that the parameters travel with the value.

#include <QString>

namespace zeter {

// The stored text of a password; empty for an empty password or when the random source
// or scrypt fails.
QString hash_service_password(const QString& password);

// Whether the stored text is a hash of this kind (a well-formed one).
bool is_service_password_hash(const QString& stored);

// Whether the entered password matches the stored text, compared in constant time. A
// stored text that is no hash is a plain value from before: it is compared as such (both
// trimmed and upper-cased). Empty entries and empty stored texts never match.
bool service_password_matches(const QString& stored, const QString& entered);

}  // namespace zeter
