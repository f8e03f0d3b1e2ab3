#include "scanning/pages/poppler_threads.h"

#include <QByteArray>
#include <QRectF>

#include <poppler-qt6.h>

#include <memory>
#include <mutex>

namespace zeter::scanning {

namespace {

// An empty one-page PDF with a correct cross-reference table, so that poppler has nothing
// to mend or to report.
QByteArray empty_page_pdf() {
    static const char* const objects[] = {
        "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 72 72]>>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QByteArray table = "xref\n0 4\n0000000000 65535 f \n";
    int number = 0;
    for (const char* object : objects) {
        table += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(++number) + " 0 obj\n" + object + "\nendobj\n";
    }
    const qsizetype table_at = pdf.size();
    pdf += table + "trailer\n<</Size 4/Root 1 0 R>>\nstartxref\n" + QByteArray::number(table_at) + "\n%%EOF\n";
    return pdf;
}

}  // namespace

void prepare_poppler_for_threads() {
    static std::once_flag once;
    std::call_once(once, [] {
        const std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(empty_page_pdf());
        if (!doc) return;
        // Both ways the pages are read: their text, and their image.
        if (const std::unique_ptr<Poppler::Page> page = doc->page(0)) {
            (void)page->text(QRectF());
            (void)page->renderToImage(1.0, 1.0);
        }
    });
}

}  // namespace zeter::scanning
