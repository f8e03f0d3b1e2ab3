/*
 * Text becomes Windows-1250 bytes, then Base64, then wrapped lines, and decoding walks the same
 * steps back, so both functions must keep using one code page.
 */
#include "core/files/base64_text.h"

#include "core/text/win1250.h"

namespace zeter {

QString base64_encode_text(const QString& text) {
    const QByteArray encoded = to_win1250(text).toBase64();
    QString out;
    // Two more characters for each full line: 100 letters reserve 102.
    out.reserve(encoded.size() + encoded.size() / 76 * 2);
    for (qsizetype i = 0; i < encoded.size(); i += 76) {
        if (i > 0) out += QLatin1String("\r\n");
        out += QLatin1String(encoded.mid(i, 76));
    }
    return out;
}

QString base64_decode_text(const QString& text) {
    QByteArray letters = text.toLatin1();
    letters.replace('\r', QByteArray()).replace('\n', QByteArray());
    return from_win1250(QByteArray::fromBase64(letters));
}

}  // namespace zeter
