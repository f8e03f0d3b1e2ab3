/*
 * Hides short texts by a fixed XOR on their Windows-1250 bytes and restores them. Both directions
 * must be called with the same flag, since nothing in the result tells whether Base64 was used.
 */
#include "core/crypto/scramble_text.h"

#include "core/text/win1250.h"

namespace zeter {

namespace {

// The same byte for every stored value, in both directions.
constexpr char xor_key = 0x5A;

// Applying it twice restores the input: 0x41 becomes 0x1B, and 0x1B becomes 0x41 again.
QByteArray xor_bytes(QByteArray bytes) {
    for (char& c : bytes) c = static_cast<char>(c ^ xor_key);
    return bytes;
}

QByteArray with_line_breaks(const QByteArray& base64) {
    QByteArray out;
    for (qsizetype i = 0; i < base64.size(); i += 76) {
        // Breaks stand only between lines, so 100 characters become 102.
        if (i > 0) out += "\r\n";
        out += base64.mid(i, 76);
    }
    return out;
}

}  // namespace

QString scramble_text(const QString& text, bool encode) {
    QByteArray bytes = xor_bytes(to_win1250(text).left(255));
    if (encode && !bytes.isEmpty()) bytes = with_line_breaks(bytes.toBase64()).left(255);
    return from_win1250(bytes);
}

QString unscramble_text(const QString& text, bool encoded) {
    QByteArray bytes = to_win1250(text).left(255);
    if (encoded && !bytes.isEmpty()) {
        bytes.replace("\r", "").replace("\n", "");
        bytes = QByteArray::fromBase64(bytes).left(255);
    }
    return from_win1250(xor_bytes(bytes));
}

}  // namespace zeter
