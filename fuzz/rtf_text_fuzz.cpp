// The RTF reader on any bytes (clipboard, memo fields), checked as the replay test checks
// it (forms/tests/rtf_fuzz_oracle.h).

#include "fuzz/fuzz_support.h"

#include "forms/tests/rtf_fuzz_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zeter::test::RtfCheck check = zeter::test::check_rtf_input(zeter::fuzz::input_bytes(data, size));
    if (!check.fault.isEmpty()) zeter::fuzz::fault(qPrintable(check.fault));
    return 0;
}
