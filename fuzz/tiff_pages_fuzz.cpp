// The TIFF reader of scanned pages on any bytes: the page count, single pages and the
// viewer's pages of stored data, and the reader of a page file.

#include "fuzz/fuzz_support.h"

#include "scanning/ocr_io/tiff_image.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeter::scanning;
    const QByteArray bytes = zeter::fuzz::input_bytes(data, size);
    QString error;
    const int count = tiff_page_count(bytes, &error);
    if (count == 0 && error.isEmpty()) zeter::fuzz::fault("no pages without a reason");
    for (int k = 0; k < std::min(count, 3); ++k) (void)read_tiff_page(bytes, k, &error);
    const std::vector<QImage> pages = read_tiff_pages(bytes, 3);
    if (count > 0 && int(pages.size()) > count) zeter::fuzz::fault("more pages shown than counted");
    const QSize box(160, 220);
    for (const QImage& icon : read_tiff_thumbnails(bytes, box, 3))
        if (icon.width() > box.width() || icon.height() > box.height()) zeter::fuzz::fault("a thumbnail past its box");
    const QString file = zeter::fuzz::write_scratch_file(QStringLiteral("page.tif"), bytes);
    int dpi = 0;
    const QImage first = read_tiff_page(file, 0, &dpi, &error);
    if (first.size() != read_tiff_page(bytes, 0).size()) zeter::fuzz::fault("a file and its bytes read differently");
    return 0;
}
