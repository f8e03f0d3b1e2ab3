#pragma once
// A loopback SMTP server for tests: Debian's aiosmtpd (run by Debian's own interpreter)
// on a free port of 127.0.0.1, keeping every message it accepts, decoded, for the test
// to read. Started by the constructor, stopped by the destructor.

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
};

struct ReceivedMail {
    QString mail_from;      // envelope sender
    QStringList rcpt_tos;   // envelope recipients
    QString from_name;      // From: header, decoded
    QString from_addr;
    QString to;             // To: header as it stands
    QString bcc;            // Bcc: header (should never be sent)
    QString subject;        // decoded
    QString body;           // decoded text (the plain-text part of a multipart mail)
    std::vector<ReceivedAttachment> attachments;
};

class LoopbackSmtpServer {
public:
    LoopbackSmtpServer();  // throws std::runtime_error when it does not start
    ~LoopbackSmtpServer();
    LoopbackSmtpServer(const LoopbackSmtpServer&) = delete;
    LoopbackSmtpServer& operator=(const LoopbackSmtpServer&) = delete;

    int port() const { return port_; }
    // The messages accepted so far, in order.
    std::vector<ReceivedMail> messages() const;

private:
    QTemporaryDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace zeter::test
