#pragma once
// The e-invoice of a stored document in readable form: finding it (an XML page, or the
// "racun.xml" embedded in a PDF page), its texts, and its printout through the report
// object.

#include "einvoice/reader/e_invoice_records.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace zeter {
class PForm;
}
namespace zeter::einvoice {
class TvESlog;
}

namespace zeter::scanning {

struct InvoicePage {
    QString file_name;   // NAZIV_DATOTEKE
    QByteArray content;  // VSEBINA
};

// Type codes 381 and 83: a credit note.
bool is_credit_note_type(int type);
// "DD.MM.YYYY", empty for no date.
QString invoice_date_text(einvoice::TDayNumber day);
QString invoice_amount_text(double amount);
// Tekst[0] + " " + Tekst[1..4], trimmed.
QString invoice_free_text(const einvoice::TvESBesedilo& text);

// The "racun.xml" (case ignored) embedded in the PDF; none when there is none.
std::optional<QByteArray> embedded_invoice_xml(const QByteArray& pdf);

// The e-invoice of the document: with look_into_pdf and a PDF current page, its embedded
// "racun.xml" first; then the current page when it is XML, then every other XML page in
// order. Only a text the e-invoice reader reads (a header found) counts, so a good page
// after a broken one is found; none when there is none, and then `why` (when given) says
// why in a sentence for the user.
std::optional<QByteArray> find_e_invoice(const std::vector<InvoicePage>& pages, int current, bool look_into_pdf,
                                         QString* why = nullptr);

// The printout of a read invoice on a started report (cells, rules and totals in mm);
// false without a header.
bool print_invoice_cells(const einvoice::TvESlog& reader, PForm& report);

// PrintInvoiceVisualisation: "Izbira tiskalnika", then the report "Izpis Merko
// vizualizacije Eslog računa <number>" on the chosen output. False when the XML is no
// e-invoice the reader reads, the dialog was cancelled, no report could start or its
// output failed.
bool PrintInvoiceVisualisation(const QByteArray& xml);

}  // namespace zeter::scanning
