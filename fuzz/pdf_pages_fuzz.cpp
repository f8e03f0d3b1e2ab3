// The PDF reader of scanned documents on any bytes: the page count, the text layer (from
// the file and from a stream) and the page images made of each page, rendered at a few
// dots an inch (the tests render full size) and only for one-page files, so that a run
// reads hundreds of inputs a second. Poppler builds its global tables (glyph names,
// character maps, the fonts it found) when a first document opens and drops them when
// the last one closes, which cost most of each input: a small document held open for
// the whole run keeps them, as the program's own open documents do.

#include "fuzz/fuzz_support.h"

#include "scanning/pages/pdf_pages.h"

#include <QBuffer>
#include <QFile>

#include <poppler-qt6.h>

#include <memory>

namespace {

const char kHeldPdf[] = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >> endobj\n"
                        "trailer << /Root 1 0 R >>\n%%EOF\n";

// Poppler's complaints about a broken file go nowhere (not through Qt's message handler).
void ignore_poppler_error(const QString&, const QVariant&) {}

void hold_poppler_tables() {
    static const bool quiet = (Poppler::setDebugErrorFunction(ignore_poppler_error, QVariant()), true);
    static const std::unique_ptr<Poppler::Document> held = Poppler::Document::loadFromData(QByteArray(kHeldPdf));
    (void)quiet;
    if (!held) zeter::fuzz::fault("the held document did not open");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeter::scanning;
    hold_poppler_tables();
    QByteArray bytes = zeter::fuzz::input_bytes(data, size);
    const QString file = zeter::fuzz::write_scratch_file(QStringLiteral("document.pdf"), bytes);
    const int count = pdf_page_count(file);
    QString text;
    extract_pdf_text(file, nullptr, true, text);
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    QString streamed;
    extract_pdf_text(QString(), &stream, true, streamed);
    if (streamed != text) zeter::fuzz::fault("the text of a stream differs from that of its file");
    if (count > 1) return 0;
    TArrayTif pages;
    int page_count = 0;
    pdf_to_page_images(file, pages, page_count, true, 4.0);
    if (count > 0 && page_count != count) zeter::fuzz::fault("page images made for a different count");
    for (const TScanPages& p : pages)
        if (p.ime_datoteke != file) QFile::remove(p.ime_datoteke);
    return 0;
}
