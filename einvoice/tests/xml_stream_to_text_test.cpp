// xml_stream_to_text of the core library, which the e-SLOG loaders read through.

#include "core/text/xml_stream_to_text.h"

#include <QBuffer>
#include <QStringEncoder>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Checks how xml_stream_to_text turns a stream into text: which encoding it picks, how it ends
// lines and what a failure gives. text_of puts the bytes into an open QBuffer, using a copy
// because QBuffer needs an array it can write to.
QString text_of(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return xml_stream_to_text(&buffer);
}

const QString k_word = QString::fromUtf8("čšž ČŠŽ");

TEST(XmlStreamToText, EncodingFromMarkOrDeclaration) {
    // The same word in both encodings; reading either as the other would not give k_word.
    const QByteArray cp1250 = QStringEncoder("windows-1250").encode(k_word);
    const QByteArray utf8 = k_word.toUtf8();
    struct Case {
        const char* what;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"mark wins over the declaration", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1250\"?>" + utf8,
         "<?xml version=\"1.0\" encoding=\"windows-1250\"?>" + k_word},
        {"declared Windows-1250", "<?xml version=\"1.0\" encoding=\"windows-1250\"?>" + cp1250,
         "<?xml version=\"1.0\" encoding=\"windows-1250\"?>" + k_word},
        {"declared utf-8", "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + utf8,
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + k_word},
        {"no encoding named", "<?xml version=\"1.0\"?>" + utf8, "<?xml version=\"1.0\"?>" + k_word},
        {"declaration at the 9th character", "        <?xml version=\"1.0\"?>" + utf8,
         "        <?xml version=\"1.0\"?>" + k_word},
        // From the 10th character on it is no declaration: the system code page.
        {"declaration at the 12th character", "           <?xml version=\"1.0\"?>" + cp1250,
         "           <?xml version=\"1.0\"?>" + k_word},
        {"no declaration", cp1250, k_word},
        {"UTF-16 with a mark", QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom).encode(k_word),
         k_word},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The input has no line end, yet the text gets one.
        EXPECT_EQ(text_of(c.bytes), c.text + "\r\n");
    }
}

TEST(XmlStreamToText, LinesEndWithCrLf) {
    // A lone CR, a lone LF and the pair each count as one line end.
    EXPECT_EQ(text_of("a\rb\nc\r\nd"), "a\r\nb\r\nc\r\nd\r\n");
    // A line end already there is not doubled.
    EXPECT_EQ(text_of("a\r\n"), "a\r\n");
    EXPECT_EQ(text_of("\n\n"), "\r\n\r\n");
    EXPECT_EQ(text_of(""), "");
}

TEST(XmlStreamToText, FailuresGiveTheEmptyText) {
    EXPECT_EQ(xml_stream_to_text(nullptr), "");
    // Never opened, so it cannot be read.
    QBuffer closed;
    EXPECT_EQ(xml_stream_to_text(&closed), "");
    // 0xC4 starts a two-byte character that never ends; the whole text is given up, not just that
    // character.
    EXPECT_EQ(text_of("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\xC4"), "");  // broken UTF-8
}

TEST(XmlStreamToText, ReadsFromTheStart) {
    QByteArray bytes = "<a/>";
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Reading on from here would give only the last character.
    buffer.seek(3);
    EXPECT_EQ(xml_stream_to_text(&buffer), "<a/>\r\n");
}

}  // namespace
}  // namespace zeter
