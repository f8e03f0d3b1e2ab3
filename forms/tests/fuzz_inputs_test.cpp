// The RTF texts the fuzz runs keep (fuzz/corpus/rtf_text), checked as the fuzz target
// checks them (rtf_fuzz_oracle.h): each is refused with its reason and the document
// untouched, or read, written by our writer and read back to the same plain text.
#include "forms/tests/rtf_fuzz_oracle.h"
#include "testsupport/fuzz_inputs.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

TEST(RtfFuzzInputs, EveryKeptTextReadsBackAsWrittenOrIsRefusedWithItsReason) {
    int read = 0;
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("rtf_text")) {
        SCOPED_TRACE(in.name.toStdString());
        const test::RtfCheck check = test::check_rtf_input(in.bytes);
        EXPECT_EQ(check.fault.toStdString(), "");
        read += check.read;
    }
    EXPECT_GT(read, 0) << "the kept texts include readable ones";
}

}  // namespace
}  // namespace zeter
