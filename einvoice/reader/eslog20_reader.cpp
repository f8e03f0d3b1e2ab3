// e-SLOG 2.0 documents are recognised; they are read once their binding is in place.

#include "einvoice/reader/e_invoice_reader.h"

#include "einvoice/reader/reader_input.h"

namespace zeter::einvoice {

void TvESlog::read_eslog20(const Input&) {
    fail(QStringLiteral("Branje e-računov e-SLOG 2.0 še ni na voljo."));
}

}  // namespace zeter::einvoice
