/*
 * Checks one input of the RTF reader by a round trip. The bytes are read to plain text, the text
 * is put into a document, and the document is written as RTF under two code pages and read again.
 * The result must equal the document's text as written_text gives it. The first fault found ends
 * the check and is returned in words.
 */
#include "printing/tests/memo_rtf_fuzz_oracle.h"

#include "forms/richtext/rtf_text_chars.h"
#include "forms/richtext/rtf_writer.h"
#include "printing/pages/memo_text.h"

#include <QTextBlock>
#include <QTextDocument>

namespace zeter::test {
namespace {

// The document's text as the writer puts it: blocks parted by line ends, a line break
// within a block one too, the characters RTF never carries left out.
QString written_text(const QTextDocument& document) {
    QString text;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        if (b != document.begin()) text += u'\n';
        for (const QChar c : b.text())
            if (c == QChar::LineSeparator)
                text += u'\n';
            else if (!rtf_drops_character(c.unicode()))
                text += c;
    }
    while (text.endsWith(u'\n')) text.chop(1);
    return text;
}

}  // namespace

MemoRtfCheck check_memo_rtf_input(const QByteArray& rtf) {
    MemoRtfCheck check;
    const QString plain = rtf_to_plain_text(rtf);
    check.text = !plain.isEmpty();
    bool ascii = true;
    // The cast matters where char is signed: without it, bytes from 0x80 up would be negative and
    // pass as ASCII.
    for (const char c : rtf) ascii = ascii && uchar(c) < 0x80;
    if (ascii && rtf_to_plain_text(QString::fromLatin1(rtf)) != plain) {
        check.fault = QStringLiteral("the text and its bytes read apart");
        return check;
    }
    QTextDocument document;
    document.setPlainText(plain);
    // The comparison is with the document's text, not with plain, because the writer sees only
    // what the document took over, and line ends at the end are cut.
    const QString expected = written_text(document);
    for (const int code_page : {1250, 65001}) {
        const QByteArray written = write_rtf(document, code_page);
        if (!is_rtf_text(QString::fromLatin1(written)))
            check.fault = QStringLiteral("the writer's text is no RTF to the reader (code page %1)").arg(code_page);
        else if (rtf_to_plain_text(written) != expected)
            check.fault = QStringLiteral("a written memo reads back as another text (code page %1)").arg(code_page);
        // Stops here so that the next code page can't replace the fault already found.
        if (!check.fault.isEmpty()) break;
    }
    return check;
}

}  // namespace zeter::test
