#pragma once
// The default AES keys and IVs. The suite keeps them as scrambled text pieces; here the
// pieces are settings of the installation (section "Gesla"), empty unless configured.

#include "core/crypto/aes_encryption.h"

#include <utility>

namespace zeter {

// Pieces a and b interleaved: a from its start, b from its end (a0 bN a1 bN-1 ...).
QByteArray interleave_key_pieces(const QByteArray& a, const QByteArray& b);

// The default key or IV of a width, unscrambled from the settings; empty when the
// installation has none.
QByteArray aes_default_key(TAESBitnes width);
QByteArray aes_default_iv(TAESBitnes width);

// Gives an installation without a 256-bit default key one: a random key and IV, stored
// in the settings as the pieces above. False when a key is there already or the
// settings cannot be written. A data folder's set-up calls it once; an existing key is
// never replaced (what it enciphered would become unreadable).
bool install_aes_default_key();

}  // namespace zeter
