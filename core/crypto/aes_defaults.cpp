/*
 * Turns the default AES key and IV into scrambled settings texts and back. A key is scrambled,
 * then split into two pieces; reading interleaves the pieces and unscrambles the result, so the
 * split and the interleave must stay exact inverses. The installing function uses both directions:
 * it stores a random key and IV, then reads them back to compare.
 */
#include "core/crypto/aes_defaults.h"

#include "core/crypto/text_scrambler.h"
#include "core/settings/settings.h"

#include <openssl/rand.h>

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

// Latin-1 maps each byte to one character and back, so scrambled bytes pass through the text
// setting and stored_text unchanged.
bool store_text(const char* name, const QByteArray& value) {
    return write_setting(QStringLiteral("Gesla"), QString::fromLatin1(name), QString::fromLatin1(value),
                         RegistryRoot::Default, true);
}

QByteArray random_bytes(int n) {
    QByteArray b(n, '\0');
    // A failed generator gives an empty array, which install_aes_default_key takes as a reason to
    // store nothing.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(b.data()), n) != 1) return {};
    return b;
}

// The stored pieces a and b of a key, and the stored text of an IV: what
// aes_default_key and aes_default_iv read back as the key and the IV.
std::pair<QByteArray, QByteArray> aes_key_pieces(const QByteArray& key) {
    const QByteArray stored = encrypt_text(key, pieces_key);
    QByteArray a, b;
    // Even positions go to a, odd ones to b, and b is then reversed: s0 s1 s2 s3 s4 becomes a = s0
    // s2 s4 and b = s3 s1.
    for (qsizetype i = 0; i < stored.size(); ++i) (i % 2 == 0 ? a : b).append(stored[i]);
    std::reverse(b.begin(), b.end());
    return {a, b};
}

QByteArray aes_stored_iv(const QByteArray& iv) { return encrypt_text(iv, pieces_key); }

}  // namespace

QByteArray interleave_key_pieces(const QByteArray& a, const QByteArray& b) {
    QByteArray out;
    out.reserve(a.size() + b.size());
    qsizetype i = 0, j = b.size() - 1;
    // Runs until both pieces are used up, so lengths may differ: a = s0 s2 s4 and b = s3 s1 give
    // s0 s1 s2 s3 s4 again.
    while (i < a.size() || j >= 0) {
        if (i < a.size()) out.append(a[i++]);
        if (j >= 0) out.append(b[j--]);
    }
    return out;
}

QByteArray aes_default_key(TAESBitnes width) {
    QByteArray a, b;
    if (width == TAESBitnes::aes128) {
        a = stored_text("aes_default_key_128_a");
        b = stored_text("aes_default_key_128_b");
    } else if (width == TAESBitnes::aes256) {
        a = stored_text("aes_default_key_256_a");
        b = stored_text("aes_default_key_256_b");
    } else {
        // 192 bits has no stored default, so callers must bring their own key.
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

bool install_aes_default_key() {
    if (!aes_default_key(TAESBitnes::aes256).isEmpty()) return false;
    const QByteArray key = random_bytes(32), iv = random_bytes(16);
    if (key.isEmpty() || iv.isEmpty()) return false;
    const auto [a, b] = aes_key_pieces(key);
    // The IV goes first and || stops at the first failure, so a failed IV write leaves no key
    // piece behind.
    if (!store_text("aes_default_iv_256", aes_stored_iv(iv)) || !store_text("aes_default_key_256_b", b) ||
        !store_text("aes_default_key_256_a", a))
        return false;
    return aes_default_key(TAESBitnes::aes256) == key && aes_default_iv(TAESBitnes::aes256) == iv;
}

}  // namespace zeter
