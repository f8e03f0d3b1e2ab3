#include "core/net/mail_text.h"

namespace zeter {

QByteArray encoded_word(const QString& text) { return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?="; }

QByteArray base64_lines(const QByteArray& data) {
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b64.size(); i += 76) out += b64.mid(i, 76) + "\r\n";
    return out;
}

QString one_line(const QString& s) {
    QString t = s;
    t.replace(u'\r', u' ').replace(u'\n', u' ');
    return t.trimmed();
}

}  // namespace zeter
