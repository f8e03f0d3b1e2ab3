#pragma once
// The short notice mail the archive runs send when they end: one recipient as a blind
// copy, an optional attached file. It goes through the mail library's mail without a
// form (forms/interfaces/mail_compose.h), so the mail settings in force reach it as the
// mail settings form stores them (the password enciphered). A failure is returned, never
// thrown, so that it cannot stop the run that sends it.

#include <QString>

namespace zeter {

struct TransferResult;

// Sends the notice; the user interface keeps processing events while it is on its way
// (every wait at most timeout_seconds).
TransferResult send_smtp_notice(const QString& recipient, const QString& subject, const QString& body,
                                const QString& attachment, int timeout_seconds = 30);

}  // namespace zeter
