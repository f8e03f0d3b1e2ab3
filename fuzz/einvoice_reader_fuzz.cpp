// The e-invoice reader on any bytes: format detection (with the DHL documents) and the
// reader of whichever format it recognises.

#include "fuzz/fuzz_support.h"

#include "einvoice/reader/e_invoice_reader.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeter;
    QByteArray bytes = fuzz::input_bytes(data, size);
    einvoice::TvESlog reader;
    reader.ParsajXml(bytes);
    if (!reader.bufHeader.blnAssigned && reader.error_text().isEmpty()) zeter::fuzz::fault("a refused document without a reason");
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    einvoice::TvESlog detector;
    detector.FPredalZzi = true;
    detector.VerzijaeRacuna(&device, true);
    return 0;
}
