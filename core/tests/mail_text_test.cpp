// The Base64 lines of mail parts: Qt's Base64 cut into lines of 76 characters with CR LF,
// for every padding and line end, appended in place after earlier text, and the same
// whole when the data come in chunks of whole lines.
#include "core/net/mail_text.h"

#include "testsupport/qt_print.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

QByteArray reference_lines(const QByteArray& data) {
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b64.size(); i += 76) out += b64.mid(i, 76) + "\r\n";
    return out;
}

QByteArray sample(qsizetype n) {
    QByteArray b(n, '\0');
    for (qsizetype i = 0; i < n; ++i) b[i] = static_cast<char>((i * 131 + 7) % 256);
    return b;
}

TEST(MailText, Base64LinesForEveryPaddingAndLineEnd) {
    for (qsizetype n = 0; n <= 240; ++n) {
        SCOPED_TRACE(n);
        const QByteArray data = sample(n);
        const QByteArray expected = reference_lines(data);
        EXPECT_EQ(base64_lines(data), expected);
        EXPECT_EQ(base64_lines_size(n), expected.size());
        QByteArray out("Header: x\r\n\r\n");
        append_base64_lines(out, data);
        EXPECT_EQ(out, "Header: x\r\n\r\n" + expected);
    }
}

TEST(MailText, ChunksOfWholeLinesMakeTheSameText) {
    const QByteArray data = sample(57 * 300 + 11);
    QByteArray out;
    for (qsizetype at = 0; at < data.size(); at += 57 * 64) append_base64_lines(out, data.mid(at, 57 * 64));
    EXPECT_EQ(out, reference_lines(data));
}

}  // namespace
}  // namespace zeter
