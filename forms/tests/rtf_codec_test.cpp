// The RTF reader and writer: round trips under each code page, texts of other writers
// (pandoc, hand-written fixtures), and bad input that must leave the document alone.
#include "forms/richtext/rtf_reader.h"
#include "forms/richtext/rtf_writer.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include "testsupport/qt_print.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

// One line per run: paragraph number, alignment, bullet, then the run's text and format.
QStringList summary(const QTextDocument& doc) {
    // Turning a document into lines of text lets two documents be compared with one EXPECT_EQ, and
    // a failure shows which run differs. A red run in the second paragraph reads "1 l li0 fi0 ri0
    // [rdeče]  14pt #ff0000".
    QStringList out;
    int n = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next(), ++n) {
        // The mask drops the vertical alignment bits. A block with no alignment set falls through
        // to "l", the same as one aligned left.
        const auto align = b.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        const QString para = QStringLiteral("%1 %2%3 li%4 fi%5 ri%6")
                                 .arg(n)
                                 .arg(align & Qt::AlignHCenter   ? "c"
                                      : align & Qt::AlignJustify ? "j"
                                      : align & Qt::AlignRight   ? "r"
                                                                 : "l")
                                 .arg(b.textList() ? " *" : "")
                                 .arg(b.blockFormat().leftMargin())
                                 .arg(b.blockFormat().textIndent())
                                 .arg(b.blockFormat().rightMargin());
        // A paragraph without runs would otherwise leave no line, and a lost empty paragraph would
        // go unnoticed.
        if (b.begin().atEnd())
            out << para + " (empty)";
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            QString fmt;
            // DemiBold and heavier all count as bold, since RTF's \b is only on or off.
            if (f.fontWeight() >= QFont::DemiBold)
                fmt += "b";
            if (f.fontItalic())
                fmt += "i";
            if (f.fontUnderline())
                fmt += "u";
            if (f.fontStrikeOut())
                fmt += "s";
            // The size brings its own leading space, so a run without any style has two spaces
            // after its bracket, as the expected strings below show.
            fmt += QStringLiteral(" %1pt").arg(f.fontPointSize());
            // Only a colour that was set is listed, so a run in the default colour differs from
            // one that was explicitly made black.
            if (f.hasProperty(QTextFormat::ForegroundBrush))
                fmt += " " + f.foreground().color().name();
            out << para + " [" + it.fragment().text() + "] " + fmt;
        }
    }
    return out;
}

QString plain(const QTextDocument& doc) { return doc.toPlainText(); }

// Each run starts from a new format at 10 points, so nothing carries over from the run before it.
// The callback runs after the size is set and may replace it, as the 16 point run does.
void add(QTextCursor& c, const QString& text, void (*set)(QTextCharFormat&)) {
    QTextCharFormat f;
    f.setFontPointSize(10);
    set(f);
    c.insertText(text, f);
}

// Bold, italic, underline, strike-through, a size, a colour, each alignment, a bulleted
// and an indented paragraph, Slovenian letters and characters no code page holds.
void fill_sample(QTextDocument& doc) {
    // The first runs go into the block every document already has; each later paragraph is opened
    // with its own block format.
    QTextCursor c(&doc);
    add(c, "Krepko ", [](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); });
    add(c, "ležeče ", [](QTextCharFormat& f) { f.setFontItalic(true); });
    add(c, "podčrtano ", [](QTextCharFormat& f) { f.setFontUnderline(true); });
    add(c, "prečrtano", [](QTextCharFormat& f) { f.setFontStrikeOut(true); });
    QTextBlockFormat centre;
    centre.setAlignment(Qt::AlignHCenter);
    c.insertBlock(centre);
    add(c, "čšžČŠŽ", [](QTextCharFormat& f) {
        f.setFontPointSize(16);
        f.setForeground(QColor(200, 10, 20));
    });
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    c.insertBlock(right);
    add(c, "desno {oklepaj} \\ €\t→ 😀", [](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); f.setFontItalic(true); });
    QTextBlockFormat justify;
    justify.setAlignment(Qt::AlignJustify);
    justify.setLeftMargin(40);
    // A negative indent makes a hanging first line, which checks that signed values survive the
    // trip.
    justify.setTextIndent(-20);
    justify.setRightMargin(12);
    c.insertBlock(justify);
    add(c, "poravnano", [](QTextCharFormat& f) { f.setForeground(QColor(0, 0, 255)); });
    // createList turns the block at the cursor into a list item, so a fresh block is needed first;
    // without it "poravnano" would become the bullet.
    c.insertBlock(QTextBlockFormat());
    c.createList(QTextListFormat::ListDisc);
    add(c, "alineja", [](QTextCharFormat&) {});
    // A block with a default format does not belong to the list, so the bullets end here.
    c.insertBlock(QTextBlockFormat());
    add(c, "navadno", [](QTextCharFormat&) {});
}

