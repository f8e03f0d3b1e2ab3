// The e-invoice reader on any bytes: format detection (with the DHL documents) and the
// reader of whichever format it recognises, checked as the replay test checks them
// (einvoice/tests/reader_fuzz_oracle.h).

#include "fuzz/fuzz_support.h"

#include "einvoice/tests/reader_fuzz_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeter;
    const einvoice::test::ReaderCheck check = einvoice::test::check_reader_input(fuzz::input_bytes(data, size));
    if (!check.fault.isEmpty()) fuzz::fault(qPrintable(check.fault));
    return 0;
}
