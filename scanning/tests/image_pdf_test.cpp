// The print and mail PDF of scanned pages: JPEG (also JPEG-in-TIFF strips), CCITT group 4
// and JPEG files put into the PDF unchanged, other pictures encoded again, PDF pages
// copied as pages, all in order, also hundreds of them; a damaged page refuses the whole PDF.

#include "core/files/private_temp.h"
#include "scanning/ocr_io/tiff_image.h"
#include "scanning/pages/image_pdf.h"
#include "scanning/tests/viewer_fixture.h"
#include "scanning/viewer/document_pages.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QFile>
#include <QPainter>

#include <poppler-qt6.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

namespace zeter::scanning {
namespace {

struct PdfImage {
    std::string filter;  // empty: the page has no image
    QByteArray raw;
    int width = 0;
    int height = 0;
};

// Read strictly: a cross-reference table that does not fit the file is an error, not repaired.
std::vector<PdfImage> page_images(const QString& file) {
    QPDF pdf;
    pdf.setAttemptRecovery(false);
    pdf.processFile(QFile::encodeName(file).constData());
    EXPECT_FALSE(pdf.anyWarnings());
    std::vector<PdfImage> out;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        PdfImage image;
        for (auto& [name, object] : page.getImages()) {
            QPDFObjectHandle dict = object.getDict();
            image.filter = dict.getKey("/Filter").getName();
            image.width = dict.getKey("/Width").getIntValueAsInt();
            image.height = dict.getKey("/Height").getIntValueAsInt();
            const std::shared_ptr<Buffer> raw = object.getRawStreamData();
            image.raw = QByteArray(reinterpret_cast<const char*>(raw->getBuffer()), qsizetype(raw->getSize()));
        }
        out.push_back(image);
    }
    return out;
}

// The raw strips of a TIFF file's first page, as stored.
std::vector<QByteArray> raw_strips(const QString& file) {
    std::vector<QByteArray> strips;
    TIFF* tif = TIFFOpen(QFile::encodeName(file).constData(), "r");
    if (!tif) return strips;
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
        QByteArray strip(qsizetype(TIFFRawStripSize(tif, s)), Qt::Uninitialized);
        TIFFReadRawStrip(tif, s, strip.data(), strip.size());
        strips.push_back(strip);
    }
    TIFFClose(tif);
    return strips;
}

// Red above, blue below, a black bar on the left: orientation and colours show.
QImage scan(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    QPainter p(&image);
    p.fillRect(0, h / 2, w, h - h / 2, QColor(30, 40, 200));
    p.fillRect(0, 0, w / 4, h, Qt::black);
    p.setPen(Qt::white);
    for (int y = 10; y < h; y += 23) p.drawText(w / 3, y, QStringLiteral("Vrstica %1").arg(y));
    return image;
}

QColor rendered(Poppler::Document& doc, int page, double x, double y) {
    const QImage image = doc.page(page)->renderToImage(30, 30);
    return image.pixelColor(int(image.width() * x), int(image.height() * y));
}

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 50 && std::abs(a.green() - b.green()) < 50 && std::abs(a.blue() - b.blue()) < 50;
}

// The PDF and the files of its image pages.
QStringList mail_files_left() {
    return QDir(private_temp_folder())
        .entryList({QStringLiteral("PDFMailDoc_*"), QStringLiteral("PDFStrani_*")}, QDir::Files);
}

class ImagePdfPages : public ::testing::Test {
protected:
    zeter::test::TempSettings settings;
    test::StoreDatabase s;
};