// The same document must come back whole whichever page it is written in, even when the page lacks
// some of its letters. The comparison goes through summary, so runs, alignments, margins, bullets
// and colours all count.
TEST(RtfCodec, RoundTripKeepsFormatsAndLettersUnderEachCodePage) {
    QTextDocument original;
    fill_sample(original);
    for (const int page : {1250, 1252, 65001}) {
        SCOPED_TRACE(page);
        const QByteArray rtf = write_rtf(original, page);
        EXPECT_TRUE(rtf.contains("\\ansicpg" + QByteArray::number(page)));
        for (const char ch : rtf)
            ASSERT_TRUE(static_cast<unsigned char>(ch) < 0x80) << rtf.constData();
        QTextDocument back;
        QString error;
        ASSERT_TRUE(read_rtf(rtf, back, &error)) << error.toStdString();
        EXPECT_EQ(summary(back), summary(original)) << rtf.constData();
        // Written once more, the text is the same: nothing drifts.
        EXPECT_EQ(write_rtf(back, page), rtf);
    }
    // Letters of the page are bytes of the page, others \u escapes.
    EXPECT_TRUE(write_rtf(original, 1250).contains("\\'e8\\'9a\\'9e"));
    // Page 1252 has š and ž at 9a and 9e but no č, which is therefore written as its code point,
    // 269, with "?" as the fallback for old readers. Under 65001 all three letters take this form:
    // 269, 353 and 382.
    EXPECT_TRUE(write_rtf(original, 1252).contains("\\u269?\\'9a\\'9e"));
    EXPECT_TRUE(write_rtf(original, 65001).contains("\\u269?\\u353?\\u382?"));
}

TEST(RtfCodec, EmptyParagraphsSurvive) {
    QTextDocument original;
    // Four paragraphs: an empty one, the text, and two more empty ones. The last is the easiest to
    // lose, as nothing follows it.
    original.setPlainText("\nsredina\n\n");
    QTextDocument back;
    ASSERT_TRUE(read_rtf(write_rtf(original), back));
    EXPECT_EQ(plain(back), "\nsredina\n\n");
    original.setPlainText("");
    // The old text shows that reading an empty document really replaces the content, since a
    // reader that did nothing would leave the "x".
    back.setPlainText("x");
    ASSERT_TRUE(read_rtf(write_rtf(original), back));
    EXPECT_EQ(plain(back), "");
}

// Control characters have no place in RTF text: the reader drops those the writer leaves
// out, so read, save and read again give the same text.
TEST(RtfCodec, ControlCharactersAreDroppedAlikeOnBothSides) {
    const QByteArray inputs[] = {
        QByteArray("{\\rtf1 a\x02" "b\x7f" "c\\'01d\\u2 e\\u127 f\\u-4?g\\tab h\\par}"),
        QByteArray("{\\rtf1\\ansi\\ansicpg65001 x\\'1by\\'7fz\\par}"),
    };
    const QString expected[] = {QStringLiteral("abcdg\th"), QStringLiteral("xyz")};
    for (int i = 0; i < 2; ++i) {
        QTextDocument first;
        ASSERT_TRUE(read_rtf(inputs[i], first));
        EXPECT_EQ(first.toRawText(), expected[i]) << inputs[i].toStdString();
        // The second trip compares raw text with raw text, so a character dropped by only one side
        // would show here.
        QTextDocument second;
        ASSERT_TRUE(read_rtf(write_rtf(first), second));
        EXPECT_EQ(second.toRawText(), first.toRawText());
    }
}

