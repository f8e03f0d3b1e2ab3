#pragma once
// A loopback SMTP server for tests: Debian's aiosmtpd (run by Debian's own interpreter)
// on a free port of 127.0.0.1, keeping every message it accepts, decoded, for the test
// to read. Started by the constructor, stopped by the destructor. Options give it TLS
// (STARTTLS or from the first byte, with a certificate of the test authority), logins
// (PLAIN, LOGIN, CRAM-MD5 against one account) and scripted failures.

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

#include <vector>

namespace zeter::test {

struct ReceivedAttachment {
    QString name;     // file name, decoded
    QByteArray data;  // decoded content
    QString content_type;
};

struct ReceivedMail {
    QString mail_from;      // envelope sender
    QStringList rcpt_tos;   // envelope recipients
    QString from_name;      // From: header, decoded
    QString from_addr;
    QString to;             // To: header as it stands
    QString cc;             // Cc: header as it stands
    QString bcc;            // Bcc: header (should never be sent)
    QString subject;        // decoded
    QString body;           // decoded text (the first text part of a multipart mail)
    QString body_type;      // its content type ("text/plain", "text/html")
    QString headers;        // the message's header block as received
    QString auth_login;     // the account that logged in; empty without a login
    bool tls = false;       // the message came over TLS
    QByteArray raw;         // the message's bytes as received
    QByteArray body_bytes;  // the text part's bytes, decoded from its transfer encoding
    QStringList defects;    // what Python's parser found wrong in the message, by kind
    std::vector<ReceivedAttachment> attachments;
};

enum class SmtpTls { None, StartTls, Implicit };

struct SmtpServerOptions {
    SmtpTls tls = SmtpTls::None;
    QString certificate;         // PEM files for TLS
    QString key;
    QStringList mechanisms;      // offered logins: "PLAIN", "LOGIN", "CRAM-MD5"; empty: none
    QString user;                // the one account the logins accept
    QString password;
    bool require_auth = false;   // MAIL refused before a login
    QStringList refuse_rcpt;     // recipients answered 550
    bool drop_after_data = false;  // the connection is cut after the data, without an answer
    QString data_reply;          // instead of "250 OK" (e.g. "554 5.7.1 Zavrnjeno")
    bool silent = false;         // accepts connections and never greets
    bool stall_after_data = false;  // takes the data and never answers it
};

class LoopbackSmtpServer {
public:
    LoopbackSmtpServer();  // throws std::runtime_error when it does not start
    explicit LoopbackSmtpServer(const SmtpServerOptions& options);
    ~LoopbackSmtpServer();
    LoopbackSmtpServer(const LoopbackSmtpServer&) = delete;
    LoopbackSmtpServer& operator=(const LoopbackSmtpServer&) = delete;

    int port() const { return port_; }
    // The messages accepted so far, in order.
    std::vector<ReceivedMail> messages() const;
    // Connections the server has seen so far.
    int connections() const;

private:
    void start(const SmtpServerOptions& options);

    QTemporaryDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace zeter::test
