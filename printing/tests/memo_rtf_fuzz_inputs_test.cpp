// The RTF memos the fuzz runs keep for the printing library's own RTF reader
// (fuzz/corpus/printing_rtf): each gives a plain text that, in a document written by the
// program's RTF writer (as memo fields are stored), reads back the same.
#include "forms/richtext/rtf_text_chars.h"
#include "forms/richtext/rtf_writer.h"
#include "printing/pages/memo_text.h"
#include "testsupport/fuzz_inputs.h"

#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace zeter {
namespace {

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

TEST(MemoRtfFuzzInputs, EveryKeptMemoReadsBackThroughTheWriter) {
    int texts = 0;
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("printing_rtf")) {
        SCOPED_TRACE(in.name.toStdString());
        const QString plain = rtf_to_plain_text(in.bytes);
        if (!plain.isEmpty()) ++texts;
        QTextDocument document;
        document.setPlainText(plain);
        for (const int code_page : {1250, 65001})
            EXPECT_EQ(rtf_to_plain_text(write_rtf(document, code_page)), written_text(document)) << code_page;
    }
    EXPECT_GT(texts, 0);
}

}  // namespace
}  // namespace zeter
