#include "mail/service/mime_message.h"

#include "core/net/mail_text.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUuid>

#include <cctype>
#include <cstdlib>

namespace zeter {

namespace {

QByteArray address(const QString& a) {
    QString t = one_line(a);
    t.remove(u'<').remove(u'>').remove(u',').remove(u';');
    return t.toUtf8();
}

QByteArray rfc5322_date(QDateTime dt) {
    if (!dt.isValid()) dt = QDateTime::currentDateTime();
    const int offset = dt.offsetFromUtc() / 60;
    const QByteArray sign = offset < 0 ? "-" : "+";
    const int a = std::abs(offset);
    return QLocale::c().toString(dt, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + ' ' + sign +
           QByteArray::number(a / 60).rightJustified(2, '0') + QByteArray::number(a % 60).rightJustified(2, '0');
}

QByteArray domain_of(const QString& from) {
    QByteArray domain = address(from).mid(address(from).lastIndexOf('@') + 1);
    QByteArray clean;
    for (const char c : domain)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') clean += c;
    return clean.isEmpty() ? QByteArray("localhost") : clean;
}

bool printable_ascii(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
    return true;
}

}  // namespace

QByteArray mime_parameter(const QByteArray& name, const QString& value) {
    const QString v = one_line(value);
    if (printable_ascii(v) && !v.contains(u'"') && !v.contains(u'\\')) return name + "=\"" + v.toLatin1() + '"';
    return name + "*=UTF-8''" + v.toUtf8().toPercentEncoding();
}

QByteArray mime_subject(const QString& subject) {
    const QString s = one_line(subject);
    if (printable_ascii(s) && s.size() < 70) return s.toLatin1();
    QByteArray out;
    qsizetype i = 0;
    while (i < s.size()) {
        qsizetype n = std::min<qsizetype>(36, s.size() - i);  // 36 UTF-16 units, base64 stays below 75
        if (n < s.size() - i && s.at(i + n - 1).isHighSurrogate()) --n;
        if (!out.isEmpty()) out += "\r\n ";
        out += encoded_word(s.mid(i, n));
        i += n;
    }
    return out;
}

bool write_mime_message(const MimeMessage& m, QByteArray& out, QString* error) {
    const QByteArray boundary =
        m.boundary.isEmpty() ? "=_" + QUuid::createUuid().toByteArray(QUuid::Id128) : m.boundary.toLatin1();
    QByteArray id = m.message_id.toLatin1();
    if (id.isEmpty()) id = '<' + QUuid::createUuid().toByteArray(QUuid::Id128) + '@' + domain_of(m.from) + '>';
    // The whole message in one allocation: every part's Base64 is written in place.
    const QByteArray text = m.text.toUtf8();
    qint64 size = 4096 + base64_lines_size(text.size());
    for (const MimeAttachment& a : m.attachments) size += base64_lines_size(QFileInfo(a.path).size()) + 512 + a.name.size() * 24;
    out.clear();
    out.reserve(size);
    out += "Date: " + rfc5322_date(m.date) + "\r\n";
    out += "From: " + address(m.from) + "\r\n";
    auto list = [](const QStringList& addresses) {
        QList<QByteArray> parts;
        for (const QString& a : addresses) parts << address(a);
        return parts.join(", ");
    };
    if (!m.to.isEmpty()) out += "To: " + list(m.to) + "\r\n";
    if (!m.cc.isEmpty()) out += "Cc: " + list(m.cc) + "\r\n";
    if (!m.subject.isEmpty()) out += "Subject: " + mime_subject(m.subject) + "\r\n";
    out += "Message-ID: " + id + "\r\n";
    if (!m.notification_to.isEmpty()) out += "Disposition-Notification-To: " + address(m.notification_to) + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "This is a multi-part message in MIME format.\r\n";
    out += "--" + boundary + "\r\n";
    out += QByteArray("Content-Type: ") + (m.html ? "text/html" : "text/plain") + "; charset=\"UTF-8\"\r\n";
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    append_base64_lines(out, text);
    for (const MimeAttachment& a : m.attachments) {
        QFile f(a.path);
        if (!f.open(QIODevice::ReadOnly)) {
            if (error) *error = QStringLiteral("Priloge %1 ni mogoče prebrati: %2").arg(a.path, f.errorString());
            out.clear();
            return false;
        }
        out += "--" + boundary + "\r\n";
        out += "Content-Type: application/octet-stream; " + mime_parameter("name", a.name) + "\r\n";
        out += "Content-Disposition: attachment; " + mime_parameter("filename", a.name) + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n\r\n";
        constexpr qint64 chunk = 57 * 4096;  // whole base64 lines of 76 characters
        for (;;) {
            const QByteArray data = f.read(chunk);
            if (data.isEmpty()) break;
            append_base64_lines(out, data);
        }
        if (f.error() != QFileDevice::NoError) {
            if (error) *error = QStringLiteral("Priloge %1 ni mogoče prebrati: %2").arg(a.path, f.errorString());
            out.clear();
            return false;
        }
    }
    out += "--" + boundary + "--\r\n";
    return true;
}

}  // namespace zeter
