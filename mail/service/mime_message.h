#pragma once
// The MIME form of one outgoing mail: multipart/mixed with the text part first, every
// part in base64, the subject as RFC 2047 words, attachment names as RFC 2231
// parameters. Blind copies never appear in it: they go only into the envelope.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace zeter {

struct MimeAttachment {
    QString path;  // the file whose bytes are sent
    QString name;  // its name in the mail
};

struct MimeMessage {
    QString from;
    QStringList to;
    QStringList cc;
    QString subject;
    QString text;
    bool html = false;
    QString notification_to;  // Disposition-Notification-To, empty: no read receipt
    QDateTime date;           // invalid: now
    QString message_id;       // empty: a new one in the sender's domain
    QString boundary;         // empty: a new one
    std::vector<MimeAttachment> attachments;
};

// The message, lines ending in CR LF. False, with the reason, when an attachment cannot
// be read.
bool write_mime_message(const MimeMessage& message, QByteArray& out, QString* error = nullptr);

// A header parameter name="value" in the plain form when the value is printable ASCII
// without quotes or backslashes, else name*=UTF-8''percent-encoded.
QByteArray mime_parameter(const QByteArray& name, const QString& value);

// The subject as encoded words of at most 75 characters, folded onto continuation lines.
QByteArray mime_subject(const QString& subject);

}  // namespace zeter
