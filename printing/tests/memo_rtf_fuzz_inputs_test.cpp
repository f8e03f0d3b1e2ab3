// The RTF memos the fuzz runs keep for the printing library's own RTF reader
// (fuzz/corpus/printing_rtf), checked as the fuzz target checks them
// (memo_rtf_fuzz_oracle.h): each gives a plain text that, in a document written by the
// program's RTF writer (as memo fields are stored), reads back the same.
#include "printing/tests/memo_rtf_fuzz_oracle.h"
#include "testsupport/fuzz_inputs.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

TEST(MemoRtfFuzzInputs, EveryKeptMemoReadsBackThroughTheWriter) {
    int texts = 0;
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("printing_rtf")) {
        SCOPED_TRACE(in.name.toStdString());
        const test::MemoRtfCheck check = test::check_memo_rtf_input(in.bytes);
        EXPECT_EQ(check.fault.toStdString(), "");
        texts += check.text;
    }
    EXPECT_GT(texts, 0);
}

}  // namespace
}  // namespace zeter
