// The printing library's own RTF reader (a report memo's RTF as plain text) on any bytes:
// the text overload reads an ASCII text as the byte one does, and a text it gives, put in
// a document and written by the program's RTF writer (as the memo fields are stored),
// reads back to the document's text.

#include "fuzz/fuzz_support.h"

#include "forms/richtext/rtf_text_chars.h"
#include "forms/richtext/rtf_writer.h"
#include "printing/pages/memo_text.h"

#include <QTextBlock>
#include <QTextDocument>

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
            else if (!zeter::rtf_drops_character(c.unicode()))
                text += c;
    }
    while (text.endsWith(u'\n')) text.chop(1);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeter;
    const QByteArray rtf = fuzz::input_bytes(data, size);
    const QString plain = rtf_to_plain_text(rtf);
    bool ascii = true;
    for (const char c : rtf) ascii = ascii && uchar(c) < 0x80;
    if (ascii && rtf_to_plain_text(QString::fromLatin1(rtf)) != plain) fuzz::fault("the text and its bytes read apart");
    QTextDocument document;
    document.setPlainText(plain);
    const QString expected = written_text(document);
    for (const int code_page : {1250, 65001}) {
        const QByteArray written = write_rtf(document, code_page);
        if (!is_rtf_text(QString::fromLatin1(written))) fuzz::fault("the writer's text is no RTF to the reader");
        if (rtf_to_plain_text(written) != expected) fuzz::fault("a written memo reads back as another text");
    }
    return 0;
}
