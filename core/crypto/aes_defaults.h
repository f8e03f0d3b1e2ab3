#pragma once
// The default AES keys and IVs. The suite keeps them as scrambled text pieces; here the
// pieces are settings of the installation (section "Gesla"), empty unless configured.

#include "core/crypto/aes_encryption.h"

namespace zeter {

// Pieces a and b interleaved: a from its start, b from its end (a0 bN a1 bN-1 ...).
QByteArray interleave_key_pieces(const QByteArray& a, const QByteArray& b);

// The default key or IV of a width, unscrambled from the settings; empty when the
// installation has none.
QByteArray aes_default_key(TAESBitnes width);
QByteArray aes_default_iv(TAESBitnes width);

}  // namespace zeter
