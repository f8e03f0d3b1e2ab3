/*
 * Builds one outgoing mail as a list of pieces, header blocks held in memory and attachments held
 * by path, and hands it out through read() in order. open() checks the addresses, prepares the
 * pieces and adds up the encoded size; read() then walks the pieces and encodes one file at a
 * time. write_mime_message drives the same stream into a single byte array.
 */
#include "mail/service/mime_message.h"

#include "mail/service/base64_file_reader.h"

#include "core/net/base64_lines.h"
#include "core/net/mail_address.h"
#include "core/net/mail_text.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUuid>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace zeter {

namespace {

// The mailboxes of a field as header tokens, the last token of each but the last with ",".
bool mailbox_list(const QStringList& entries, QList<QByteArray>& tokens, QString* error) {
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QString reason;
        const std::optional<MailAddress> m = parse_mailbox(entries.at(i), &reason);
        if (!m) {
            if (error) *error = QStringLiteral("Naslov %1 ni veljaven: %2.").arg(one_line(entries.at(i)), reason);
            return false;
        }
        QList<QByteArray> t = mailbox_tokens(*m);
        // The comma joins the mailbox's last token instead of being a token of its own; three
        // entries get two commas.
        if (i + 1 < entries.size()) t.last() += ',';
        tokens << t;
    }
    return true;
}

QString bare_address(const QString& a) {
    const std::optional<MailAddress> m = parse_mailbox(a);
    return m ? m->address : one_line(a);
}

QByteArray rfc5322_date(QDateTime dt) {
    if (!dt.isValid()) dt = QDateTime::currentDateTime();
    // The offset becomes hours and minutes: 5400 seconds are 90 minutes, written +0130, and -12600
    // are -210, written -0330. The sign is taken off first, since / and % of a negative number
    // would put a minus into both parts.
    const int offset = dt.offsetFromUtc() / 60;
    const QByteArray sign = offset < 0 ? "-" : "+";
    const int a = std::abs(offset);
    // The C locale keeps day and month names English, as the mail date format demands, whatever
    // the user's language.
    return QLocale::c().toString(dt, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + ' ' + sign +
           QByteArray::number(a / 60).rightJustified(2, '0') + QByteArray::number(a % 60).rightJustified(2, '0');
}

QByteArray domain_of(const QString& from) {
    const QByteArray a = bare_address(from).toUtf8();
    // Without an @ lastIndexOf gives -1, so the whole text is taken from position 0.
    QByteArray domain = a.mid(a.lastIndexOf('@') + 1);
    QByteArray clean;
    for (const char c : domain)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') clean += c;
    return clean.isEmpty() ? QByteArray("localhost") : clean;
}

bool printable_ascii(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
    return true;
}

}  // namespace

QByteArray mime_parameter(const QByteArray& name, const QString& value) {
    const QString v = one_line(value);
    if (printable_ascii(v) && !v.contains(u'"') && !v.contains(u'\\') && v.size() <= 60)
        return " " + name + "=\"" + v.toLatin1() + '"';
    // RFC 2231: the UTF-8 bytes percent-encoded, in numbered pieces of one line each,
    // never cut inside a %XX.
    QList<QByteArray> pieces;
    QByteArray piece;
    // Whole characters per piece: a reader decodes each piece on its own.
    for (qsizetype i = 0; i < v.size();) {
        // A surrogate pair is taken as two units, since half of it has no UTF-8 form.
        const qsizetype n = v.at(i).isHighSurrogate() && i + 1 < v.size() ? 2 : 1;
        const QByteArray c = v.mid(i, n).toUtf8().toPercentEncoding();
        // The cut comes before the character that would pass 60. One character takes at most 12
        // bytes here (four times %XX), so it always fits into a new piece.
        if (piece.size() + c.size() > 60) pieces << piece, piece.clear();
        piece += c;
        i += n;
    }
    pieces << piece;
    // A single piece carries no number: "č.pdf" as filename gives filename*=UTF-8''%C4%8D.pdf on
    // its own line.
    if (pieces.size() == 1) return "\r\n " + name + "*=UTF-8''" + pieces[0];
    QByteArray out;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // The charset stands only in piece 0; the later ones continue its value.
        out += "\r\n " + name + '*' + QByteArray::number(i) + "*=" + (i == 0 ? "UTF-8''" : "") + pieces[i];
        if (i + 1 < pieces.size()) out += ';';
    }
    return out;
}

QByteArray mime_subject(const QString& subject) {
    // "Subject: " takes 9 of the 78 characters, so 69 are left for the first line. The same 9 are
    // cut off below, after the closing CR LF.
    QByteArray field = folded_header("Subject", text_tokens(subject, 78 - 9));
    field.chop(2);
    return field.mid(9);  // without "Subject: "
}

MimeStream::MimeStream() = default;
MimeStream::~MimeStream() = default;

// Rewinds the reading state only; open() clears pieces_ and size_ itself.
void MimeStream::stop() {
    reader_.reset();
    piece_ = 0;
    pending_.clear();
    pending_pos_ = 0;
}

