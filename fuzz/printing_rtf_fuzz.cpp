// The printing library's own RTF reader (a report memo's RTF as plain text) on any bytes,
// checked as the replay test checks it (printing/tests/memo_rtf_fuzz_oracle.h).

#include "fuzz/fuzz_support.h"

#include "printing/tests/memo_rtf_fuzz_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zeter::test::MemoRtfCheck check = zeter::test::check_memo_rtf_input(zeter::fuzz::input_bytes(data, size));
    if (!check.fault.isEmpty()) zeter::fuzz::fault(qPrintable(check.fault));
    return 0;
}
