#include "backup/copies/notice_mail.h"

#include "core/net/curl_transfer.h"
#include "core/settings/settings.h"
#include "forms/interfaces/mail_compose.h"

#include <QFileInfo>

namespace zeter {

TransferResult send_smtp_notice(const QString& recipient, const QString& subject, const QString& body,
                                const QString& attachment, int timeout_seconds) {
    if (recipient.trimmed().isEmpty()) return {false, QStringLiteral("ni naslova prejemnika")};
    DirectMailRequest request;
    request.recipient = recipient.trimmed();
    request.recipient_as_bcc = true;
    request.subject = subject;
    request.text = body;
    // A file that is not there is left out.
    if (!attachment.isEmpty() && QFileInfo(attachment).isFile()) request.attachments = {attachment};
    request.timeout_seconds = timeout_seconds;
    // Where the mail settings name no server: the base key's, as the notice always read it.
    request.fallback_host = read_setting(QString(), QStringLiteral("HOST_SMTP"), QString()).toString();
    request.fallback_port = read_setting(QString(), QStringLiteral("PORT_SMTP"), 25).toInt();
    request.fallback_user = read_setting(QString(), QStringLiteral("USER_SMTP"), QString()).toString();
    request.fallback_sender = read_setting(QString(), QStringLiteral("NASLOV_SMTP"), QString()).toString();
    const DirectMailResult sent = send_direct_mail(request);
    return {sent.ok, sent.error};
}

}  // namespace zeter
