// Attachments as a reader gets them, at the sizes where Base64 pads, where a line ends and
// where the blocks read ahead end: sent by send_email_direct to the loopback server,
// decoded there by Python's email parser and here by Qt's strict Base64 reader; every
// line of an attachment is 76 characters but the last, which is padded to four.
#include "mail_fixture.h"

#include "mail/service/poslji_email.h"

#include "testsupport/qt_print.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <vector>

namespace zeter {
namespace {

class AttachmentEncoding : public test::MailFixture {};

QByteArray attachment_bytes(qsizetype size) {
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator generator(static_cast<quint32>(size));
    for (char& c : b) c = static_cast<char>(generator.bounded(256));
    return b;
}

// The text of the attachment's part as received: from its blank line to the next boundary.
QByteArray part_text(const QByteArray& raw, const QString& name) {
    const qsizetype type = raw.indexOf("boundary=\"");
    if (type < 0) return "no boundary";
    const qsizetype start = type + 10;
    const QByteArray boundary = "--" + raw.mid(start, raw.indexOf('"', start) - start);
    const qsizetype header = raw.indexOf("filename=\"" + name.toLatin1() + "\"");
    if (header < 0) return "no part";
    const qsizetype body = raw.indexOf("\r\n\r\n", header) + 4;
    return raw.mid(body, raw.indexOf(boundary, body) - body);
}

// What is wrong with the lines of n bytes' Base64.
QString line_problems(const QByteArray& text, qsizetype n) {
    if (n == 0) return text.isEmpty() ? QString() : QStringLiteral("text for no bytes");
    if (!text.endsWith("\r\n")) return QStringLiteral("no line break at the end");
    const QList<QByteArray> lines = text.chopped(2).split('\n');
    const qsizetype digits = (n + 2) / 3 * 4;
    if (lines.size() != (digits + 75) / 76) return QStringLiteral("%1 lines").arg(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (i + 1 < lines.size() && !line.endsWith('\r')) return QStringLiteral("bare line feed in line %1").arg(i);
        if (line.endsWith('\r')) line.chop(1);
        const qsizetype want = i + 1 < lines.size() ? 76 : digits - 76 * i;
        if (line.size() != want) return QStringLiteral("line %1 has %2 characters").arg(i).arg(line.size());
    }
    const qsizetype pads = text.chopped(2).size() - text.chopped(2).indexOf('=');
    const qsizetype want_pads = (3 - n % 3) % 3;
    if (text.contains('=') ? pads != want_pads : want_pads != 0) return QStringLiteral("padding");
    return {};
}

TEST_F(AttachmentEncoding, EverySizeArrivesWholeInLinesOf76) {
    auto smtp = server({});
    configure(smtp->port(), 0);
    const qsizetype block = 57 * 4096;  // one block read ahead
    const std::vector<qsizetype> sizes = {0,         1,     2,         3,         4,          56,
                                          57,        58,    57 * 3,    57 * 3 + 1, 57 * 3 + 2, block - 1,
                                          block,     block + 1, 4 * block + 58, 5 * block + 2};
    SendEmailDirect o;
    o.Zadeva = "Priloge";
    o.Prejemnik = "prejemnik@example.com";
    o.Opis = "Besedilo";
    o.NoParam = true;
    o.BrezPosiljatelja = true;
    std::vector<QByteArray> contents;
    for (const qsizetype n : sizes) {
        contents.push_back(attachment_bytes(n));
        o.Files << file(QStringLiteral("priloga_%1.bin").arg(n), contents.back());
    }
    EXPECT_EQ(send_email_direct(o), o.Files.join(u'#'));
    ASSERT_EQ(smtp->messages().size(), 1u);
    const test::ReceivedMail m = smtp->messages()[0];
    EXPECT_TRUE(m.defects.isEmpty()) << m.defects.join(',').toStdString();
    ASSERT_EQ(m.attachments.size(), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const QString name = QStringLiteral("priloga_%1.bin").arg(sizes[i]);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(m.attachments[i].name, name);
        EXPECT_TRUE(m.attachments[i].data == contents[i]) << "Python's reading has " << m.attachments[i].data.size();
        const QByteArray text = part_text(m.raw, name);
        EXPECT_EQ(line_problems(text, sizes[i]), QString());
        const auto decoded = QByteArray::fromBase64Encoding(QByteArray(text).replace("\r\n", ""),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        EXPECT_EQ(decoded.decodingStatus, QByteArray::Base64DecodingStatus::Ok);
        EXPECT_TRUE(decoded.decoded == contents[i]);
    }
}

}  // namespace
}  // namespace zeter