TEST(RtfCodec, ReadsHandWrittenTexts) {
    struct Case {
        const char* name;
        QByteArray rtf;
        QString text;
    } cases[] = {
        {"1250 bytes in a font of charset 238",
         "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fnil\\fcharset238 Tahoma;}}\\f0\\fs20 "
         "\\'e8\\'9a\\'9e\\'c8\\'8a\\'8e\\par}",
         "čšžČŠŽ"},
        {"1252 bytes and \\u with a one-byte fallback",
         "{\\rtf1\\ansi\\ansicpg1252\\uc1 \\u269\\'e8\\'9a\\'9e\\u268?\\'8a\\'8e\\par}", "čšžČŠŽ"},
        {"charset 238 fonts under a 1252 document", "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f1\\fcharset238 Arial;}}\\f1 \\'e8\\par}",
         "č"},
        {"65001: hex bytes are UTF-8", "{\\rtf1\\ansi\\ansicpg65001 \\'c4\\'8d\\'c5\\'a1\\'c5\\'be\\par}", "čšž"},
        {"\\uc2 skips two fallback bytes", "{\\rtf1\\ansi\\uc2\\u268\\'c4\\'8c\\u-10179??\\u-8704??x}", "Č😀x"},
        {"no \\ansicpg: the suite's page 1250", "{\\rtf1\\ansi \\'9a\\par}", "š"},
        {"unknown words and destinations skipped",
         "{\\rtf1\\foo123 A{\\*\\unknowndest secret}B{\\stylesheet{\\s0 Normal;}}C\\blah D{\\info{\\title T}}}",
         "ABCD"},
        {"pictures skipped, text around kept", "{\\rtf1 pred{\\pict\\pngblip\\picw10 89504e470d0a1a0a}po}", "predpo"},
        {"\\bin data skipped", "{\\rtf1 a{\\*\\objdata\\bin4 }{}\\}b}", "ab"},
        {"hyperlink shows its text", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt povezava}}}",
         "povezava"},
        {"escapes and symbols", "{\\rtf1 \\{x\\}\\\\\\tab y\\line z\\~\\emdash\\par}", "{x}\\\ty\u2028z\u00a0\u2014"},
        {"trailing NUL after the document", QByteArray("{\\rtf1 x}\r\n\0", 12), "x"},
    };
    for (const auto& c : cases) {
        QTextDocument doc;
        QString error;
        ASSERT_TRUE(read_rtf(c.rtf, doc, &error)) << c.name << ": " << error.toStdString();
        // Raw: line separators and no-break spaces stay as they are.
        EXPECT_EQ(doc.toRawText(), c.text) << c.name;
    }
}

// The state must last as long as RTF says. \pard resets the paragraph but not the characters, so
// \fs28, which is 14 points in half-points, holds to the end. "dve" has no \pard and stays a
// bullet with the indents of "ena", while the \pard before "konec" ends the list.
TEST(RtfCodec, ReadsFormatsColoursFontsAndBulletsOfOtherWriters) {
    // As the platform's rich edit writes a formatted note.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1250\\deff0\\deflang1060{\\fonttbl{\\f0\\fnil\\fcharset238 Tahoma;}"
        "{\\f1\\fnil\\fcharset2 Symbol;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
        "\\viewkind4\\uc1\\pard\\qc\\f0\\fs28 Naslov\\par\r\n"
        "\\pard\\b Krepko\\b0  \\i le\\'9eee\\i0  \\ul pod\\ulnone  \\cf1 rde\\'e8e\\cf0\\par\r\n"
        "\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-200\\li400 ena\\par\r\n"
        "{\\pntext\\f1\\'B7\\tab}dve\\par\r\n"
        "\\pard\\qr konec\\par\r\n}\r\n";
    QTextDocument doc;
    ASSERT_TRUE(read_rtf(rtf, doc));
    const QStringList s = summary(doc);
    // Indents are twips turned into pixels at 96 per inch: 400 / 15 gives 26.6667 and -200 / 15
    // gives -13.3333. The lone spaces are runs of their own because the first space after \b0 ends
    // the word and only the second is text. The bullet sign and tab of \pntext must not show up in
    // the text. Colour 1 is red because the empty first entry of the table is number 0.
    EXPECT_EQ(s, (QStringList{"0 c li0 fi0 ri0 [Naslov]  14pt", "1 l li0 fi0 ri0 [Krepko] b 14pt",
                              "1 l li0 fi0 ri0 [ ]  14pt", "1 l li0 fi0 ri0 [ležee] i 14pt",
                              "1 l li0 fi0 ri0 [ ]  14pt", "1 l li0 fi0 ri0 [pod] u 14pt",
                              "1 l li0 fi0 ri0 [ ]  14pt", "1 l li0 fi0 ri0 [rdeče]  14pt #ff0000",
                              "2 l * li26.6667 fi-13.3333 ri0 [ena]  14pt", "3 l * li26.6667 fi-13.3333 ri0 [dve]  14pt",
                              "4 r li0 fi0 ri0 [konec]  14pt"}))
        << s.join('\n').toStdString();
    // The family comes from the font table, without the space and semicolon around the name.
    EXPECT_EQ(doc.begin().begin().fragment().charFormat().fontFamilies().toStringList(), QStringList{"Tahoma"});
}

