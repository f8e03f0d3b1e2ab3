// The documents the fuzz runs keep for the e-invoice reader (fuzz/corpus/einvoice_reader):
// each is read or refused with its reason, never thrown out of the reader.
#include "einvoice/reader/e_invoice_reader.h"
#include "testsupport/fuzz_inputs.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace zeter::einvoice {
namespace {

TEST(EInvoiceFuzzInputs, EveryKeptDocumentIsReadOrRefusedWithItsReason) {
    int read = 0;
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("einvoice_reader")) {
        SCOPED_TRACE(in.name.toStdString());
        TvESlog reader;
        reader.ParsajXml(in.bytes);
        if (reader.bufHeader.blnAssigned) {
            ++read;
        } else {
            EXPECT_FALSE(reader.error_text().isEmpty());
        }
        QByteArray bytes = in.bytes;
        QBuffer device(&bytes);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        TvESlog detector;
        const qint32 kind = detector.VerzijaeRacuna(&device, true);
        if (reader.bufHeader.blnAssigned) {
            EXPECT_NE(kind, 0);
        }
    }
    EXPECT_GT(read, 0) << "the kept documents include readable ones";
}

}  // namespace
}  // namespace zeter::einvoice
