#include "backup/copies/notice_mail.h"

#include "core/net/curl_transfer.h"
#include "core/net/mail_text.h"
#include "core/settings/settings.h"
#include "core/ui/user_interaction.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <chrono>
#include <future>

namespace zeter {

QByteArray notice_mail_message(const QString& sender, const QString& subject, const QString& body,
                               const QString& attachment) {
    QByteArray file;
    bool attach = false;
    if (!attachment.isEmpty()) {
        QFile f(attachment);
        attach = f.open(QIODevice::ReadOnly);  // a file that is not there is left out
        if (attach) file = f.readAll();
    }
    // The recipient is a blind copy: it stands in the envelope only.
    QByteArray m;
    m += "From: <" + one_line(sender).toUtf8() + ">\r\n";
    m += "To: undisclosed-recipients:;\r\n";
    m += folded_header("Subject", text_tokens(subject, 78 - 9));
    m += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toUtf8() + "\r\n";
    m += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8() + "@zeter>\r\n";
    m += "MIME-Version: 1.0\r\n";
    const QByteArray text = "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                            base64_lines(crlf_line_breaks(body).toUtf8());
    if (!attach) return m + text;
    const QByteArray boundary = "=_" + QUuid::createUuid().toString(QUuid::Id128).toUtf8();
    const QList<QByteArray> words = encoded_words(one_line(QFileInfo(attachment).fileName()));
    const QByteArray name = words.join("\r\n ");
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n" + text;
    m += "--" + boundary + "\r\n";
    m += "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    m += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
    m += base64_lines(file);
    m += "--" + boundary + "--\r\n";
    return m;
}

TransferResult send_smtp_notice(const QString& recipient, const QString& subject, const QString& body,
                                const QString& attachment, int timeout_seconds) {
    if (recipient.trimmed().isEmpty()) return {false, QStringLiteral("ni naslova prejemnika")};
    SmtpRequest request;
    request.server = read_setting(QString(), QStringLiteral("HOST_SMTP"), QString()).toString();
    request.port = read_setting(QString(), QStringLiteral("PORT_SMTP"), 25).toInt();
    request.user = read_setting(QString(), QStringLiteral("USER_SMTP"), QString()).toString();
    request.sender = read_setting(QString(), QStringLiteral("NASLOV_SMTP"), QString()).toString();
    request.recipients = {recipient};
    request.message = notice_mail_message(request.sender, subject, body, attachment);
    request.timeout_seconds = timeout_seconds;
    std::future<TransferResult> sent = std::async(std::launch::async, [request] { return smtp_send(request); });
    while (sent.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) user_interaction().process_events();
    return sent.get();
}

}  // namespace zeter