TEST(RtfCodec, ReadsPandocOutput) {
    const QString pandoc = QStandardPaths::findExecutable("pandoc");
    // A missing pandoc fails the test instead of skipping it, so the check cannot silently drop
    // out.
    ASSERT_FALSE(pandoc.isEmpty()) << "pandoc is not installed (scripts/bootstrap installs it)";
    QProcess p;
    // The -s option asks for a standalone document; without it pandoc writes a fragment that lacks
    // the RTF header.
    p.start(pandoc, {"-f", "markdown", "-t", "rtf", "-s"});
    ASSERT_TRUE(p.waitForStarted());
    p.write("**Krepko** *ležeče* ~~prečrtano~~ čšžČŠŽ\n\nDrugi odstavek s `kodo`.\n\n- prva\n- druga\n");
    // pandoc reads its input to the end, so the channel must be closed before waiting, or it would
    // never finish.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QByteArray rtf = p.readAllStandardOutput();
    QTextDocument doc;
    QString error;
    ASSERT_TRUE(read_rtf(rtf, doc, &error)) << error.toStdString() << rtf.constData();
    // Only the start is compared exactly. How the bullets are laid out is up to pandoc, so for the
    // list it is enough that an item's text is there.
    EXPECT_TRUE(plain(doc).startsWith("Krepko ležeče prečrtano čšžČŠŽ\nDrugi odstavek s kodo.\n"))
        << plain(doc).toStdString();
    EXPECT_TRUE(plain(doc).contains("prva")) << plain(doc).toStdString();
    const QTextBlock first = doc.begin();
    auto it = first.begin();
    EXPECT_EQ(it.fragment().text(), "Krepko");
    EXPECT_EQ(it.fragment().charFormat().fontWeight(), QFont::Bold);
    // Two steps, because the space between the bold and the italic word is a run of its own.
    ++it;
    ++it;
    EXPECT_EQ(it.fragment().text(), "ležeče");
    EXPECT_TRUE(it.fragment().charFormat().fontItalic());
    bool struck = false;
    // Searched by text and not by position, so the test does not depend on how many runs come
    // before it.
    for (auto f = first.begin(); !f.atEnd(); ++f)
        struck |= f.fragment().text() == "prečrtano" && f.fragment().charFormat().fontStrikeOut();
    EXPECT_TRUE(struck);
}

// Each case breaks one rule and must give that rule's own message, with the document untouched.
// The message tells the user what is wrong with the text, so it is compared word for word.
TEST(RtfCodec, BadInputGivesAClearErrorAndLeavesTheDocument) {
    // The filler is ten hex digits over the limit. Decoded, it would be only about half as many
    // bytes, so the digits are what count.
    QByteArray huge = "{\\rtf1 a{\\pict\\pngblip ";
    huge += QByteArray(kRtfMaxPictureBytes + 10, 'a');
    huge += "}b}";
    // A thousand groups, all properly closed, so that the depth is the only thing to refuse and
    // not the balance of the braces.
    QByteArray deep = "{\\rtf1 ";
    deep += QByteArray(1000, '{') + "x" + QByteArray(1000, '}') + "}";
    // The literal with a NUL is given its length, 11, since it would otherwise end at the NUL and
    // test a missing brace instead. In the \bin case 999 bytes are promised and only four
    // characters follow.
    struct Case {
        const char* name;
        QByteArray rtf;
        const char* error;
    } cases[] = {
        {"not RTF", "navadno besedilo", "Besedilo ni v zapisu RTF."},
        {"missing }", "{\\rtf1 {\\b krepko}", "Besedilo RTF ima neuravnotežene zavite oklepaje."},
        {"extra }", "{\\rtf1 x}}", "Besedilo RTF ima neuravnotežene zavite oklepaje."},
        {"NUL inside", QByteArray("{\\rtf1 a\0b}", 11), "Besedilo RTF vsebuje znak NUL."},
        {"huge picture", huge, "Slika v besedilu RTF je večja od 16 MB."},
        {"\\bin past the end", "{\\rtf1 {\\pict\\bin999 ab}}", "Besedilo RTF je prekratko: manjkajo binarni podatki."},
        {"nested too deep", deep, "Besedilo RTF je pregloboko gnezdeno."},
    };
    for (const auto& c : cases) {
        QTextDocument doc;
        // Known text in the document reveals a reader that clears or fills it before it has
        // accepted the whole input.
        doc.setPlainText("prejšnje besedilo");
        QString error;
        EXPECT_FALSE(read_rtf(c.rtf, doc, &error)) << c.name;
        EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.name;
        EXPECT_EQ(plain(doc), "prejšnje besedilo") << c.name;
    }
}

}  // namespace
}  // namespace zeter