TEST_F(ImagePdfPages, StoredDataGoesInUnchangedInPageOrder) {
    const QString jpeg_tiff = s.folder() + "/a.tif";
    ASSERT_TRUE(write_jpeg_tiff(scan(410, 600), jpeg_tiff, 200, 70));  // strips of 16 rows, the last of 8
    const QString jpg = s.write_file("b.jpg", test::jpeg_bytes(300, 200, QColor(20, 160, 40)));
    QImage half(640, 400, QImage::Format_RGB32);
    half.fill(Qt::white);
    QPainter(&half).fillRect(0, 0, 320, 400, Qt::black);
    const QString g4 = s.folder() + "/c.tif";
    ASSERT_TRUE(write_g4_tiff(half, g4, 200));
    const QString lzw = s.write_file("d.tif", test::tiff_bytes(2));
    const QString pdf = s.write_file("e.pdf", test::make_pdf({"ena", "dva"}));

    QString path;
    ASSERT_TRUE(build_mail_pdf({{jpeg_tiff, {}}, {{}, jpg}, {g4, {}}, {lzw, {}}, {pdf, {}}}, false, path));
    const std::vector<PdfImage> images = page_images(path);
    ASSERT_EQ(images.size(), 7u);

    // The JPEG strips joined: every strip's coded bytes in order, nothing decoded.
    const std::vector<QByteArray> strips = raw_strips(jpeg_tiff);
    ASSERT_GT(strips.size(), 30u);
    EXPECT_EQ(images[0].filter, "/DCTDecode");
    EXPECT_EQ(images[0].width, 410);
    EXPECT_EQ(images[0].height, 600);
    qsizetype at = 0, stored = 0;
    for (const QByteArray& strip : strips) {
        const qsizetype n = std::min<qsizetype>(120, strip.size() / 2);
        const QByteArray coded = strip.mid(strip.size() - 2 - n, n);  // the strip's last coded bytes, before its EOI
        const qsizetype found = images[0].raw.indexOf(coded, at);
        ASSERT_GE(found, at) << "a strip is missing or out of order";
        at = found + coded.size();
        stored += strip.size();
    }
    EXPECT_LT(images[0].raw.size(), stored + 1024);
    const QImage joined = QImage::fromData(images[0].raw, "JPEG");
    ASSERT_EQ(joined.size(), QSize(410, 600));
    EXPECT_TRUE(near(joined.pixelColor(300, 100), QColor(200, 30, 30)));
    EXPECT_TRUE(near(joined.pixelColor(300, 580), QColor(30, 40, 200)));

    EXPECT_EQ(images[1].filter, "/DCTDecode");
    EXPECT_EQ(images[1].raw, test::jpeg_bytes(300, 200, QColor(20, 160, 40)));
    EXPECT_EQ(images[2].filter, "/CCITTFaxDecode");
    EXPECT_EQ(images[2].raw, raw_strips(g4).front());
    for (int i : {3, 4}) {  // LZW pages encoded again as JPEG
        EXPECT_EQ(images[std::size_t(i)].filter, "/DCTDecode");
        EXPECT_EQ(images[std::size_t(i)].width, 120);
    }
    EXPECT_TRUE(images[5].filter.empty());
    EXPECT_TRUE(images[6].filter.empty());

    // As a reader shows it: colours, the bitonal page's black on the left, the PDF's own pages.
    auto doc = Poppler::Document::load(path);
    ASSERT_TRUE(doc);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(doc->page(i)->pageSizeF().width(), 595, 2);
        EXPECT_NEAR(doc->page(i)->pageSizeF().height(), 842, 2);
    }
    EXPECT_TRUE(near(rendered(*doc, 0, 0.6, 0.3), QColor(200, 30, 30)));
    EXPECT_TRUE(near(rendered(*doc, 0, 0.6, 0.7), QColor(30, 40, 200)));
    EXPECT_TRUE(near(rendered(*doc, 0, 0.12, 0.5), Qt::black)) << "the picture is fitted and centred";
    EXPECT_TRUE(near(rendered(*doc, 0, 0.005, 0.5), Qt::white)) << "a margin left and right";
    EXPECT_TRUE(near(rendered(*doc, 1, 0.5, 0.5), QColor(20, 160, 40)));
    EXPECT_TRUE(near(rendered(*doc, 2, 0.3, 0.5), Qt::black));
    EXPECT_TRUE(near(rendered(*doc, 2, 0.7, 0.5), Qt::white));
    EXPECT_EQ(doc->page(5)->text({}).trimmed(), "ena");
    EXPECT_EQ(doc->page(6)->text({}).trimmed(), "dva");
    QFile::remove(path);
}

