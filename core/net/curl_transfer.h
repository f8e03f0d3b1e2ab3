#pragma once
// Plain transfers over libcurl for the core library's background jobs: an HTTP(S)
// download into memory and one SMTP submission. Both have time-outs, verify TLS
// certificates, follow no other protocols, and may run on any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace zeter {

struct TransferResult {
    bool ok = false;
    QString error;  // why it failed
    // SMTP: the failure came after the envelope was started (MAIL FROM sent), i.e. the
    // connection and the login had succeeded.
    bool in_transfer = false;
};

// GET into memory (at most max_bytes) through http_request; an HTTP status of 400 or more
// is a failure.
TransferResult http_download(const QString& url, int timeout_seconds, QByteArray* body,
                             qsizetype max_bytes = 1 << 20);

enum class SmtpEncryption {
    Automatic = -1,  // TLS from the start on port 465, else STARTTLS (required with an account)
    None = 0,        // no TLS; an account is refused
    Implicit = 1,    // TLS from the first byte
    StartTls = 2,    // STARTTLS required
};

struct SmtpRequest {
    QString server;        // host name or address
    int port = 25;         // 465: TLS from the start
    QString user;          // empty: no authentication
    QString password;
    QString sender;        // envelope sender address
    QStringList recipients;
    QByteArray message;    // the complete message, lines ending in CR LF
    // Instead of message, for a large one: its bytes pulled in order as they go out. Each
    // call fills up to max bytes and returns how many, 0 at the end, or -1 with the reason
    // in error when the message cannot be read (the send then fails with that reason).
    std::function<qint64(char* buffer, qint64 max, QString* error)> message_source;
    qint64 message_size = 0;  // the length of what message_source gives
    // Automatic: the whole exchange within this time. Otherwise the connection, every
    // server answer and every stall of the data must each end within it.
    int timeout_seconds = 30;
    SmtpEncryption encryption = SmtpEncryption::Automatic;
    // SASL mechanisms the login may use ("PLAIN", "LOGIN", "CRAM-MD5" ...); empty: any
    // libcurl knows. A login happens only with a user.
    QStringList mechanisms;
    QString ca_file;       // empty: the system's certificate authorities
    // Called while the message goes out; returning false cancels.
    std::function<bool(qint64 sent, qint64 total)> progress;
};

// With an account the connection must turn to TLS (STARTTLS) before the login is sent;
// without one STARTTLS is used when the server offers it. TLS is 1.2 or later with the
// peer's certificate and host name verified. Success means the server accepted the data.
// One connection: an account the server offers no login for is refused before the
// envelope. A stalled server ends the send within the time-out and a second.
TransferResult smtp_send(const SmtpRequest& request);

struct SmtpProbe {
    bool ok = false;
    QString error;
    QStringList capabilities;  // the last EHLO answer's lines without "250-", "250 "
    bool auth_sent = false;    // a login (AUTH) was tried
    // A login was asked for and the server offers none of its mechanisms (or no AUTH at
    // all, when libcurl would go on without one): nothing was tried.
    bool no_login_offered = false;
    // The mechanisms of the AUTH capability (upper case).
    QStringList auth_mechanisms() const;
};

// One SMTP connection of one message. open() connects as smtp_send would (server, port,
// encryption, certificate checks, time-out), reads the capabilities, logs in with the
// request's user and says NOOP; send() hands the message over on the same connection and
// ends it. The connection is always ended without waiting more than a second for the
// server's answer to QUIT. Not for two threads at once; one thread after another is fine.
class SmtpSession {
public:
    explicit SmtpSession(const SmtpRequest& connection);
    ~SmtpSession();
    SmtpSession(const SmtpSession&) = delete;
    SmtpSession& operator=(const SmtpSession&) = delete;

    SmtpProbe open();
    // The envelope and the message of the request (server settings come from open()).
    TransferResult send(const SmtpRequest& message);
    // Connections made so far (1 when send() used the connection of open()).
    long connections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Connects, reads the capabilities and says NOOP without a login (the request's user is
// ignored); no envelope.
SmtpProbe smtp_probe(const SmtpRequest& request);

}  // namespace zeter
