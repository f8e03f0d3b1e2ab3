// The updater's proxy text and its NO_PROXY matching, checked against libcurl's own
// reading of the same list as the replay test checks it (updater/tests/proxy_fuzz_oracle.h).

#include "fuzz/fuzz_support.h"

#include "updater/tests/proxy_fuzz_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const upvane::test::ProxyCheck check = upvane::test::check_proxy_input(zeter::fuzz::input_bytes(data, size));
    if (!check.fault.isEmpty()) zeter::fuzz::fault(qPrintable(check.fault));
    return 0;
}
