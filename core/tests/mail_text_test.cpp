// The Base64 lines of mail parts: Qt's Base64 cut into lines of 76 characters with CR LF,
// for every padding and line end, appended in place after earlier text, and the same
// whole when the data come in chunks of whole lines, from the vector and the portable
// encoder alike. Encoded words within 75 characters that decode to the text, header
// fields folded at 78, line breaks made CR LF, and the mailboxes an address field accepts
// and refuses.
#include "core/net/base64_lines.h"
#include "core/net/mail_address.h"
#include "core/net/mail_text.h"

#include "testsupport/qt_print.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <vector>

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

// The vector lines (where the processor has them) and the portable ones are Qt's Base64
// for data at any alignment, in whole lines and the padded last one, and nothing is
// written past the length base64_lines_size gives. The data of each size is also an
// allocation of its own, so that a sanitizer sees any read past its end.
TEST(MailText, VectorAndPortableBase64LinesAreTheSame) {
    QByteArray pool(57 * 64 + 64, Qt::Uninitialized);
    QRandomGenerator generator(57);
    for (char& c : pool) c = static_cast<char>(generator.bounded(256));
    std::vector<qsizetype> sizes;
    for (qsizetype n = 0; n <= 57 * 3 + 3; ++n) sizes.push_back(n);
    for (const qsizetype n : {57 * 40 - 1, 57 * 40, 57 * 40 + 1, 57 * 40 + 2, 57 * 64}) sizes.push_back(n);
    using Writer = char* (*)(const char*, qsizetype, char*);
    for (const qsizetype n : sizes) {
        for (const int offset : {-1, 0, 1, 7, 15}) {
            SCOPED_TRACE(testing::Message() << n << " bytes at offset " << offset);
            const QByteArray own = pool.left(n);
            const char* data = offset < 0 ? own.constData() : pool.constData() + offset;
            const QByteArray expected = reference_lines(QByteArray(data, n));
            for (const Writer write : {Writer(write_base64_lines), Writer(write_base64_lines_portable)}) {
                QByteArray out(expected.size() + 16, '#');
                const char* end = write(data, n, out.data());
                EXPECT_EQ(end - out.constData(), expected.size());
                EXPECT_EQ(out.left(expected.size()), expected);
                EXPECT_EQ(out.mid(expected.size()), QByteArray(16, '#'));
            }
        }
    }
}

// What a reader makes of the words: each decoded and joined (blanks between encoded
// words are dropped, RFC 2047 section 6.2).
QString decoded(const QList<QByteArray>& words) {
    QByteArray bytes;
    for (const QByteArray& w : words) {
        EXPECT_TRUE(w.startsWith("=?UTF-8?B?") && w.endsWith("?=")) << w.constData();
        bytes += QByteArray::fromBase64(w.mid(10, w.size() - 12));
    }
    return QString::fromUtf8(bytes);
}

TEST(MailText, EncodedWordsStayWithin75AndNeverCutACharacter) {
    const QString cases[] = {
        QString(2000, QChar(0x10d)),                  // č: 2 bytes each
        QString(300, QChar(0x20ac)),                   // €: 3 bytes each
        QString::fromUtf8("Račun 😀 št. 1 – ") + QString::fromUtf8("😀").repeated(40),  // 4 bytes, a surrogate pair
        QString::fromUtf8("a"),
        QString(),
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(text.left(20).toStdString());
        const QList<QByteArray> words = encoded_words(text);
        for (const QByteArray& w : words) {
            EXPECT_LE(w.size(), 75);
            // Every word decodes to whole characters on its own.
            const QByteArray bytes = QByteArray::fromBase64(w.mid(10, w.size() - 12));
            EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes);
        }
        EXPECT_EQ(decoded(words), text);
    }
}

TEST(MailText, HeaderFieldsAreFoldedAt78) {
    QList<QByteArray> tokens;
    for (int i = 0; i < 40; ++i) tokens << QByteArray("prejemnik") + QByteArray::number(i) + "@podjetje-primer.si,";
    const QByteArray field = folded_header("To", tokens);
    EXPECT_TRUE(field.endsWith("\r\n"));
    QByteArray unfolded = field;
    unfolded.replace("\r\n ", " ");
    EXPECT_EQ(unfolded, "To: " + tokens.join(' ') + "\r\n");
    for (const QByteArray& line : field.chopped(2).split('\n')) EXPECT_LE(line.size(), 79) << line.constData();  // with its CR
    // A token longer than a line is never cut; it stands on a line of its own.
    const QByteArray long_token(120, 'x');
    EXPECT_EQ(folded_header("Subject", {"a", long_token, "b"}), "Subject: a\r\n " + long_token + "\r\n b\r\n");
}

