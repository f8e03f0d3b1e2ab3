#include "mail/service/mime_message.h"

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

QByteArray address(const QString& a) {
    QString t = one_line(a);
    t.remove(u'<').remove(u'>').remove(u',').remove(u';');
    return t.toUtf8();
}

QByteArray rfc5322_date(QDateTime dt) {
    if (!dt.isValid()) dt = QDateTime::currentDateTime();
    const int offset = dt.offsetFromUtc() / 60;
    const QByteArray sign = offset < 0 ? "-" : "+";
    const int a = std::abs(offset);
    return QLocale::c().toString(dt, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + ' ' + sign +
           QByteArray::number(a / 60).rightJustified(2, '0') + QByteArray::number(a % 60).rightJustified(2, '0');
}

QByteArray domain_of(const QString& from) {
    QByteArray domain = address(from).mid(address(from).lastIndexOf('@') + 1);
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
    if (printable_ascii(v) && !v.contains(u'"') && !v.contains(u'\\')) return name + "=\"" + v.toLatin1() + '"';
    return name + "*=UTF-8''" + v.toUtf8().toPercentEncoding();
}

QByteArray mime_subject(const QString& subject) {
    const QString s = one_line(subject);
    if (printable_ascii(s) && s.size() < 70) return s.toLatin1();
    QByteArray out;
    qsizetype i = 0;
    while (i < s.size()) {
        qsizetype n = std::min<qsizetype>(36, s.size() - i);  // 36 UTF-16 units, base64 stays below 75
        if (n < s.size() - i && s.at(i + n - 1).isHighSurrogate()) --n;
        if (!out.isEmpty()) out += "\r\n ";
        out += encoded_word(s.mid(i, n));
        i += n;
    }
    return out;
}

namespace {

QString unreadable(const QString& path, const QString& reason) {
    return QStringLiteral("Priloge %1 ni mogoče prebrati: %2").arg(path, reason);
}

// Whole Base64 lines: 57 bytes make one line of 76 characters.
constexpr qint64 kBlock = 57 * 1024;

}  // namespace

MimeStream::MimeStream() = default;
MimeStream::~MimeStream() = default;

bool MimeStream::open(const MimeMessage& m, QString* error) {
    pieces_.clear();
    at_ = 0;
    block_.clear();
    block_pos_ = 0;
    file_.reset();
    size_ = 0;
    const QByteArray boundary =
        m.boundary.isEmpty() ? "=_" + QUuid::createUuid().toByteArray(QUuid::Id128) : m.boundary.toLatin1();
    QByteArray id = m.message_id.toLatin1();
    if (id.isEmpty()) id = '<' + QUuid::createUuid().toByteArray(QUuid::Id128) + '@' + domain_of(m.from) + '>';
    QByteArray head;
    head += "Date: " + rfc5322_date(m.date) + "\r\n";
    head += "From: " + address(m.from) + "\r\n";
    auto list = [](const QStringList& addresses) {
        QList<QByteArray> parts;
        for (const QString& a : addresses) parts << address(a);
        return parts.join(", ");
    };
    if (!m.to.isEmpty()) head += "To: " + list(m.to) + "\r\n";
    if (!m.cc.isEmpty()) head += "Cc: " + list(m.cc) + "\r\n";
    if (!m.subject.isEmpty()) head += "Subject: " + mime_subject(m.subject) + "\r\n";
    head += "Message-ID: " + id + "\r\n";
    if (!m.notification_to.isEmpty()) head += "Disposition-Notification-To: " + address(m.notification_to) + "\r\n";
    head += "MIME-Version: 1.0\r\n";
    head += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    head += "This is a multi-part message in MIME format.\r\n";
    head += "--" + boundary + "\r\n";
    head += QByteArray("Content-Type: ") + (m.html ? "text/html" : "text/plain") + "; charset=\"UTF-8\"\r\n";
    head += "Content-Transfer-Encoding: base64\r\n\r\n";
    append_base64_lines(head, m.text.toUtf8());
    for (const MimeAttachment& a : m.attachments) {
        QFile f(a.path);
        if (!f.open(QIODevice::ReadOnly)) {
            if (error) *error = unreadable(a.path, f.errorString());
            pieces_.clear();
            return false;
        }
        head += "--" + boundary + "\r\n";
        head += "Content-Type: application/octet-stream; " + mime_parameter("name", a.name) + "\r\n";
        head += "Content-Disposition: attachment; " + mime_parameter("filename", a.name) + "\r\n";
        head += "Content-Transfer-Encoding: base64\r\n\r\n";
        pieces_.push_back({head, {}, 0});
        size_ += head.size();
        head.clear();
        pieces_.push_back({{}, a.path, f.size()});
        size_ += base64_lines_size(f.size());
    }
    head += "--" + boundary + "--\r\n";
    pieces_.push_back({head, {}, 0});
    size_ += head.size();
    return true;
}

// The next piece's header block, or the next encoded block of its file.
bool MimeStream::next_block(QString* error) {
    block_pos_ = 0;
    block_.resize(0);
    while (at_ < pieces_.size()) {
        const Piece& p = pieces_[at_];
        if (p.file.isEmpty()) {
            block_ = p.text;
            ++at_;
            return true;
        }
        if (!file_) {
            file_ = std::make_unique<QFile>(p.file);
            if (!file_->open(QIODevice::ReadOnly)) {
                if (error) *error = unreadable(p.file, file_->errorString());
                return false;
            }
            file_left_ = p.file_size;
        }
        if (file_left_ == 0) {
            file_.reset();
            ++at_;
            continue;
        }
        const qint64 want = std::min(kBlock, file_left_);
        raw_.resize(want);
        qint64 got = 0;
        while (got < want) {
            const qint64 n = file_->read(raw_.data() + got, want - got);
            if (n <= 0) {
                if (error)
                    *error = unreadable(p.file, n < 0 ? file_->errorString() : QStringLiteral("datoteka se je skrajšala"));
                return false;
            }
            got += n;
        }
        file_left_ -= want;
        append_base64_lines(block_, raw_);
        return true;
    }
    return true;  // the end: an empty block
}

qint64 MimeStream::read(char* buffer, qint64 max, QString* error) {
    qint64 done = 0;
    while (done < max) {
        if (block_pos_ >= block_.size()) {
            if (!next_block(error)) return -1;
            if (block_.isEmpty()) break;
        }
        const qint64 n = std::min<qint64>(max - done, block_.size() - block_pos_);
        std::memcpy(buffer + done, block_.constData() + block_pos_, static_cast<std::size_t>(n));
        block_pos_ += n;
        done += n;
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
