// The journals a start reads after a kill, checked as their replay test checks them
// (backup/tests/journal_fuzz_oracle.h): the sealed journal reader and, behind it, the
// moves', the restore's and the transfer's journals.

#include "fuzz/fuzz_support.h"

#include "backup/tests/journal_fuzz_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeter;
    const test::JournalCheck check =
        test::check_journal_input(fuzz::input_bytes(data, size), fuzz::fresh_folder(QStringLiteral("journal")));
    if (!check.fault.isEmpty()) fuzz::fault(qPrintable(check.fault));
    return 0;
}
