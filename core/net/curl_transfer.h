#pragma once
// Plain transfers over libcurl for the core library's background jobs: an HTTP(S)
// download into memory and one SMTP submission. Both have time-outs, verify TLS
// certificates, follow no other protocols, and may run on any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zeter {

struct TransferResult {
    bool ok = false;
    QString error;  // why it failed
};

// GET into memory (at most max_bytes) through http_request; an HTTP status of 400 or more
// is a failure.
TransferResult http_download(const QString& url, int timeout_seconds, QByteArray* body,
                             qsizetype max_bytes = 1 << 20);

struct SmtpRequest {
    QString server;        // host name or address
    int port = 25;         // 465: TLS from the start
    QString user;          // empty: no authentication
    QString password;
    QString sender;        // envelope sender address
    QStringList recipients;
    QByteArray message;    // the complete message, lines ending in CR LF
    int timeout_seconds = 30;
};

// With an account the connection must turn to TLS (STARTTLS) before the login is sent;
// without one STARTTLS is used when the server offers it.
TransferResult smtp_send(const SmtpRequest& request);

}  // namespace zeter