TEST_F(ImagePdfPages, PicturesTakeNoFileAndPdfDataPastTheBoundIsReadFromItsFile) {
    const QString source = s.folder() + "/vir.tif";
    ASSERT_TRUE(write_jpeg_tiff(scan(410, 600), source, 200, 70));
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray tiff = f.readAll();
    const QByteArray jpg = test::jpeg_bytes(300, 200, QColor(20, 160, 40));
    const QByteArray first = test::make_pdf({"ena", "dva"});
    const QString second = s.write_file("druga.pdf", test::make_pdf({"tri"}));
    // Room for the first PDF's data only: pictures are never refused, the second PDF is
    // read from its file; image pages before, between and after PDF pages.
    MailPdf joined(false, first.size());
    EXPECT_TRUE(joined.add_held("a.tif", tiff));
    EXPECT_TRUE(joined.add_held("b.jpg", jpg));
    joined.add(s.write_file("prva.pdf", first), first);
    EXPECT_TRUE(joined.add_held("c.tif", tiff));
    // Data that is not the file's: a second PDF taken from memory would show its text.
    joined.add(second, test::make_pdf({"iz pomnilnika"}));
    joined.add(source, tiff);
    joined.add(s.write_file("d.jpg", jpg));
    QString path;
    ASSERT_TRUE(joined.finish(path));
    const std::vector<PdfImage> images = page_images(path);
    ASSERT_EQ(images.size(), 8u);
    for (int i : {0, 4, 6}) {
        EXPECT_EQ(images[std::size_t(i)].filter, "/DCTDecode") << i;
        EXPECT_EQ(images[std::size_t(i)].raw, images[0].raw) << "the same joined strips from memory and file";
    }
    for (int i : {1, 7}) EXPECT_EQ(images[std::size_t(i)].raw, jpg) << i;
    qsizetype at = 0;
    for (const QByteArray& strip : raw_strips(source)) {
        const qsizetype n = std::min<qsizetype>(120, strip.size() / 2);
        const qsizetype found = images[6].raw.indexOf(strip.mid(strip.size() - 2 - n, n), at);
        ASSERT_GE(found, at);
        at = found + n;
    }
    auto doc = Poppler::Document::load(path);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->numPages(), 8);
    EXPECT_EQ(doc->page(2)->text({}).trimmed(), "ena");
    EXPECT_EQ(doc->page(3)->text({}).trimmed(), "dva");
    EXPECT_EQ(doc->page(5)->text({}).trimmed(), "tri");
    EXPECT_TRUE(near(rendered(*doc, 7, 0.5, 0.5), QColor(20, 160, 40)));
    QFile::remove(path);
}

TEST_F(ImagePdfPages, HundredsOfPagesAloneOrAroundAPdfFileKeepTheirCountAndOrder) {
    // Three different small pages round and round, alone or with a PDF file of two pages
    // after the 400th.
    const QColor colours[] = {QColor(200, 30, 30), QColor(30, 160, 40), QColor(30, 40, 200)};
    const QByteArray kinds[] = {test::jpeg_bytes(64, 90, colours[0]), test::jpeg_bytes(64, 90, colours[1]),
                                test::jpeg_bytes(64, 90, colours[2])};
    constexpr int kBefore = 400, kAfter = 350;
    const QByteArray middle = test::make_pdf({"sredina ena", "sredina dva"});
    for (const bool with_pdf : {false, true}) {
        SCOPED_TRACE(with_pdf ? "with a PDF file" : "pictures alone");
        const int pdf_pages = with_pdf ? 2 : 0, total = kBefore + pdf_pages + kAfter;
        QString path;
        {
            MailPdf joined(false);
            for (int i = 0; i < kBefore; ++i) ASSERT_TRUE(joined.add_held(QString("s%1.jpg").arg(i), kinds[i % 3]));
            if (with_pdf) joined.add(s.write_file("sredina.pdf", middle), middle);
            for (int i = 0; i < kAfter; ++i) ASSERT_TRUE(joined.add_held(QString("t%1.jpg").arg(i), kinds[i % 3]));
            ASSERT_TRUE(joined.finish(path));
        }
        // The image of the picture's place among the pictures, -1 on the PDF file's pages.
        auto image_of = [&](int i) { return i < kBefore ? i : i < kBefore + pdf_pages ? -1 : i - kBefore - pdf_pages; };
        const std::vector<PdfImage> images = page_images(path);
        ASSERT_EQ(images.size(), std::size_t(total));
        for (int i = 0; i < total; ++i) {
            if (image_of(i) < 0)
                EXPECT_TRUE(images[std::size_t(i)].filter.empty()) << i;
            else
                ASSERT_EQ(images[std::size_t(i)].raw, kinds[image_of(i) % 3]) << i;
        }
        // Every page as a reader shows it.
        auto doc = Poppler::Document::load(path);
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->numPages(), total);
        for (int i = 0; i < total; ++i) {
            std::unique_ptr<Poppler::Page> page = doc->page(i);
            ASSERT_TRUE(page) << i;
            if (image_of(i) >= 0) {
                ASSERT_TRUE(near(rendered(*doc, i, 0.5, 0.5), colours[image_of(i) % 3])) << i;
            } else if (i == kBefore) {
                EXPECT_EQ(page->text({}).trimmed(), "sredina ena");
            }
        }
        EXPECT_EQ(QDir(private_temp_folder()).entryList({QStringLiteral("PDFStrani_*")}, QDir::Files), QStringList())
            << "the image pages' own files are gone";
        QFile::remove(path);
    }
}

