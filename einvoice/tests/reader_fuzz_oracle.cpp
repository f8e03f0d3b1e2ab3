/*
 * Gives one input to a fresh reader, then to the format detection, and records a fault when a
 * refusal has no reason or a document read is not recognised; nothing is caught here, so a throw
 * reaches the caller.
 */
#include "einvoice/tests/reader_fuzz_oracle.h"

#include "einvoice/reader/e_invoice_reader.h"

#include <QBuffer>

namespace zeter::einvoice::test {
namespace {

// The format found in the bytes (0: none).
qint32 detected_kind(const QByteArray& input, bool pdf_switch) {
    QByteArray bytes = input;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    TvESlog detector;
    detector.FPredalZzi = pdf_switch;
    return detector.VerzijaeRacuna(&device, true);
}

}  // namespace

ReaderCheck check_reader_input(const QByteArray& input) {
    ReaderCheck check;
    TvESlog reader;
    reader.ParsajXml(input);
    check.read = reader.bufHeader.blnAssigned;
    if (!check.read && reader.error_text().isEmpty()) {
        check.fault = QStringLiteral("a refused document without a reason");
        return check;
    }
    // Run only to see that it does not throw; its result is not compared.
    detected_kind(input, true);
    if (detected_kind(input, false) == 0 && check.read)
        check.fault = QStringLiteral("a read document is not recognised");
    return check;
}

}  // namespace zeter::einvoice::test
