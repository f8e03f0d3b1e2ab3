#pragma once
// The short notice mail the archive runs send when they end: one recipient as a blind
// copy, an optional attached file. Server, port, account and sender come from the
// program's settings HOST_SMTP, PORT_SMTP (25), USER_SMTP and NASLOV_SMTP. The
// connection turns to TLS when the server offers it (always with an account); a
// failure is returned, never thrown, so that it cannot stop the run that sends it.

#include <QByteArray>
#include <QString>

namespace zeter {

struct TransferResult;

// The message as sent: headers, the UTF-8 text and, when the file exists, the file as
// an attachment; lines end in CR LF.
QByteArray notice_mail_message(const QString& sender, const QString& subject, const QString& body,
                               const QString& attachment);

// Sends the notice; the user interface keeps processing events while it is on its way
// (at most timeout_seconds).
TransferResult send_smtp_notice(const QString& recipient, const QString& subject, const QString& body,
                                const QString& attachment, int timeout_seconds = 30);

}  // namespace zeter
