#pragma once
// The MIME form of one outgoing mail: multipart/mixed with the text part first, every
// part in base64 (the text with CR LF line breaks), header fields folded at 78, the
// subject and names as RFC 2047 words, attachment names as RFC 2231 parameters. Blind
// copies never appear in it: they go only into the envelope.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace zeter {

class Base64FileReader;

struct MimeAttachment {
    QString path;  // the file whose bytes are sent
    QString name;  // its name in the mail
};

struct MimeMessage {
    QString from;   // mailboxes: "naslov@domena" or "Ime <naslov@domena>"
    QStringList to;
    QStringList cc;
    QString subject;
    QString text;
    bool html = false;
    QString notification_to;  // Disposition-Notification-To, empty: no read receipt
    QDateTime date;           // invalid: now
    QString message_id;       // empty: a new one in the sender's domain
    QString boundary;         // empty: a new one
    std::vector<MimeAttachment> attachments;
};

// The message made as it is read: the header blocks are prepared when it opens; each
// attachment is read from its file and encoded ahead on a thread of its own
// (Base64FileReader) while what is ready goes into the reader's buffer, so a large
// message is never whole in memory. Its size is known once it is open.
class MimeStream {
public:
    MimeStream();
    ~MimeStream();
    MimeStream(const MimeStream&) = delete;
    MimeStream& operator=(const MimeStream&) = delete;

    // False, with the reason, when an attachment cannot be opened.
    bool open(const MimeMessage& message, QString* error = nullptr);
    qint64 size() const { return size_; }
    // Up to max bytes of what follows; 0 at the end; -1 with the reason when an attachment
    // cannot be read or no longer has its size.
    qint64 read(char* buffer, qint64 max, QString* error = nullptr);

private:
    struct Piece {
        QByteArray text;  // a header block, or empty for a file
        QString file;
        qint64 file_size = 0;
    };
    void stop();
    // Starts reading the attachment of the piece; false with the reason.
    bool start_reader(const Piece& piece, QString* error);
    std::vector<Piece> pieces_;
    std::size_t piece_ = 0;                    // the piece being read
    std::unique_ptr<Base64FileReader> reader_;  // its text, while an attachment is read
    QByteArray pending_;                       // a header block not yet taken
    qsizetype pending_pos_ = 0;
    qint64 size_ = 0;
};

// The message, lines ending in CR LF. False, with the reason, when an address is no
// mailbox or an attachment cannot be read.
bool write_mime_message(const MimeMessage& message, QByteArray& out, QString* error = nullptr);

// A header parameter as it follows a ";": " name=\"value\"" when the value is short
// printable ASCII without quotes or backslashes, else the RFC 2231 form
// name*=UTF-8''percent-encoded on a continuation line of its own, in numbered pieces
// (name*0*=, name*1*= ...) when it is longer than a line.
QByteArray mime_parameter(const QByteArray& name, const QString& value);

// The subject as the value of its field: words, or encoded words of at most 75
// characters, folded onto continuation lines at 78.
QByteArray mime_subject(const QString& subject);

}  // namespace zeter
