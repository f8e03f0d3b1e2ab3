/*
 * Hashes service passwords with scrypt and checks entered ones against stored values. The stored
 * text carries its own cost parameters and salt, so a check repeats the derivation with those and
 * not with the constants here. Stored values that do not have the scrypt form are compared as
 * plain passwords. Both paths bring the password to the same trimmed, upper-case form first, so
 * that step must stay the same for existing hashes to match.
 */
#include "core/crypto/service_password_hash.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace zeter {

namespace {

constexpr quint64 kN = 1u << 14;
constexpr quint64 kR = 8;
constexpr quint64 kP = 1;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// scrypt needs about 128 * N * r bytes: 16 MiB for the values above. Stored parameters that need
// more than this limit make the derivation fail, and the password then does not match.
constexpr quint64 kMaxMemory = 64ull * 1024 * 1024;

QByteArray normalised(const QString& password) { return password.trimmed().toUpper().toUtf8(); }

bool scrypt(const QByteArray& password, const QByteArray& salt, quint64 n, quint64 r, quint64 p, QByteArray& out) {
    out.resize(kHashBytes);
    return EVP_PBE_scrypt(password.constData(), size_t(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), size_t(salt.size()), n, r, p,
                          kMaxMemory, reinterpret_cast<unsigned char*>(out.data()), size_t(out.size())) == 1;
}

struct ParsedHash {
    quint64 n = 0, r = 0, p = 0;
    QByteArray salt, hash;
};

// Expects six parts, scrypt$n$r$p$salt$hash, the last two in hex. On false, h may be partly filled
// and must not be used.
bool parse(const QString& stored, ParsedHash& h) {
    const QStringList parts = stored.trimmed().split(u'$');
    if (parts.size() != 6 || parts[0] != QLatin1String("scrypt")) return false;
    bool ok1 = false, ok2 = false, ok3 = false;
    h.n = parts[1].toULongLong(&ok1);
    h.r = parts[2].toULongLong(&ok2);
    h.p = parts[3].toULongLong(&ok3);
    if (!ok1 || !ok2 || !ok3) return false;
    // Parameters of a stored value are bounded: a tampered value must not stall the check.
    if (h.n < 2 || (h.n & (h.n - 1)) != 0 || h.n > (1u << 20) || h.r < 1 || h.r > 32 || h.p < 1 || h.p > 16)
        return false;
    // fromHex skips characters that are not hex digits, so the length comparisons below are what
    // reject such text: 16 bytes must come from exactly 32 digits.
    h.salt = QByteArray::fromHex(parts[4].toLatin1());
    h.hash = QByteArray::fromHex(parts[5].toLatin1());
    return h.salt.size() >= 8 && h.hash.size() == kHashBytes && parts[4].size() == 2 * h.salt.size() &&
           parts[5].size() == 2 * kHashBytes;
}

}  // namespace

QString hash_service_password(const QString& password) {
    const QByteArray plain = normalised(password);
    // An empty result stands for a blank password as well as for a failure of the random generator
    // or of scrypt, so callers must test for it before storing.
    if (plain.isEmpty()) return {};
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1) return {};
    QByteArray hash;
    if (!scrypt(plain, salt, kN, kR, kP, hash)) return {};
    return QStringLiteral("scrypt$%1$%2$%3$").arg(kN).arg(kR).arg(kP) + QString::fromLatin1(salt.toHex()) + u'$' +
           QString::fromLatin1(hash.toHex());
}

bool is_service_password_hash(const QString& stored) {
    ParsedHash h;
    return parse(stored, h);
}

bool service_password_matches(const QString& stored, const QString& entered) {
    const QByteArray e = normalised(entered);
    if (e.isEmpty() || stored.trimmed().isEmpty()) return false;
    ParsedHash h;
    if (parse(stored, h)) {
        QByteArray computed;
        if (!scrypt(e, h.salt, h.n, h.r, h.p, computed)) return false;
        // Both buffers hold 32 bytes here: parse insists on it and scrypt resizes its output. The
        // comparison takes the same time wherever the first difference lies.
        return CRYPTO_memcmp(computed.constData(), h.hash.constData(), size_t(kHashBytes)) == 0;
    }
    if (stored.trimmed().startsWith(QLatin1String("scrypt$"))) return false;  // a damaged hash matches nothing
    const QByteArray s = normalised(stored);
    // The sizes are compared first because CRYPTO_memcmp reads the given number of bytes from both
    // sides.
    return s.size() == e.size() && CRYPTO_memcmp(s.constData(), e.constData(), size_t(s.size())) == 0;
}

}  // namespace zeter