bool MimeStream::open(const MimeMessage& m, QString* error) {
    stop();
    pieces_.clear();
    size_ = 0;
    // Every part is base64, where "=_" cannot occur, so a boundary made here never appears inside
    // a part.
    const QByteArray boundary =
        m.boundary.isEmpty() ? "=_" + QUuid::createUuid().toByteArray(QUuid::Id128) : m.boundary.toLatin1();
    QByteArray id = m.message_id.toLatin1();
    if (id.isEmpty()) id = '<' + QUuid::createUuid().toByteArray(QUuid::Id128) + '@' + domain_of(m.from) + '>';
    QByteArray head;
    head += "Date: " + rfc5322_date(m.date) + "\r\n";
    QList<QByteArray> from, to, cc, notify;
    // The first invalid address ends the open with its reason, while there are still no pieces to
    // read.
    if (!mailbox_list({m.from}, from, error) || !mailbox_list(m.to, to, error) || !mailbox_list(m.cc, cc, error) ||
        (!m.notification_to.isEmpty() && !mailbox_list({m.notification_to}, notify, error)))
        return false;
    head += folded_header("From", from);
    // Only blind copies: the field still stands, as RFC 5322 asks of a message.
    if (to.isEmpty() && cc.isEmpty()) head += "To: undisclosed-recipients:;\r\n";
    if (!to.isEmpty()) head += folded_header("To", to);
    if (!cc.isEmpty()) head += folded_header("Cc", cc);
    if (!m.subject.trimmed().isEmpty()) head += folded_header("Subject", text_tokens(m.subject, 78 - 9));
    head += "Message-ID: " + id + "\r\n";
    if (!notify.isEmpty()) head += folded_header("Disposition-Notification-To", notify);
    head += "MIME-Version: 1.0\r\n";
    head += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    head += "This is a multi-part message in MIME format.\r\n";
    head += "--" + boundary + "\r\n";
    head += QByteArray("Content-Type: ") + (m.html ? "text/html" : "text/plain") + "; charset=\"UTF-8\"\r\n";
    head += "Content-Transfer-Encoding: base64\r\n\r\n";
    append_base64_lines(head, crlf_line_breaks(m.text).toUtf8());
    // Each attachment closes the header block gathered so far and adds a file piece after it. The
    // file is opened here only to test it and take its size; the reader opens it again later and
    // is given that size, on which the announced total rests.
    for (const MimeAttachment& a : m.attachments) {
        QFile f(a.path);
        if (!f.open(QIODevice::ReadOnly)) {
            if (error) *error = unreadable_attachment(a.path, f.errorString());
            pieces_.clear();
            return false;
        }
        head += "--" + boundary + "\r\n";
        head += "Content-Type: application/octet-stream;" + mime_parameter("name", a.name) + "\r\n";
        head += "Content-Disposition: attachment;" + mime_parameter("filename", a.name) + "\r\n";
        head += "Content-Transfer-Encoding: base64\r\n\r\n";
        pieces_.push_back({head, {}, 0});
        size_ += head.size();
        head.clear();
        pieces_.push_back({{}, a.path, f.size()});
        size_ += base64_lines_size(f.size());
    }
    // The closing boundary also ends the text part when there are no attachments.
    head += "--" + boundary + "--\r\n";
    pieces_.push_back({head, {}, 0});
    size_ += head.size();
    return true;
}

bool MimeStream::start_reader(const Piece& p, QString* error) {
    try {
        reader_ = std::make_unique<Base64FileReader>(p.file, p.file_size);
    } catch (const std::exception& e) {
        if (error) *error = unreadable_attachment(p.file, QString::fromLocal8Bit(e.what()));
        return false;
    }
    return true;
}

// Each turn serves the first source that applies: the rest of a header block, the running file
// reader, then the next piece. The loop ends when the buffer is full or the pieces run out.
qint64 MimeStream::read(char* buffer, qint64 max, QString* error) {
    qint64 done = 0;
    while (done < max) {
        if (pending_pos_ < pending_.size()) {
            const qint64 n = std::min<qint64>(max - done, pending_.size() - pending_pos_);
            std::memcpy(buffer + done, pending_.constData() + pending_pos_, static_cast<std::size_t>(n));
            pending_pos_ += n;
            done += n;
            continue;
        }
        if (reader_) {
            const qint64 n = reader_->read(buffer + done, max - done, error);
            if (n < 0) return -1;
            done += n;
            // piece_ moves past a file only at its end, but past a header block as soon as it is
            // taken into pending_.
            if (n == 0) {
                reader_.reset();
                ++piece_;
            }
            continue;
        }
        if (piece_ >= pieces_.size()) break;
        const Piece& p = pieces_[piece_];
        if (p.file.isEmpty()) {
            pending_ = p.text;
            pending_pos_ = 0;
            ++piece_;
            continue;
        }
        if (!start_reader(p, error)) return -1;
    }
    return done;
}

bool write_mime_message(const MimeMessage& m, QByteArray& out, QString* error) {
    out.clear();
    MimeStream stream;
    if (!stream.open(m, error)) return false;
    out.resize(stream.size());
    qint64 got = 0;
    while (got < stream.size()) {
        const qint64 n = stream.read(out.data() + got, stream.size() - got, error);
        // Zero means the pieces ended before the announced size. read() gives a reason only with
        // -1, so this case gets its own text.
        if (n <= 0) {
            if (n == 0 && error) *error = QStringLiteral("Sporočila ni mogoče sestaviti.");
            out.clear();
            return false;
        }
        got += n;
    }
    return true;
}

}  // namespace zeter
