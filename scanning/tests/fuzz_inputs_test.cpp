// The files the fuzz runs keep for the TIFF and PDF readers of scanned pages
// (fuzz/corpus/tiff_pages, fuzz/corpus/pdf_pages): each is read or refused with its
// reason, the same from a file as from its bytes; and the stored documents whose
// e-invoice is looked for (fuzz/corpus/einvoice_document).
#include "einvoice/reader/e_invoice_reader.h"
#include "scanning/einvoice_view/invoice_visualisation.h"
#include "scanning/pages/pdf_pages.h"
#include "scanning/ocr_io/tiff_image.h"
#include "testsupport/fuzz_inputs.h"

#include <QBuffer>
#include <QFile>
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

// The text without blanks and NUL characters: the document's text is trimmed as a whole,
// each page's text on its own.
QString letters(const QString& text) {
    QString out;
    for (const QChar c : text)
        if (!c.isSpace() && c != QChar(0)) out += c;
    return out;
}

// Every kept file: its page images are as many as its pages and hold its text. A damaged
// file may read as other pages from memory than from its file (poppler mends them by other
// means): the text from a stream is compared with the file's for the whole documents only.
TEST(PdfFuzzInputs, EveryKeptFileGivesItsPagesAndTheSameTextFromAStream) {
    const QStringList whole = {"one.pdf",      "one_aes_open.pdf", "pages_12.pdf",
                               "pages_32.pdf", "three.pdf",        "three_objstm.pdf"};
    QTemporaryDir dir(qEnvironmentVariable("ZETER_TEST_TMP") + "/fuzz-pdf-XXXXXX");
    int read = 0;
    int whole_seen = 0;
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
        if (whole.contains(in.name)) {
            ++whole_seen;
            EXPECT_GT(count, 0);
            EXPECT_FALSE(letters(text).isEmpty());
            EXPECT_EQ(streamed, text);
        }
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
            EXPECT_EQ(letters(page_text), letters(text));
        }
    }
    EXPECT_EQ(whole_seen, whole.size());
    EXPECT_GT(read, 0);
}

// The stored documents kept for finding their e-invoice (fuzz/corpus/einvoice_document;
// first byte: the current page in its low bits, less one with 0x10, 0x20 looks into a PDF
// page; then the pages parted by a line "=====", each its file name on the first line):
// what is found is a page or the PDF's embedded racun.xml and reads as an e-invoice;
// nothing found says why.
std::vector<InvoicePage> invoice_pages_of(const QByteArray& bytes) {
    std::vector<InvoicePage> pages;
    qsizetype from = 0;
    while (pages.size() < 8) {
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

TEST(EinvoiceDocumentFuzzInputs, EveryKeptDocumentGivesAReadInvoiceOrSaysWhy) {
    int found = 0, embedded = 0;
    for (const ::zeter::test::FuzzInput& in : ::zeter::test::fuzz_inputs("einvoice_document")) {
        if (in.bytes.isEmpty()) continue;
        SCOPED_TRACE(in.name.toStdString());
        const auto mode = static_cast<unsigned char>(in.bytes[0]);
        const std::vector<InvoicePage> pages = invoice_pages_of(in.bytes.mid(1));
        const int current = int(mode & 0x0f) - (mode & 0x10 ? 1 : 0);
        QString why;
        const std::optional<QByteArray> xml = find_e_invoice(pages, current, mode & 0x20, &why);
        if (!xml) {
            EXPECT_FALSE(why.trimmed().isEmpty());
            continue;
        }
        ++found;
        bool page = false;
        for (const InvoicePage& p : pages) page = page || p.content == *xml;
        if (!page) {
            ASSERT_TRUE(current >= 0 && current < int(pages.size()));
            EXPECT_EQ(embedded_invoice_xml(pages[std::size_t(current)].content), xml);
            ++embedded;
        }
        einvoice::TvESlog reader;
        reader.ParsajXml(*xml);
        EXPECT_TRUE(reader.bufHeader.blnAssigned) << reader.error_text().toStdString();
    }
    EXPECT_GT(found, 0);
    EXPECT_GT(embedded, 0);  // a real PDF with its racun.xml among them
}

}  // namespace
}  // namespace zeter::scanning
