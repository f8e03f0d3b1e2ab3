#pragma once
// For the backup tests, which cannot link the mail library: a stand-in for its mail
// without a form that hands the notice to the SMTP server of the base key's HOST_SMTP,
// PORT_SMTP and NASLOV_SMTP as a plain MIME message, so that a loopback server shows
// what the run asked to send. Installed while the guard lives.

#include "core/net/base64_lines.h"
#include "core/net/curl_transfer.h"
#include "core/net/mail_text.h"
#include "core/settings/settings.h"
#include "forms/interfaces/mail_compose.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace zeter::test {

inline QByteArray sink_notice_message(const QString& sender, const DirectMailRequest& r) {
    QByteArray m;
    m += "From: <" + one_line(sender).toUtf8() + ">\r\n";
    m += "To: undisclosed-recipients:;\r\n";
    m += folded_header("Subject", text_tokens(r.subject, 69));
    m += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toUtf8() + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    const QByteArray boundary = "=_" + QUuid::createUuid().toString(QUuid::Id128).toUtf8();
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
         base64_lines(crlf_line_breaks(r.text).toUtf8());
    for (const QString& path : r.attachments) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        m += "--" + boundary + "\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n";
        m += "Content-Disposition: attachment; filename=\"" + QFileInfo(path).fileName().toUtf8() + "\"\r\n\r\n";
        m += base64_lines(f.readAll());
    }
    return m + "--" + boundary + "--\r\n";
}

class SinkMailSender {
public:
    SinkMailSender() {
        previous_ = set_direct_mail_sender([](const DirectMailRequest& r) -> DirectMailResult {
            SmtpRequest request;
            request.server = read_setting(QString(), QStringLiteral("HOST_SMTP"), QString()).toString();
            request.port = read_setting(QString(), QStringLiteral("PORT_SMTP"), 25).toInt();
            request.sender = read_setting(QString(), QStringLiteral("NASLOV_SMTP"), QString()).toString();
            request.recipients = {r.recipient};
            request.message = sink_notice_message(request.sender, r);
            request.timeout_seconds = r.timeout_seconds > 0 ? r.timeout_seconds : 20;
            const TransferResult sent = smtp_send(request);
            return {sent.ok, sent.error};
        });
    }
    ~SinkMailSender() { set_direct_mail_sender(std::move(previous_)); }
    SinkMailSender(const SinkMailSender&) = delete;
    SinkMailSender& operator=(const SinkMailSender&) = delete;

private:
    DirectMailSender previous_;
};

}  // namespace zeter::test
