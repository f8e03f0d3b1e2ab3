#include "backup/copies/notice_mail.h"

#include "core/net/curl_transfer.h"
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
    const DirectMailResult sent = send_direct_mail(request);
    return {sent.ok, sent.error};
}

}  // namespace zeter
