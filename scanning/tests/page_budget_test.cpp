// Pages that declare huge sizes: a tiny PDF with a page of metres and a tiny PNG whose
// text part claims a gigabyte are drawn within the pixel budget or refused, measured in the
// process's peak memory (its high-water mark, reset before each case).
#include "scanning/pages/page_budget.h"
#include "scanning/pages/pdf_pages.h"
#include "scanning/viewer/image_pages.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace zeter::scanning {
namespace {

constexpr qint64 kMiB = 1 << 20;

// The peak resident size of this process from now on: the high-water mark is reset.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }
qint64 peak_bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    return 0;
}
qint64 resident_bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    return 0;
}

// A PDF of `pages` empty pages of side x side points, each with a line of text.
QByteArray huge_page_pdf(int pages, int side) {
    QByteArray out = "%PDF-1.4\n";
    std::vector<qsizetype> offsets;
    auto object = [&](const QByteArray& body) {
        offsets.push_back(out.size());
        out += QByteArray::number(qsizetype(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
    };
    QByteArray kids;
    for (int i = 0; i < pages; ++i) kids += QByteArray::number(3 + 2 * i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>");
    const QByteArray content = "BT /F1 24 Tf 100 100 Td (Velika stran) Tj ET";
    const int font = 3 + 2 * pages;
    for (int i = 0; i < pages; ++i) {
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(side) + " " +
               QByteArray::number(side) + "] /Resources << /Font << /F1 " + QByteArray::number(font) +
               " 0 R >> >> /Contents " + QByteArray::number(4 + 2 * i) + " 0 R >>");
        object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(qsizetype(offsets.size()) + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype o : offsets) out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets.size()) + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray be32(quint32 v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}
// A 1 x 1 PNG as Qt writes it; with a text part after its header that claims
// `text_claims` bytes, or with its header's size changed (the checksums are not mended:
// the refusals come before any decoder reads them).
QByteArray small_png(quint32 text_claims = 0, quint32 width = 0, quint32 height = 0) {
    QImage image(1, 1, QImage::Format_Grayscale8);
    image.fill(128);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    constexpr qsizetype kAfterHeader = 8 + 25;
    if (width) png.replace(16, 8, be32(width) + be32(height));
    if (text_claims)
        png.insert(kAfterHeader,
                   be32(text_claims) + "tEXt" + QByteArray("Comment\0", 8) + QByteArray(200, 'x') + be32(0));
    return png;
}

TEST(PageBudget, AHugePdfPageIsDrawnCoarserWithinTheBudget) {
    const QByteArray pdf = huge_page_pdf(1, 8000);
    ASSERT_LT(pdf.size(), 1000);
    const qint64 before = resident_bytes();
    reset_peak();
    const PageImage page = load_page_image(pdf, "velika.pdf");
    const qint64 growth = peak_bytes() - before;
    ASSERT_TRUE(page.ok) << page.error.toStdString();
    EXPECT_LE(qint64(page.image.width()) * page.image.height(), kMaxPagePixels);
    EXPECT_GT(qint64(page.image.width()) * page.image.height(), kMaxPagePixels / 2) << "as fine as the budget allows";
    EXPECT_EQ(page.image.width(), page.image.height());
    EXPECT_LT(growth, 400 * kMiB) << growth / kMiB << " MiB";
}

TEST(PageBudget, TheImportsThreadsShareOneBudget) {
    QTemporaryDir dir;
    const QString file = dir.filePath("velike.pdf");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(huge_page_pdf(3, 5000));
    f.close();
    TArrayTif pages;
    int count = 0;
    const qint64 before = resident_bytes();
    reset_peak();
    pdf_to_page_images(file, pages, count, true);
    const qint64 growth = peak_bytes() - before;
    ASSERT_EQ(count, 3);
    for (const TScanPages& p : pages) {
        EXPECT_FALSE(p.ime_datoteke.isEmpty()) << "page " << p.stran;
        EXPECT_EQ(p.tekst, "Velika stran");
        QFile::remove(p.ime_datoteke);
    }
    // One page of the budget at a time (its image and the poppler bitmap it came from),
    // not one a thread.
    EXPECT_LT(growth, 480 * kMiB) << growth / kMiB << " MiB";
}

TEST(PageBudget, APngWhosePartsClaimMoreThanTheFileIsRefusedBeforeDecoding) {
    const QByteArray good = small_png();
    const PageImage ok = load_page_image(good, "a.png");
    ASSERT_TRUE(ok.ok) << ok.error.toStdString();
    EXPECT_EQ(ok.image.size(), QSize(1, 1));

    const QByteArray claims = small_png(1'450'000'000);
    ASSERT_LT(claims.size(), 400);
    const qint64 before = resident_bytes();
    reset_peak();
    for (const char* name : {"a.png", "a.jpg"}) {
        SCOPED_TRACE(name);
        const PageImage r = load_page_image(claims, name);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains("PNG je poškodovana")) << r.error.toStdString();
    }
    EXPECT_TRUE(load_page_thumbnails(claims, "a.png").empty());
    EXPECT_LT(peak_bytes() - before, 32 * kMiB);

    // A size past the budget is refused by its header, a cut file as broken.
    const PageImage wide = load_page_image(small_png(0, 100000, 100000), "a.png");
    EXPECT_FALSE(wide.ok);
    EXPECT_TRUE(wide.error.contains("100000 x 100000")) << wide.error.toStdString();
    EXPECT_FALSE(load_page_image(good.left(good.size() - 5), "a.png").ok);
    EXPECT_FALSE(png_refusal(good.left(good.size() - 5)).isEmpty());
}

TEST(PageBudget, ResolutionThatFits) {
    EXPECT_EQ(page_dpi_within(QSizeF(595, 842), 200), 200);  // A4 as asked
    const double fit = page_dpi_within(QSizeF(8000, 8000), 200);
    EXPECT_LT(fit, 200);
    EXPECT_LE(page_pixels(QSizeF(8000, 8000), fit), kMaxPagePixels);
    EXPECT_GT(page_pixels(QSizeF(8000, 8000), fit), kMaxPagePixels * 9 / 10);
    EXPECT_EQ(page_dpi_within(QSizeF(0, 842), 200), 0);
    EXPECT_EQ(page_dpi_within(QSizeF(-5, 842), 200), 0);
    EXPECT_GT(page_dpi_within(QSizeF(14400, 14400), 200), 0);  // poppler's largest page
}

}  // namespace
}  // namespace zeter::scanning
