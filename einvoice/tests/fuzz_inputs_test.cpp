// The documents the fuzz runs keep for the e-invoice reader (fuzz/corpus/einvoice_reader),
// checked as the fuzz target checks them (reader_fuzz_oracle.h): each is read or refused
// with its reason, never thrown out of the reader.
#include "einvoice/tests/reader_fuzz_oracle.h"
#include "testsupport/fuzz_inputs.h"

#include <gtest/gtest.h>

namespace zeter::einvoice {
namespace {

TEST(EInvoiceFuzzInputs, EveryKeptDocumentIsReadOrRefusedWithItsReason) {
    int read = 0;
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("einvoice_reader")) {
        SCOPED_TRACE(in.name.toStdString());
        const test::ReaderCheck check = test::check_reader_input(in.bytes);
        EXPECT_EQ(check.fault.toStdString(), "");
        read += check.read;
    }
    EXPECT_GT(read, 0) << "the kept documents include readable ones";
}

}  // namespace
}  // namespace zeter::einvoice
