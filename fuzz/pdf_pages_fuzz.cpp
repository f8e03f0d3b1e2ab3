// The PDF reader of scanned documents on any bytes: the page count, the text layer (from
// the file and from a stream) and the page images made of each page, rendered at a few
// dots an inch (the tests render full size) and only for one-page files, so that a run
// reads hundreds of inputs a second.

#include "fuzz/fuzz_support.h"

#include "scanning/pages/pdf_pages.h"

#include <QBuffer>
#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeter::scanning;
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
