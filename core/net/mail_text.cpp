#include "core/net/mail_text.h"

namespace zeter {

QByteArray encoded_word(const QString& text) { return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?="; }

qsizetype base64_lines_size(qsizetype bytes) {
    const qsizetype encoded = (bytes + 2) / 3 * 4;
    return encoded + (encoded + 75) / 76 * 2;
}

void append_base64_lines(QByteArray& out, const QByteArray& data) {
    if (data.isEmpty()) return;
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const qsizetype start = out.size();
    out.resize(start + base64_lines_size(data.size()));
    char* o = out.data() + start;
    const auto* in = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype n = data.size();
    // Whole lines: 57 bytes give 76 characters.
    qsizetype i = 0;
    for (; i + 57 <= n; i += 57) {
        for (int k = 0; k < 57; k += 3) {
            const unsigned v = (unsigned(in[i + k]) << 16) | (unsigned(in[i + k + 1]) << 8) | in[i + k + 2];
            o[0] = kDigits[v >> 18];
            o[1] = kDigits[(v >> 12) & 63];
            o[2] = kDigits[(v >> 6) & 63];
            o[3] = kDigits[v & 63];
            o += 4;
        }
        *o++ = '\r';
        *o++ = '\n';
    }
    if (i == n) return;
    // The last, shorter line, padded.
    for (; i < n; i += 3) {
        const unsigned a = in[i];
        const unsigned b = i + 1 < n ? in[i + 1] : 0;
        const unsigned c = i + 2 < n ? in[i + 2] : 0;
        *o++ = kDigits[a >> 2];
        *o++ = kDigits[((a & 3) << 4) | (b >> 4)];
        *o++ = i + 1 < n ? kDigits[((b & 15) << 2) | (c >> 6)] : '=';
        *o++ = i + 2 < n ? kDigits[c & 63] : '=';
    }
    *o++ = '\r';
    *o++ = '\n';
}

QByteArray base64_lines(const QByteArray& data) {
    QByteArray out;
    append_base64_lines(out, data);
    return out;
}

QString one_line(const QString& s) {
    QString t = s;
    t.replace(u'\r', u' ').replace(u'\n', u' ');
    return t.trimmed();
}

}  // namespace zeter