TEST(MailText, SubjectTokensAndLineBreaks) {
    EXPECT_EQ(text_tokens("Račun  1\r\nBcc: x@y.si"), encoded_words(QString::fromUtf8("Račun 1 Bcc: x@y.si")));
    EXPECT_EQ(text_tokens("Invoice 12 for\tyou"), (QList<QByteArray>{"Invoice", "12", "for", "you"}));
    EXPECT_EQ(text_tokens("=?looks?like=?"), encoded_words("=?looks?like=?"));
    EXPECT_EQ(text_tokens(QString(100, 'a')), encoded_words(QString(100, 'a')));  // no line would hold it
    EXPECT_EQ(crlf_line_breaks("a\nb\r\nc\rd\n\n"), "a\r\nb\r\nc\r\nd\r\n\r\n");
}

TEST(MailAddress, MailboxesAsRfc5322WritesThem) {
    struct Case {
        QString text;
        QString name;
        QString address;
    } accepted[] = {
        {"naslov@primer.si", "", "naslov@primer.si"},
        {"  <naslov@primer.si> ", "", "naslov@primer.si"},
        {"Ime Priimek <naslov@primer.si>", "Ime Priimek", "naslov@primer.si"},
        {QString::fromUtf8("Žiga Čuk <ziga.cuk@primer.si>"), QString::fromUtf8("Žiga Čuk"), "ziga.cuk@primer.si"},
        {"\"Priimek, Ime (prodaja)\" <ime+racuni@primer.si>", "Priimek, Ime (prodaja)", "ime+racuni@primer.si"},
        {"\"Ime \\\"Nadimek\\\"\" <a@b.si>", "Ime \"Nadimek\"", "a@b.si"},
        {QString::fromUtf8("info@šola.si"), "", "info@xn--ola-zza.si"},
        {"\"tu je presledek\"@primer.si", "", "\"tu je presledek\"@primer.si"},
    };
    for (const Case& c : accepted) {
        SCOPED_TRACE(c.text.toStdString());
        QString reason;
        const std::optional<MailAddress> m = parse_mailbox(c.text, &reason);
        ASSERT_TRUE(m) << reason.toStdString();
        EXPECT_EQ(m->display_name, c.name);
        EXPECT_EQ(m->address, c.address);
    }
    const QString refused[] = {
        "a@b.si\r\nBcc: vsiljivec@primer.si",
        "a@b.si\nRCPT TO:<x@y.si>",
        QString("a@b.si") + QChar(0) + "x",
        QString("a@b.si") + QChar(0x7f),
        QString("a@b.si") + QChar(0x85),
        "Ime\t<a@b.si>\x01",
        QString(300, 'a') + "@primer.si",
        QString(65, 'a') + "@primer.si",
        "a@" + QString(250, 'b') + ".si",
        "Ime <a@b.si> dodatek",
        "Ime <a@b.si>>",
        "<<a@b.si>",
        "Ime, Priimek <a@b.si>",
        "\"Ime <a@b.si>",
        "a@@b.si",
        "a..b@primer.si",
        ".a@primer.si",
        "a@primer..si",
        "a@-primer.si",
        "a@",
        "@primer.si",
        "brez-afne",
        "",
        QString::fromUtf8("žiga@primer.si"),  // a local part beyond ASCII needs SMTPUTF8
    };
    for (const QString& text : refused) {
        SCOPED_TRACE(text.toStdString());
        QString reason;
        EXPECT_FALSE(parse_mailbox(text, &reason));
        EXPECT_FALSE(reason.isEmpty());
    }
}

TEST(MailAddress, NamesAsHeaderTokens) {
    EXPECT_EQ(mailbox_tokens({"", "a@b.si"}), QList<QByteArray>{"a@b.si"});
    EXPECT_EQ(mailbox_tokens({"Ime Priimek", "a@b.si"}), (QList<QByteArray>{"Ime", "Priimek", "<a@b.si>"}));
    EXPECT_EQ(mailbox_tokens({"Priimek, Ime", "a@b.si"}), (QList<QByteArray>{"\"Priimek, Ime\"", "<a@b.si>"}));
    const QList<QByteArray> t = mailbox_tokens({QString::fromUtf8("Žiga Čuk"), "a@b.si"});
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(decoded({t[0]}), QString::fromUtf8("Žiga Čuk"));
}

}  // namespace
}  // namespace zeter
