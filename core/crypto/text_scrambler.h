#pragma once
// The light text scrambler of values kept in text (a running 16-bit key) and its own
// Base64 packing: the first byte of a group is the least significant, no padding.

#include <QByteArray>

#include <cstdint>

namespace zeter {

QByteArray pack_base64_lsb(const QByteArray& bytes);
QByteArray unpack_base64_lsb(const QByteArray& letters);

// Scrambles 8-bit text under a 16-bit key and packs it; decrypt_text reverses both.
QByteArray encrypt_text(const QByteArray& text, std::uint16_t key);
QByteArray decrypt_text(const QByteArray& text, std::uint16_t key);

}  // namespace zeter