TEST_F(ImagePdfPages, DamagedPageRefusesTheWholePdf) {
    const QString good = s.write_file("dobra.jpg", test::jpeg_bytes());
    const QString source = s.folder() + "/vir.tif";
    ASSERT_TRUE(write_jpeg_tiff(scan(400, 320), source, 200, 70));
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray tiff = f.readAll();
    f.close();
    const std::vector<QByteArray> strips = raw_strips(source);
    QByteArray broken_strip = tiff;
    const qsizetype third = tiff.indexOf(strips[2]);
    ASSERT_GT(third, 0);
    broken_strip.replace(third, 40, QByteArray(40, '\x55'));  // its header gone: neither joined nor decoded
    const struct {
        const char* what;
        QString name;
        QByteArray bytes;
    } cases[] = {
        {"cut short", "kratka.tif", tiff.left(tiff.size() / 2)},
        {"a strip's header overwritten", "trak.tif", broken_strip},
        {"a JPEG file of noise", "sum.jpg", QByteArray("\xFF\xD8\xFF\xE0 nic od tega ni slika", 26)},
        {"a PDF cut short", "kratek.pdf", test::make_pdf({"ena"}).left(200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString bad = s.write_file(c.name, c.bytes);
        QString path = QStringLiteral("prej");
        EXPECT_FALSE(build_mail_pdf({{good, {}}, {bad, {}}}, false, path));
        EXPECT_TRUE(path.isEmpty());
        ASSERT_EQ(s.ui().take_message_texts(),
                  QStringList{QStringLiteral("Zaradi napake pri izvorni datoteki, nisem uspel pripraviti PDF datoteke.")});
        EXPECT_TRUE(mail_files_left().isEmpty());
    }
}

// Writes past a few bytes of any file fail (EFBIG, as on a full disk) while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &previous_);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit small = old_;
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::sigaction(SIGXFSZ, &previous_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    struct sigaction previous_ {};
};

// A page file whose first bytes cannot be written is removed at once, and the next page
// starts a file of its own: the PDF holds the pages that could be written.
TEST(ImagePdfFiles, APageFileThatCannotBeStartedLeavesNothingAndTheNextPageIsWritten) {
    zeter::test::TempSettings settings;
    const QByteArray jpg = test::jpeg_bytes(64, 90, QColor(30, 160, 40));
    auto page_files = [] {
        return QDir(private_temp_folder())
            .entryList({QStringLiteral("PDFStrani_*")}, QDir::Files)
            .join(u' ')
            .toStdString();
    };
    ASSERT_FALSE(private_temp_folder().isEmpty());
    const std::string before = page_files();
    ImagePdf pdf;
    QString error;
    bool added = true;
    {
        const FileSizeLimit limit(8);  // less than the header
        added = pdf.add_file(QStringLiteral("a.jpg"), jpg, &error);
    }
    EXPECT_FALSE(added);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(page_files(), before) << "the file that could not be started is gone";
    ASSERT_TRUE(pdf.add_file(QStringLiteral("b.jpg"), jpg, &error)) << error.toStdString();
    const QString path = QDir(private_temp_folder()).filePath(QStringLiteral("PDFMailDoc_writer.pdf"));
    ASSERT_TRUE(pdf.write(path, &error)) << error.toStdString();
    const std::vector<PdfImage> images = page_images(path);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].raw, jpg);
    QFile::remove(path);
    EXPECT_EQ(page_files(), before);
}

}  // namespace
}  // namespace zeter::scanning
