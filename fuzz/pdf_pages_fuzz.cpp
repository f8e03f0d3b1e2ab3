// The PDF reader of scanned documents on any bytes: the page count (from the file), the
// text layer (from the bytes in memory, as a stored document is read) and, for one input
// in kRenderEvery (by its length: any document reaches it with bytes added after its
// end) of up to kRenderedPages pages, the page images with each page's text, rendered at
// one dot an inch (the tests render full size). The count and the images agree, and the
// text of the pages is the text of their file, blanks aside (a damaged file may read as
// other pages from memory than from the file: poppler mends them by other means). Rendering is the floor: each
// page rendered sets poppler's rasteriser and its FreeType up again (about 4 ms a page
// here), where counting and reading the text take under 1 ms. Poppler builds its global
// tables (glyph names, character maps, the fonts it found) when a first document opens
// and drops them when the last one closes: a small document held open for the whole run
// keeps them, as the program's own open documents do.

#include "fuzz/fuzz_support.h"
#include "fuzz/poppler_tables.h"

#include "scanning/pages/pdf_pages.h"

#include <QBuffer>
#include <QFile>

#include <poppler-qt6.h>

#include <memory>

namespace {

// Files of more pages are counted and read, not rendered: each page is a TIFF written.
constexpr int kRenderedPages = 32;
constexpr std::size_t kRenderEvery = 16;

// The text without blanks and NUL characters: the stream's text is trimmed as a whole,
// each page's text on its own.
QString letters(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace() && c != QChar(0)) out += c;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeter::scanning;
    zeter::fuzz::hold_poppler_tables();
    QByteArray bytes = zeter::fuzz::input_bytes(data, size);
    const QString file = zeter::fuzz::write_scratch_file(QStringLiteral("document.pdf"), bytes);
    const int count = pdf_page_count(file);
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    QString streamed;
    extract_pdf_text(QString(), &stream, true, streamed);
    if (count > kRenderedPages || size % kRenderEvery != 0) return 0;
    TArrayTif pages;
    int page_count = 0;
    pdf_to_page_images(file, pages, page_count, true, 1.0);
    if (count > 0 && page_count != count) zeter::fuzz::fault("page images made for a different count");
    QString page_text;
    for (const TScanPages& p : pages) {
        if (p.ime_datoteke != file) QFile::remove(p.ime_datoteke);
        page_text += p.tekst;
    }
    QString from_file;
    extract_pdf_text(file, nullptr, true, from_file);
    if (count > 0 && letters(page_text) != letters(from_file))
        zeter::fuzz::fault("the pages' text differs from the text of their file");
    return 0;
}
