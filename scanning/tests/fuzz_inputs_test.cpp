// The files the fuzz runs keep for the TIFF and PDF readers of scanned pages
// (fuzz/corpus/tiff_pages, fuzz/corpus/pdf_pages): each is read or refused with its
// reason, the same from a file as from its bytes.
#include "scanning/pages/pdf_pages.h"
#include "scanning/ocr_io/tiff_image.h"
#include "testsupport/fuzz_inputs.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

QString put(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

TEST(TiffFuzzInputs, EveryKeptFileIsCountedOrRefusedWithItsReason) {
    QTemporaryDir dir(qEnvironmentVariable("ZETER_TEST_TMP") + "/fuzz-tiff-XXXXXX");
    int read = 0;
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("tiff_pages")) {
        SCOPED_TRACE(in.name.toStdString());
        QString error;
        const int count = tiff_page_count(in.bytes, &error);
        if (count == 0) EXPECT_FALSE(error.isEmpty());
        else ++read;
        for (int k = 0; k < count && k < 3; ++k) {
            QString why;
            if (read_tiff_page(in.bytes, k, &why).isNull()) {
                EXPECT_FALSE(why.isEmpty()) << k;
            }
        }
        EXPECT_LE(read_tiff_pages(in.bytes, 3).size(), std::size_t(count > 0 ? count : 3));
        const QString file = put(dir, in.name, in.bytes);
        EXPECT_EQ(tiff_page_count(file), count);
        EXPECT_EQ(read_tiff_page(file, 0).size(), read_tiff_page(in.bytes, 0).size());
    }
    EXPECT_GT(read, 0);
}

// A header whose first directory lies at offset 0: libtiff refuses it without a message.
TEST(TiffFuzzInputs, AFileWithoutADirectoryIsRefusedWithAReason) {
    QString error;
    EXPECT_EQ(tiff_page_count(::zeter::test::fuzz_input("tiff_pages", "no_directory.tif"), &error), 0);
    EXPECT_EQ(error, "datoteka ni TIFF");
}

// A resolution tag far beyond any scanner's (3.4e9) is no resolution; it was converted
// to int regardless.
TEST(TiffFuzzInputs, AnImplausibleResolutionIsUnknown) {
    QTemporaryDir dir(qEnvironmentVariable("ZETER_TEST_TMP") + "/fuzz-tiff-XXXXXX");
    const QString file = put(dir, "page.tif", ::zeter::test::fuzz_input("tiff_pages", "resolution_out_of_range.tif"));
    int dpi = -1;
    read_tiff_page(file, 0, &dpi);
    EXPECT_EQ(dpi, 0);
}

TEST(PdfFuzzInputs, EveryKeptFileGivesItsPagesAndTheSameTextFromAStream) {
    QTemporaryDir dir(qEnvironmentVariable("ZETER_TEST_TMP") + "/fuzz-pdf-XXXXXX");
    int read = 0;
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("pdf_pages")) {
        SCOPED_TRACE(in.name.toStdString());
        const QString file = put(dir, in.name, in.bytes);
        const int count = pdf_page_count(file);
        if (count > 0) ++read;
        QString text, streamed;
        extract_pdf_text(file, nullptr, true, text);
        QByteArray bytes = in.bytes;
        QBuffer stream(&bytes);
        ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
        extract_pdf_text({}, &stream, true, streamed);
        EXPECT_EQ(streamed, text);
        TArrayTif pages;
        int page_count = 0;
        pdf_to_page_images(file, pages, page_count, true);
        QString page_text;
        for (const TScanPages& p : pages) {
            if (p.ime_datoteke != file) QFile::remove(p.ime_datoteke);
            page_text += p.tekst;
        }
        if (count > 0) {
            EXPECT_EQ(page_count, count);
            // Each page's text is trimmed on its own, the document's as a whole.
            EXPECT_EQ(page_text.remove(QRegularExpression(QStringLiteral("\\s"))),
                      QString(text).remove(QRegularExpression(QStringLiteral("\\s"))));
        }
    }
    EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace zeter::scanning
