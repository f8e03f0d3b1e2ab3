// Pages that declare huge sizes: a tiny PDF with a page of metres and a tiny PNG whose
// text part claims a gigabyte are drawn within the pixel budget or refused, measured in the
// process's peak memory (its high-water mark, reset before each case).
#include "scanning/ocr_io/tiff_image.h"
#include "scanning/pages/page_budget.h"
#include "scanning/pages/pdf_pages.h"
#include "scanning/viewer/image_pages.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <fstream>
#include <string>
#include <vector>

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

// Pages of group 4 TIFF data (a few hundred bytes a page), white with the first
// `black_rows` rows of the file black, written bottom-up where orientation says so.
QByteArray bilevel_tiff(int pages, quint32 width, quint32 height, quint32 black_rows = 0,
                        quint16 orientation = ORIENTATION_TOPLEFT) {
    QTemporaryDir dir;
    const QByteArray file = QFile::encodeName(dir.filePath("strani.tif"));
    TIFF* tif = TIFFOpen(file.constData(), "w");
    if (!tif) return {};
    std::vector<unsigned char> white((width + 7) / 8, 0), black((width + 7) / 8, 0xff);
    for (int p = 0; p < pages; ++p) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
        TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        for (quint32 y = 0; y < height; ++y)
            if (TIFFWriteScanline(tif, (y < black_rows ? black : white).data(), y, 0) != 1) {
                TIFFClose(tif);
                return {};
            }
        if (TIFFWriteDirectory(tif) != 1) {
            TIFFClose(tif);
            return {};
        }
    }
    TIFFClose(tif);
    QFile f(QString::fromLocal8Bit(file));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool dark(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)).lightness() < 100; }

// The strip of the viewer's thumbnails holds one page at full size at a time (a band of
// it for a page past the budget), not every page of the document.
TEST(PageBudget, TheThumbnailsOfATiffAreReadAPageAtATime) {
    const QSize box(160, 220);
    const struct {
        const char* what;
        int pages;
        quint32 width, height;
        qint64 bound;
    } documents[] = {
        {"40 A4 pages at 300 dpi", 40, 2480, 3508, 120 * kMiB},
        {"8 pages of 12000 x 12000", 8, 12000, 12000, 120 * kMiB},
    };
    for (const auto& d : documents) {
        SCOPED_TRACE(d.what);
        const QByteArray tiff = bilevel_tiff(d.pages, d.width, d.height, d.height / 4);
        ASSERT_FALSE(tiff.isEmpty());
        ASSERT_LT(tiff.size(), 300'000);
        const qint64 before = resident_bytes();
        reset_peak();
        const std::vector<QImage> icons = load_page_thumbnails(tiff, "dokument.tif", box, 2000);
        const qint64 growth = peak_bytes() - before;
        ASSERT_EQ(icons.size(), std::size_t(d.pages));
        for (const QImage& icon : icons) {
            EXPECT_LE(icon.width(), box.width());
            EXPECT_LE(icon.height(), box.height());
            EXPECT_TRUE(icon.width() == box.width() || icon.height() == box.height()) << "drawn as large as the box";
            EXPECT_TRUE(dark(icon, icon.width() / 2, 2)) << "the black top quarter";
            EXPECT_FALSE(dark(icon, icon.width() / 2, icon.height() - 3));
        }
        EXPECT_LT(growth, d.bound) << growth / kMiB << " MiB";
        EXPECT_EQ(load_page_thumbnails(tiff, "dokument.tif", box, 3).size(), 3u) << "the strip's bound";
    }
}

// A page past the page budget is drawn smaller (its resolution with it), within the budget's
// memory; one past the reader's bound is refused.
TEST(PageBudget, ATiffPagePastTheBudgetIsDrawnSmaller) {
    const QByteArray big = bilevel_tiff(1, 12000, 12000, 3000);
    const qint64 before = resident_bytes();
    reset_peak();
    const PageImage page = load_page_image(big, "velika.tif");
    const qint64 growth = peak_bytes() - before;
    ASSERT_TRUE(page.ok) << page.error.toStdString();
    const qint64 pixels = qint64(page.image.width()) * page.image.height();
    EXPECT_LE(pixels, kMaxPagePixels);
    EXPECT_GT(pixels, kMaxPagePixels * 9 / 10) << "as fine as the budget allows";
    EXPECT_EQ(page.image.width(), page.image.height());
    EXPECT_TRUE(dark(page.image, 100, page.image.height() / 4 - 20));
    EXPECT_FALSE(dark(page.image, 100, page.image.height() / 4 + 20));
    EXPECT_LT(growth, 260 * kMiB) << growth / kMiB << " MiB";

    QTemporaryDir dir;
    QFile f(dir.filePath("velika.tif"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(big);
    f.close();
    int dpi = 0;
    const QImage from_file = read_tiff_page(f.fileName(), 0, &dpi);
    EXPECT_EQ(from_file.size(), page.image.size());
    EXPECT_EQ(dpi, int(300.0 * from_file.width() / 12000 + 0.5)) << "the same size on paper";

    QString error;
    EXPECT_TRUE(read_tiff_page(bilevel_tiff(1, 13000, 12000), 0, &error).isNull());
    EXPECT_FALSE(error.isEmpty());
}

// Bands of a page stored bottom-up are laid from the bottom: the thumbnail and the page
// show the same side up.
TEST(PageBudget, ThumbnailsKeepThePagesOrientation) {
    for (const quint16 orientation : {quint16(ORIENTATION_TOPLEFT), quint16(ORIENTATION_BOTLEFT)}) {
        SCOPED_TRACE(orientation);
        // Tall enough to be read in several bands.
        const QByteArray tiff = bilevel_tiff(1, 3000, 9000, 1000, orientation);
        const std::vector<QImage> icons = load_page_thumbnails(tiff, "a.tif", QSize(160, 220), 10);
        ASSERT_EQ(icons.size(), 1u);
        const QImage page = read_tiff_page(tiff, 0);
        ASSERT_FALSE(page.isNull());
        const bool top_black = orientation == ORIENTATION_TOPLEFT;
        EXPECT_EQ(dark(page, 10, 10), top_black);
        EXPECT_EQ(dark(page, 10, page.height() - 10), !top_black);
        EXPECT_EQ(dark(icons[0], 10, 2), top_black);
        EXPECT_EQ(dark(icons[0], 10, icons[0].height() - 3), !top_black);
    }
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
    EXPECT_TRUE(load_page_thumbnails(claims, "a.png", QSize(160, 220), 10).empty());
    EXPECT_LT(peak_bytes() - before, 32 * kMiB);

    // A size past the budget is refused by its header, a cut file as broken.
    const PageImage wide = load_page_image(small_png(0, 100000, 100000), "a.png");
    EXPECT_FALSE(wide.ok);
    EXPECT_TRUE(wide.error.contains("100000 x 100000")) << wide.error.toStdString();
    // Sides whose product passes 64 bits, and those just around the budget.
    const struct {
        quint32 width, height;
        bool refused;
    } sizes[] = {
        {0xffffffffU, 0xffffffffU, true},
        {0x80000000U, 0x80000000U, true},
        {0xffffffffU, 1, true},
        {4000, 8000, false},
        {4000, 8001, true},
        {1, 32'000'000, false},
    };
    for (const auto& s : sizes)
        EXPECT_EQ(!png_refusal(small_png(0, s.width, s.height)).isEmpty(), s.refused) << s.width << " x " << s.height;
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
