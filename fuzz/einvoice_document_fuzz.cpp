// Finding the e-invoice of a stored document, as the viewer and its printout do: the
// "racun.xml" embedded in a PDF current page first, then the current page when it is XML,
// then every other XML page. The input is the document: a first byte (the current page,
// and whether PDF pages are looked into), then its pages parted by a line "=====", each a
// line with its file name and then its content. What is found is one of those texts and
// one the e-invoice reader reads; nothing found is said in a sentence. As in pdf_pages, a
// small document held open keeps Poppler's global tables for the whole run (built afresh
// whenever the last document closes, they cost most of a PDF input).

#include "fuzz/fuzz_support.h"
#include "fuzz/poppler_tables.h"

#include "einvoice/reader/e_invoice_reader.h"
#include "scanning/einvoice_view/invoice_visualisation.h"

#include <vector>

namespace {

constexpr int kMostPages = 8;

std::vector<zeter::scanning::InvoicePage> pages_of(const QByteArray& bytes) {
    std::vector<zeter::scanning::InvoicePage> pages;
    qsizetype from = 0;
    while (int(pages.size()) < kMostPages) {
        const qsizetype cut = bytes.indexOf("\n=====\n", from);
        const QByteArray part = bytes.mid(from, cut < 0 ? -1 : cut - from);
        const qsizetype line = part.indexOf('\n');
        pages.push_back({QString::fromUtf8(part.left(line < 0 ? part.size() : line)),
                         line < 0 ? QByteArray() : part.mid(line + 1)});
        if (cut < 0) break;
        from = cut + 7;
    }
    return pages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeter;
    if (size == 0) return 0;
    zeter::fuzz::hold_poppler_tables();
    const std::vector<scanning::InvoicePage> pages = pages_of(fuzz::input_bytes(data + 1, size - 1));
    // The low bits a page, sometimes one that is not there.
    const int current = int(data[0] & 0x0f) - (data[0] & 0x10 ? 1 : 0);
    const bool look_into_pdf = data[0] & 0x20;
    QString why;
    const std::optional<QByteArray> xml = scanning::find_e_invoice(pages, current, look_into_pdf, &why);
    if (!xml) {
        if (why.trimmed().isEmpty()) fuzz::fault("no e-invoice found without a reason");
        return 0;
    }
    bool known = false;
    for (const scanning::InvoicePage& page : pages) known = known || page.content == *xml;
    // Not a page: the attachment of the current page, which only a PDF page has (reading it
    // again would double the input's time, which the attachment's PDF takes nearly whole).
    if (!known &&
        (!look_into_pdf || current < 0 || current >= int(pages.size()) ||
         !pages[std::size_t(current)].file_name.trimmed().endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)))
        fuzz::fault("the e-invoice found is neither a page nor the current PDF page's attachment");
    einvoice::TvESlog reader;
    reader.ParsajXml(*xml);
    if (!reader.bufHeader.blnAssigned) fuzz::fault("the e-invoice found is one the reader does not read");
    return 0;
}
