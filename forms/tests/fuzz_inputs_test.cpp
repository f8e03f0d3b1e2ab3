// The RTF texts the fuzz runs keep (fuzz/corpus/rtf_text), replayed as the target reads
// them: each is refused with its reason and the document untouched, or read, written by
// our writer and read back to the same plain text.
#include "forms/richtext/rtf_reader.h"
#include "forms/richtext/rtf_writer.h"
#include "testsupport/fuzz_inputs.h"

#include <QTextDocument>

#include <gtest/gtest.h>

namespace zeter {
namespace {

TEST(RtfFuzzInputs, EveryKeptTextReadsBackAsWrittenOrIsRefusedWithItsReason) {
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("rtf_text")) {
        SCOPED_TRACE(in.name.toStdString());
        QTextDocument document;
        document.setPlainText("before");
        QString error;
        if (!read_rtf(in.bytes, document, &error)) {
            EXPECT_FALSE(error.isEmpty());
            EXPECT_EQ(document.toPlainText(), "before");
            continue;
        }
        QTextDocument again;
        ASSERT_TRUE(read_rtf(write_rtf(document), again, &error)) << error.toStdString();
        EXPECT_EQ(again.toPlainText(), document.toPlainText());
    }
}

}  // namespace
}  // namespace zeter
