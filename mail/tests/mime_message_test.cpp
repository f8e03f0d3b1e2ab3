// The message read as it goes out is byte for byte the message made whole, however it
// is read, also when it is opened again midway; an attachment that cannot be opened or
// shrinks while it is read stops it with the file's name.
#include "mail/service/mime_message.h"

#include "testsupport/qt_print.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

class MimeStreamTest : public ::testing::Test {
protected:
    QString file(const QString& name, qsizetype size) {
        QByteArray b(size, '\0');
        for (qsizetype i = 0; i < size; ++i) b[i] = static_cast<char>((i * 7 + i / 251) % 256);
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
        return path;
    }
    MimeMessage message() {
        MimeMessage m;
        m.from = "posiljatelj@example.com";
        m.to = {"prejemnik@example.com"};
        m.subject = QString::fromUtf8("Računi");
        m.text = "Besedilo";
        m.date = QDateTime(QDate(2026, 12, 17), QTime(8, 0), Qt::UTC);
        m.message_id = "<1@example.com>";
        m.boundary = "=_meja";
        return m;
    }
    QTemporaryDir dir_;
};

TEST_F(MimeStreamTest, ReadInAnyPiecesItIsTheWholeMessage) {
    MimeMessage m = message();
    for (const auto& [name, size] : std::vector<std::pair<QString, qsizetype>>{
             {"prazna.bin", 0},
             {"ena.bin", 1},
             {"blok.bin", 57 * 1024 + 5},
             {QString::fromUtf8("velika č.bin"), 3 * 57 * 1024},
             {"vecja.bin", 6 * 1024 * 1024 + 1}})  // many blocks, more than are read ahead
        m.attachments.push_back({file(name, size), name});
    QByteArray whole;
    ASSERT_TRUE(write_mime_message(m, whole));
    EXPECT_TRUE(whole.endsWith("--=_meja--\r\n"));
    // Each attachment is its bytes in Base64 lines of 76 characters.
    for (const MimeAttachment& a : m.attachments) {
        QFile f(a.path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray encoded = f.readAll().toBase64();
        QByteArray lines;
        for (qsizetype i = 0; i < encoded.size(); i += 76) lines += encoded.mid(i, 76) + "\r\n";
        const QByteArray part = "Content-Transfer-Encoding: base64\r\n\r\n" + lines + "--=_meja";
        EXPECT_TRUE(whole.contains(part)) << a.name.toStdString();
    }
    for (const qint64 piece : {qint64(1), qint64(7), qint64(65536), qint64(1) << 30}) {
        SCOPED_TRACE(piece);
        MimeStream s;
        ASSERT_TRUE(s.open(m));
        EXPECT_EQ(s.size(), whole.size());
        QByteArray read;
        QByteArray buffer(static_cast<qsizetype>(std::min<qint64>(piece, 1 << 20)), '\0');
        for (;;) {
            const qint64 n = s.read(buffer.data(), buffer.size());
            ASSERT_GE(n, 0);
            if (n == 0) break;
            read.append(buffer.constData(), n);
        }
        EXPECT_TRUE(read == whole) << "sizes " << read.size() << " and " << whole.size();
    }
}

// The attachment is read ahead on a thread of its own: a stream opened again in the
// middle of an attachment starts the message again, and one destroyed there stops its
// reading.
TEST_F(MimeStreamTest, OpenedAgainOrLeftInAnAttachmentItStartsAgainOrStops) {
    MimeMessage m = message();
    m.attachments.push_back({file("velika.bin", 8 * 1024 * 1024 + 3), "velika.bin"});
    QByteArray whole;
    ASSERT_TRUE(write_mime_message(m, whole));
    QByteArray buffer(100000, '\0');
    {
        MimeStream left;
        ASSERT_TRUE(left.open(m));
        ASSERT_EQ(left.read(buffer.data(), buffer.size()), buffer.size());
    }
    MimeStream s;
    ASSERT_TRUE(s.open(m));
    ASSERT_EQ(s.read(buffer.data(), buffer.size()), buffer.size());
    ASSERT_TRUE(s.open(m));
    QByteArray read;
    for (qint64 n = 0; (n = s.read(buffer.data(), buffer.size())) > 0;) read.append(buffer.constData(), n);
    EXPECT_TRUE(read == whole) << "sizes " << read.size() << " and " << whole.size();
}

TEST_F(MimeStreamTest, AnAttachmentThatCannotBeReadStopsTheMessage) {
    MimeMessage m = message();
    m.attachments.push_back({dir_.filePath("ni.bin"), "ni.bin"});
    MimeStream s;
    QString error;
    EXPECT_FALSE(s.open(m, &error));
    EXPECT_TRUE(error.startsWith("Priloge " + dir_.filePath("ni.bin") + " ni mogoče prebrati: ")) << error.toStdString();

    m.attachments = {{file("krajsa.bin", 300000), "krajsa.bin"}};
    ASSERT_TRUE(s.open(m, &error));
    ASSERT_TRUE(QFile::resize(dir_.filePath("krajsa.bin"), 1000));
    QByteArray buffer(65536, '\0');
    qint64 n = 0;
    while ((n = s.read(buffer.data(), buffer.size(), &error)) > 0) {
    }
    EXPECT_EQ(n, -1);
    EXPECT_EQ(error, "Priloge " + dir_.filePath("krajsa.bin") + " ni mogoče prebrati: datoteka se je skrajšala");
}

}  // namespace
}  // namespace zeter
