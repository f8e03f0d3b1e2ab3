/*
 * Turns bytes into plain letters and back in two layers: an XOR with the high byte of a running
 * 16-bit key, and a Base64 packing that puts the low bits first. Encrypting scrambles and then
 * packs; decrypting unpacks and then scrambles with the same starting key, so the layers come off
 * in reverse order.
 */
#include "core/crypto/text_scrambler.h"

#include <array>

namespace zeter {

namespace {

// Multiplier and addend of the running key; the suite's readers use the same pair.
constexpr std::uint16_t key_multiplier = 52845;
constexpr std::uint16_t key_addend = 22719;

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::uint16_t next_key(std::uint8_t cipher_byte, std::uint16_t k) {
    return static_cast<std::uint16_t>((cipher_byte + k) * key_multiplier + key_addend);
}

QByteArray scramble(const QByteArray& in, std::uint16_t k, bool encrypting) {
    QByteArray out(in.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < in.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(in[i]);
        const auto o = static_cast<std::uint8_t>(b ^ (k >> 8));
        out[i] = static_cast<char>(o);
        // The key advances on the scrambled byte in both directions: that is the output when
        // encrypting and the input when decrypting. Using the plain byte on one side only would
        // make the two key sequences diverge after the first byte.
        k = next_key(encrypting ? o : b, k);
    }
    return out;
}

}  // namespace

QByteArray pack_base64_lsb(const QByteArray& bytes) {
    QByteArray out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (qsizetype i = 0; i < bytes.size(); i += 3) {
        const qsizetype n = std::min<qsizetype>(3, bytes.size() - i);
        std::uint32_t v = 0;
        for (qsizetype j = 0; j < n; ++j) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + j])) << (8 * j);
        // n bytes give n + 1 letters: the single byte 65 gives v = 65, so 65 & 63 = 1 and 65 >> 6
        // = 1, written as BB.
        for (qsizetype j = 0; j <= n; ++j) out.append(alphabet[(v >> (6 * j)) & 63]);
    }
    return out;
}

QByteArray unpack_base64_lsb(const QByteArray& letters) {
    static const std::array<std::uint8_t, 256> inverse = [] {
        std::array<std::uint8_t, 256> t{};
        for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<std::uint8_t>(alphabet[i])] = i;
        return t;
    }();
    QByteArray out;
    out.reserve(letters.size() / 4 * 3 + 2);
    for (qsizetype i = 0; i < letters.size(); i += 4) {
        const qsizetype n = std::min<qsizetype>(4, letters.size() - i);
        if (n < 2) break;  // one letter carries no whole byte
        std::uint32_t v = 0;
        // A character outside the alphabet has a zero entry in the table and so counts as A.
        for (qsizetype j = 0; j < n; ++j) v |= static_cast<std::uint32_t>(inverse[static_cast<std::uint8_t>(letters[i + j])]) << (6 * j);
        for (qsizetype j = 0; j < n - 1; ++j) out.append(static_cast<char>((v >> (8 * j)) & 0xFF));
    }
    return out;
}

QByteArray encrypt_text(const QByteArray& text, std::uint16_t key) { return pack_base64_lsb(scramble(text, key, true)); }

QByteArray decrypt_text(const QByteArray& text, std::uint16_t key) {
    return scramble(unpack_base64_lsb(text), key, false);
}

}  // namespace zeter
