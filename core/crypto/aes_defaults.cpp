#include "core/crypto/aes_defaults.h"

#include "core/crypto/text_scrambler.h"
#include "core/settings/settings.h"

#include <algorithm>

namespace zeter {

namespace {

// The key under which the stored pieces are scrambled.
constexpr std::uint16_t pieces_key = 47193;

QByteArray stored_text(const char* name) {
    return read_setting(QStringLiteral("Gesla"), QString::fromLatin1(name), QString(), false, RegistryRoot::Default, true)
        .toString()
        .toLatin1();
}

}  // namespace

QByteArray interleave_key_pieces(const QByteArray& a, const QByteArray& b) {
    QByteArray out;
    out.reserve(a.size() + b.size());
    qsizetype i = 0, j = b.size() - 1;
    while (i < a.size() || j >= 0) {
        if (i < a.size()) out.append(a[i++]);
        if (j >= 0) out.append(b[j--]);
    }
    return out;
}

std::pair<QByteArray, QByteArray> aes_key_pieces(const QByteArray& key) {
    const QByteArray stored = encrypt_text(key, pieces_key);
    QByteArray a, b;
    for (qsizetype i = 0; i < stored.size(); ++i) (i % 2 == 0 ? a : b).append(stored[i]);
    std::reverse(b.begin(), b.end());
    return {a, b};
}

QByteArray aes_stored_iv(const QByteArray& iv) { return encrypt_text(iv, pieces_key); }

QByteArray aes_default_key(TAESBitnes width) {
    QByteArray a, b;
    if (width == TAESBitnes::aes128) {
        a = stored_text("aes_default_key_128_a");
        b = stored_text("aes_default_key_128_b");
    } else if (width == TAESBitnes::aes256) {
        a = stored_text("aes_default_key_256_a");
        b = stored_text("aes_default_key_256_b");
    } else {
        return {};
    }
    if (a.isEmpty() && b.isEmpty()) return {};
    return decrypt_text(interleave_key_pieces(a, b), pieces_key);
}

QByteArray aes_default_iv(TAESBitnes width) {
    QByteArray stored;
    if (width == TAESBitnes::aes128)
        stored = stored_text("aes_default_iv_128");
    else if (width == TAESBitnes::aes256)
        stored = stored_text("aes_default_iv_256");
    if (stored.isEmpty()) return {};
    return decrypt_text(stored, pieces_key);
}

}  // namespace zeter
