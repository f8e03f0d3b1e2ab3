// Files into the store: refused kinds, the size question, TIFF files split into pages and
// grouped by the codes the real OCR worker finds, PDFs, the page recompression, the
// blank-page test, page files as A4 PDFs and the folder modes. The user's file never
// changes.

#include "core/db/query.h"
#include "core/files/private_temp.h"
#include "core/identity/check_digit.h"
#include "scanning/import/scan_import.h"
#include "scanning/import/scanned_page_store.h"
#include "scanning/import/tiff_pages.h"
#include "scanning/ocr/ocr_run.h"
#include "scanning/ocr_io/tiff_image.h"
#include "scanning/tests/store_fixture.h"
#include "scanning/tests/test_pages.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <tiffio.h>

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

using test::x_code;

const QStringList kPageWords[] = {
    {"Račun", "številka", "ena"}, {"Dobavnica", "žebelj", "dva"}, {"Plačilo", "čimprej", "tri"},
    {"Skladišče", "šest", "štiri"}, {"Hvala", "zaupanje", "pet"},
};

// A page at 300 dpi (A6) with a few words and, when given, a Code 128 label.
QImage text_page(int n, const QString& barcode = {}) {
    QImage image = test::blank_page(1240, 1748);
    QPainter p(&image);
    p.setPen(Qt::black);
    p.setFont(QFont(QStringLiteral("Liberation Sans"), 16));
    int y = 250;
    // n counts from 1 and the word lists repeat after five pages, so page 6 has the words of page
    // 1. A value of 0 would index before the array.
    for (const QString& w : kPageWords[(n - 1) % 5]) {
        p.drawText(150, y, w);
        y += 150;
    }
    // The painter has to let go of the image before the label is drawn on it, as an image takes
    // only one active painter at a time.
    p.end();
    if (!barcode.isEmpty()) test::draw_code128(image, barcode, QRect(150, 1100, 800, 180));
    return image;
}

// An unreadable file gives an empty array, which never equals a real 16-byte digest. A source file
// that vanished during an import therefore fails the comparison with its earlier digest.
QByteArray md5_of(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5);
}

// Looks at the first page only and gives -1 when the file cannot be opened. The variable must be a
// uint16_t, because TIFFGetField writes through an untyped argument.
int compression_of(const QString& file) {
    TIFF* tif = TIFFOpen(QFile::encodeName(file).constData(), "r");
    if (!tif) return -1;
    uint16_t c = 0;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &c);
    TIFFClose(tif);
    return c;
}

// The pages of every document, in document order: {id, pages, code}.
struct Doc {
    int id;
    int pages;
    QString code;
    int revision;
};
// Ordered by ID, so the documents of a later import come after the earlier ones and can be checked
// by position. Codes are trimmed, so padding in the column does not matter in comparisons.
std::vector<Doc> documents(test::StoreDatabase& s) {
    std::vector<Doc> docs;
    auto q = s.db().query("select ID_DOK, STEVILO_STRANI, CRTNA_KODA, REVIZIJA from DOKUMENT order by ID_DOK");
    for (q->first(); !q->eof(); q->next())
        docs.push_back({int(q->field("ID_DOK").as_integer()), int(q->field("STEVILO_STRANI").as_integer()),
                        q->field("CRTNA_KODA").as_string().trimmed(), int(q->field("REVIZIJA").as_integer())});
    return docs;
}

// Nothing of this process's runs stays in the private temporary folder.
int leftover_run_folders() {
    // The process ID is part of the folder name, so runs of other processes working at the same
    // time are not counted.
    const QString mine = "MerkoSKEN-" + QString::number(QCoreApplication::applicationPid()) + "-*";
    return int(QDir(private_temp_folder()).entryList({mine}, QDir::Dirs).size());
}

// Starts each test with OCR on, grouping by codes on and the real worker program. Tests change
// only the settings they are about.
class ScanImport : public ::testing::Test {
protected:
    ScanImport() {
        // The worker path is global to the process. The earlier one is kept and put back by the
        // destructor, even when a test has set a missing program in between.
        previous_ = set_ocr_worker_program(QStringLiteral(ZETER_OCR_WORKER));
        settings.DelajOCR = true;
        settings.SkenBrezKode = false;
        settings.SteviloOCRProcesorjev = 3;
        settings.SkenFinalDpi = 300;
        settings.Vrsta = 3;
    }
    ~ScanImport() override { set_ocr_worker_program(previous_); }
    zeter::test::TempSettings temp_settings;
    test::StoreDatabase s;
    TSkenerNastavitve settings;
    QString previous_;
};

TEST_F(ScanImport, RefusedKindsAndTheSizeQuestion) {
    struct Case {
        QString name;
        int mode;
        QString message;
    } cases[] = {
        {"baza.fdb", 2, "Izbrane datoteke (%1) ne morem dodati,\r\nker je to podatkovna datoteka!"},
        {"nastavitve.Reg", 2, "Izbrane datoteke (%1) ne morem dodati,\r\nker je to izvršilna datoteka!"},
        {"program.EXE", 1, "Izbrane datoteke (%1) ne morem skenirati,\r\nker je to izvršilna datoteka!"},
    };
    for (const Case& c : cases) {
        const QString file = s.write_file(c.name, "x");
        // The extension is compared without regard to case, as .Reg and .EXE show. The mode
        // changes the verb of the refusal: 2 speaks of adding, 1 of scanning.
        EXPECT_FALSE(file_type_allowed(file, c.mode));
        EXPECT_TRUE(s.ui().last_message().text.contains(c.name));
        // The message is checked in pieces, the part after the line break and the part before the
        // bracket, because the file name stands between them.
        EXPECT_TRUE(s.ui().last_message().text.contains(c.message.section("\r\n", 1))) << c.name.toStdString();
        EXPECT_TRUE(s.ui().last_message().text.contains(c.message.section("\r\n", 0, 0).section("(", 0, 0)));
        // The import refuses these kinds by itself as well, so a caller that skips
        // file_type_allowed still stores nothing.
        EXPECT_EQ(add_file_to_document_store(file, settings, false, true), 0);
    }
    EXPECT_EQ(s.count("DOKUMENT"), 0);
    EXPECT_TRUE(file_type_allowed(s.write_file("a.xlsx", "x"), 2));
    s.ui().clear_messages();

    // Exactly 20 MiB goes in without a question; one byte more asks, and Yes stops.
    const QString big = s.folder() + "/velika.bin";
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Setting the length is enough, as only the size counts here and no content has to be
        // written.
        ASSERT_TRUE(f.resize(kLargeFileBytes + 1));
    }
    // Answers are queued before the call that asks; the question comes up inside
    // add_file_to_document_store.
    s.ui().answer_next(true);
    EXPECT_EQ(add_file_to_document_store(big, settings, false, true), 0);
    ASSERT_EQ(s.ui().messages().size(), 1u);
    EXPECT_TRUE(s.ui().last_message().text.contains("zelo veliko datoteko"));
    EXPECT_EQ(s.count("DOKUMENT"), 0);
    // The same file, one byte shorter, so the size is the only thing that can explain the
    // different outcome.
    ASSERT_TRUE(QFile(big).resize(kLargeFileBytes));
    s.ui().clear_messages();
    const int id = add_file_to_document_store(big, settings, false, true);
    EXPECT_GT(id, 0);
    EXPECT_TRUE(s.ui().messages().empty());
    EXPECT_EQ(s.count("DOKUMENT_VSEBINA", "ID_DOK=" + QString::number(id)), 1);
}

TEST_F(ScanImport, CodePageStartsADocumentAndASecondImportIsTheNextRevision) {
    const QString code = x_code("204060");
    std::vector<QImage> pages;
    // Only page 3 has a code. Pages 1 and 2 come before it and form a document without a code;
    // pages 3, 4 and 5 form the second, which gives the counts 2 and 3 below.
    for (int i = 1; i <= 5; ++i) pages.push_back(text_page(i, i == 3 ? code : QString()));
    const QString file = s.folder() + "/sken.tif";
    ASSERT_TRUE(test::write_gray_tiff(file, pages));
    const QByteArray before = md5_of(file);
    const int id = add_file_to_document_store(file, settings, false, true);
    EXPECT_GT(id, 0) << s.ui().take_message_texts().join("|").toStdString();
    EXPECT_EQ(md5_of(file), before);
    std::vector<Doc> docs = documents(s);
    ASSERT_EQ(docs.size(), 2u) << s.ui().take_message_texts().join("|").toStdString();
    EXPECT_EQ(docs[0].pages, 2);
    EXPECT_EQ(docs[0].code, "");
    EXPECT_EQ(docs[1].pages, 3);
    EXPECT_EQ(docs[1].code, code);
    EXPECT_EQ(docs[1].revision, 1);
    EXPECT_EQ(id, docs[1].id);  // the result: the document appended to last
    // The pages carry their text and every page of the code's document the code.
    EXPECT_TRUE(s.scalar("select OCRTEKST from DOKUMENT_VSEBINA where ID_DOK=" + QString::number(docs[0].id) +
                         " and STRAN=2")
                    .toString()
                    .contains("Dobavnica"));
    EXPECT_EQ(leftover_run_folders(), 0);

    // The same file again adds two more documents. The code is already in the store, so its new
    // document becomes revision 2 and the first one stays.
    ASSERT_GT(add_file_to_document_store(file, settings, false, true), 0);
    docs = documents(s);
    ASSERT_EQ(docs.size(), 4u);
    EXPECT_EQ(docs[3].code, code);
    EXPECT_EQ(docs[3].revision, 2);
    EXPECT_EQ(md5_of(file), before);
}

TEST_F(ScanImport, WithoutCodesOneDocumentAndOcrFailuresCounted) {
    std::vector<QImage> pages;
    for (int i = 1; i <= 5; ++i) pages.push_back(text_page(i, i == 3 ? x_code("204060") : QString()));
    const QString file = s.folder() + "/brez.tif";
    ASSERT_TRUE(test::write_gray_tiff(file, pages));
    // With this setting the code on page 3 no longer splits the file, and all five pages go into
    // one document.
    settings.SkenBrezKode = true;
    ASSERT_GT(add_file_to_document_store(file, settings, false, true), 0);
    std::vector<Doc> docs = documents(s);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].pages, 5);

    // No worker: the user is asked, keeps the pages, and the progress counts the failures.
    set_ocr_worker_program(s.folder() + "/ni-programa");
    settings.SkenBrezKode = false;
    s.ui().clear_messages();
    s.ui().answer_next(true);
    ASSERT_GT(add_file_to_document_store(file, settings, false, true), 0);
    ASSERT_FALSE(s.ui().messages().empty());
    // The text is unwrapped first, as a line break put in for display could fall inside the words
    // looked for.
    const QString asked = zeter::test::unwrapped(s.ui().messages()[0].text);
    EXPECT_TRUE(asked.contains("prepoznanega besedila?")) << asked.toStdString();
    EXPECT_TRUE(asked.contains("ni-programa")) << asked.toStdString();
    bool counted = false;
    // The failure count is shown only in the progress window, so every text it ever had is
    // searched. All five pages fail, hence 5.
    for (const auto& splash : s.ui().splashes())
        for (const QString& t : splash->texts2) counted = counted || t.contains("OCR napak: 5");
    EXPECT_TRUE(counted);
    // One document more than before: without OCR no code is found, so the five pages stay
    // together.
    EXPECT_EQ(documents(s).size(), 2u);
    // Answered No: nothing stored.
    s.ui().answer_next(false);
    EXPECT_EQ(add_file_to_document_store(file, settings, false, true), 0);
    EXPECT_EQ(documents(s).size(), 2u);
    EXPECT_EQ(leftover_run_folders(), 0);
}

TEST_F(ScanImport, FourHundredPagesAreFourHundredPages) {
    // OCR is off because the pages hold no text and 400 worker runs would only take time.
    settings.DelajOCR = false;
    std::vector<QImage> pages;
    for (int i = 0; i < 400; ++i) {
        QImage page(120, 80, QImage::Format_Grayscale8);
        page.fill(uchar(i % 200));
        pages.push_back(page);
    }
    const QString file = s.folder() + "/dolga.tif";
    ASSERT_TRUE(test::write_gray_tiff(file, pages, 100));
    const int id = add_file_to_document_store(file, settings, false, true);
    ASSERT_GT(id, 0);
    // Three separate checks: the number of stored rows, the page count kept in the document, and
    // the highest page number. A lost page or a restarted numbering would break one of them.
    EXPECT_EQ(s.count("DOKUMENT_VSEBINA", "ID_DOK=" + QString::number(id)), 400);
    EXPECT_EQ(s.scalar("select STEVILO_STRANI from DOKUMENT where ID_DOK=" + QString::number(id)).toInt(), 400);
    EXPECT_EQ(s.scalar("select max(STRAN) from DOKUMENT_VSEBINA").toInt(), 400);
    EXPECT_TRUE(QFileInfo(file).isFile());
}

TEST_F(ScanImport, SplitPagesAreJpegTiffsAndSinglePagesTakeTheBestCompression) {
    QTemporaryDir dir;
    const QString file = dir.filePath("tri.tif");
    ASSERT_TRUE(test::write_gray_tiff(file, {text_page(1), text_page(2), text_page(3)}));
    QStringList list;
    // The pages are written beside the source with a zero-based, three-digit number, so tri.tif
    // gives tri000.tif to tri002.tif. The source is removed, so callers must pass a copy.
    ASSERT_TRUE(split_and_compress_tiff(file, 3, true, list, nullptr, false, 200));
    ASSERT_EQ(list, (QStringList{dir.filePath("tri000.tif"), dir.filePath("tri001.tif"), dir.filePath("tri002.tif")}));
    for (const QString& page : list) EXPECT_EQ(compression_of(page), COMPRESSION_JPEG) << page.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));  // the run's copy is taken apart

    // A text page: JPEG 70 lies in the window and is kept; a tiny one fails every try.
    const QImage page = text_page(1);
    QByteArray bytes;
    // The third argument is the size to beat. At 10,000,000 bytes the first JPEG wins; at 100
    // bytes no attempt can be smaller and the result is None.
    EXPECT_EQ(best_page_compression(page, 300, 10'000'000, dir.path(), &bytes), PageCompression::Jpeg70);
    EXPECT_GE(bytes.size(), 300);
    EXPECT_LE(bytes.size(), 399'999);
    EXPECT_EQ(best_page_compression(page, 300, 100, dir.path()), PageCompression::None);  // the file is smaller
    // A single uncompressed page above the threshold is rewritten smaller, in place.
    const QString single = dir.filePath("ena.tif");
    QImage photo(600, 600, QImage::Format_Grayscale8);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) photo.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, 0, 0));
    ASSERT_TRUE(test::write_gray_tiff(single, {photo}));
    const qint64 size = QFileInfo(single).size();
    // The last argument is the threshold, set to 1 so that this page is over it. A single page
    // keeps its file name, and the list holds that one path.
    ASSERT_TRUE(split_and_compress_tiff(single, 3, true, list, nullptr, false, 1));
    EXPECT_EQ(list, QStringList{single});
    EXPECT_LT(QFileInfo(single).size(), size);
    // Missing and broken files.
    QString error;
    EXPECT_FALSE(split_and_compress_tiff(dir.filePath("ni.tif"), 0, true, list, nullptr, false, 200, &error));
    EXPECT_EQ(error, "Datoteka " + dir.filePath("ni.tif") + " ne obstaja!");
}

TEST_F(ScanImport, LargeSinglePageIsRecompressedBeforeItIsStored) {
    settings.DelajOCR = false;
    settings.SkenSizeCompress = 100'000;  // no recompression while splitting
    // The two sizes sit on either side of the limit: at 150,000 bytes the page is stored byte for
    // byte, one byte more and it is recompressed to less than that.
    for (const qint64 target : {qint64(150'000), qint64(150'001)}) {
        const QString file = s.folder() + QStringLiteral("/velika%1.tif").arg(target);
        QImage noisy(500, 500, QImage::Format_Grayscale8);
        for (int y = 0; y < noisy.height(); ++y)
            for (int x = 0; x < noisy.width(); ++x) noisy.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, 0, 0));
        ASSERT_TRUE(write_jpeg_tiff(noisy, file, 300, 95));
        // The JPEG has to be smaller than the target, so that the resize below only adds bytes at
        // the end. Cutting the file would damage the page.
        ASSERT_LT(QFileInfo(file).size(), target);
        ASSERT_TRUE(QFile(file).resize(target));  // trailing bytes: still a readable TIFF
        const QByteArray original = md5_of(file);
        const int id = add_file_to_document_store(file, settings, false, true);
        ASSERT_GT(id, 0) << s.ui().take_message_texts().join("|").toStdString();
        const QByteArray stored = s.scalar("select VSEBINA from DOKUMENT_VSEBINA where ID_DOK=" + QString::number(id))
                                      .toByteArray();
        if (target == 150'000) EXPECT_EQ(QCryptographicHash::hash(stored, QCryptographicHash::Md5), original);
        else EXPECT_LT(stored.size(), 150'000);
        // Holds in both rounds: the smaller version goes into the store, and the file on disk
        // stays as it was.
        EXPECT_EQ(md5_of(file), original);
    }
}

// A large page whose smaller copy would be no smaller (bilevel noise as group 4) is stored
// as it is, and the import says that it stays full size and why.
TEST_F(ScanImport, APageThatCannotBeMadeSmallerIsStoredFullSizeAndTold) {
    settings.DelajOCR = false;
    settings.SkenSizeCompress = 100'000;  // no recompression while splitting
    const QString file = s.folder() + "/gosta.tif";
    QImage noise(1400, 1400, QImage::Format_Grayscale8);
    // A fixed seed gives the same noise on every run, so the file size does not vary.
    QRandomGenerator random(11);
    // Each pixel is black or white at random. 1400 x 1400 pixels are 245,000 bytes at one bit
    // each, and group 4 gains nothing on noise because neighbouring rows have nothing in common.
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) noise.scanLine(y)[x] = random.bounded(2) ? 255 : 0;
    ASSERT_TRUE(write_g4_tiff(noise, file, 300));
    // Above 150,000 bytes the import tries to make the page smaller. A smaller file would never
    // reach the case meant here.
    ASSERT_GT(QFileInfo(file).size(), 150'000);
    const QByteArray original = md5_of(file);
    const int id = add_file_to_document_store(file, settings, false, true);
    ASSERT_GT(id, 0) << s.ui().take_message_texts().join("|").toStdString();
    const QByteArray stored =
        s.scalar("select VSEBINA from DOKUMENT_VSEBINA where ID_DOK=" + QString::number(id)).toByteArray();
    EXPECT_EQ(QCryptographicHash::hash(stored, QCryptographicHash::Md5), original);
    // The whole list is compared, so this must be the only message. The import succeeds, and the
    // text gives the page number and the reason.
    EXPECT_EQ(s.ui().take_message_texts(),
              QStringList{"Teh strani ni bilo mogoče zmanjšati, zato so shranjene v polni velikosti:\r\n"
                          "stran 1: manjša kopija ne bi bila manjša"});
}

TEST_F(ScanImport, BrokenFilesAreToldAndNothingIsStored) {
    // The length 4 is given because the literal contains a zero byte, at which a plain string
    // would end. The header is valid, but the x bytes after it read as a directory offset of
    // 2,021,161,080 in a file of 54 bytes.
    const QString tiff = s.write_file("pokvarjena.tif", QByteArray("II*\0", 4) + QByteArray(50, 'x'));
    const QByteArray before = md5_of(tiff);
    EXPECT_EQ(add_file_to_document_store(tiff, settings, false, true), 0);
    ASSERT_FALSE(s.ui().messages().empty());
    EXPECT_TRUE(s.ui().last_message().text.startsWith("Napaka pri skeniranju JPG, TIFF datotek!"));
    EXPECT_EQ(md5_of(tiff), before);
    // Makes the import take the PDF apart, so it has to read the content and meets the damage.
    settings.SkenPDFvTIFF = true;
    const QString pdf = s.write_file("pokvarjen.pdf", "%PDF-1.4 to ni PDF");
    EXPECT_EQ(add_file_to_document_store(pdf, settings, true, true), 0);
    EXPECT_TRUE(s.ui().last_message().text.startsWith("Napaka pri skeniranju iz PDF-ja!"));
    EXPECT_EQ(s.count("DOKUMENT"), 0);
    EXPECT_TRUE(QFileInfo(pdf).isFile());
    EXPECT_EQ(leftover_run_folders(), 0);
}

// Little-endian 8x8 grey pages, uncompressed, whose one strip each lies at the given
// offset; the 64 bytes of real pixel data sit at offset 8, the directories from 72 on.
QByteArray hand_made_tiff(const std::vector<uint32_t>& strip_offsets) {
    // The header ends with the offset of the first directory: 0x48 is 72, that is 8 bytes of
    // header and 64 of pixels. The length is explicit because of the zero bytes.
    QByteArray out("II*\0\x48\0\0\0", 8);
    out += QByteArray(64, char(0x80));
    // Low byte first, as the II mark in the header promises; u32 writes its low half first for the
    // same reason.
    auto u16 = [&](uint32_t v) { out += char(v & 0xff), out += char((v >> 8) & 0xff); };
    auto u32 = [&](uint32_t v) { u16(v & 0xffff), u16(v >> 16); };
    // A directory is a 2-byte count, nine entries of 12 bytes and a 4-byte link to the next one,
    // 114 bytes together.
    const uint32_t ifd_size = 2 + 9 * 12 + 4;
    for (std::size_t i = 0; i < strip_offsets.size(); ++i) {
        u16(9);
        // The tags must stay in ascending order, as TIFF requires. Type 3 is a 16-bit value and
        // type 4 a 32-bit one. An entry added here also changes the count written above and
        // ifd_size.
        const struct { uint16_t tag, type; uint32_t value; } entries[] = {
            {256, 3, 8}, {257, 3, 8}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
            {273, 4, strip_offsets[i]}, {277, 3, 1}, {278, 3, 8}, {279, 4, 64},
        };
        for (const auto& e : entries) {
            u16(e.tag), u16(e.type), u32(1);
            // The value field is always four bytes wide, so a 16-bit value is followed by two zero
            // bytes.
            e.type == 3 ? (u16(e.value), u16(0)) : u32(e.value);
        }
        // With two pages the first links to 72 + 114 = 186; the last link is 0 and ends the chain.
        u32(i + 1 < strip_offsets.size() ? 72 + ifd_size * uint32_t(i + 1) : 0);
    }
    return out;
}

// The three damaged files of one kind each and an intact control of each kind.
struct DamagedTiffs {
    // cut_short and broken_chain are made from the bytes of intact_lzw, and strip_past_end differs
    // from intact_strips only in the second offset. Each failure can thus be put down to the
    // damage alone.
    QString intact_lzw, cut_short, broken_chain, intact_strips, strip_past_end;
};
DamagedTiffs make_damaged_tiffs(test::StoreDatabase& s) {
    DamagedTiffs d;
    d.intact_lzw = s.folder() + "/tri_strani.tif";
    std::vector<QImage> three;
    for (int i = 1; i <= 3; ++i) {
        QImage page(600, 800, QImage::Format_Grayscale8);
        page.fill(Qt::white);
        QPainter p(&page);
        // The spacing of the lines depends on i, so the three pages differ from each other.
        for (int y = 0; y < 800; y += 9 + i) p.drawLine(0, y, 600, (y * 7 + i) % 800);
        three.push_back(page);
    }
    EXPECT_TRUE(test::write_gray_tiff(d.intact_lzw, three, 100));
    QFile f(d.intact_lzw);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(compression_of(d.intact_lzw), COMPRESSION_LZW);
    // Keeps the first 60 percent: the header survives, while the end of the file is gone.
    d.cut_short = s.write_file("odrezana.tif", bytes.left(bytes.size() * 6 / 10));
    // The first directory's link to the second points past the end of the file.
    QByteArray broken = bytes;
    auto le32 = [&](int at) {
        // Each byte goes through uchar first; a plain char above 0x7f could be negative and spoil
        // the sum.
        return uint32_t(uchar(broken[at])) | uint32_t(uchar(broken[at + 1])) << 8 |
               uint32_t(uchar(broken[at + 2])) << 16 | uint32_t(uchar(broken[at + 3])) << 24;
    };
    // The offsets below are read and written low byte first, so the file must have that byte
    // order.
    EXPECT_EQ(broken.left(2), QByteArray("II"));
    const uint32_t first = le32(4);
    const uint32_t entries = uchar(broken[int(first)]) | uchar(broken[int(first) + 1]) << 8;
    // The link follows the 2-byte count and the 12-byte entries: a directory at 1000 with 10
    // entries has it at 1000 + 2 + 120 = 1122.
    const int link = int(first + 2 + 12 * entries);
    // Zero would mean that the file ends after one page, and there would be no chain to break.
    EXPECT_NE(le32(link), 0u);
    const uint32_t past = uint32_t(broken.size()) + 4096;
    for (int k = 0; k < 4; ++k) broken[link + k] = char((past >> (8 * k)) & 0xff);
    d.broken_chain = s.write_file("pretrgana.tif", broken);
    d.intact_strips = s.write_file("cela.tif", hand_made_tiff({8, 8}));
    // Both directories are sound, but the second page's pixels are said to lie at 1,000,000 in a
    // file of 300 bytes. Only reading that page brings the damage out.
    d.strip_past_end = s.write_file("kratka.tif", hand_made_tiff({8, 1'000'000}));
    return d;
}

TEST_F(ScanImport, DamagedTiffsAreRefusedWholeAndTheMessageNamesTheUsersFile) {
    settings.DelajOCR = false;
    const DamagedTiffs d = make_damaged_tiffs(s);

    // The one reader: the intact files read whole, the damaged ones give no count.
    QString why;
    EXPECT_EQ(tiff_page_count(d.intact_lzw, &why), 3);
    EXPECT_TRUE(why.isEmpty()) << why.toStdString();
    EXPECT_EQ(tiff_page_count(d.intact_strips, &why), 2);
    EXPECT_FALSE(read_tiff_page(d.intact_strips, 1, nullptr, &why).isNull()) << why.toStdString();
    // A damaged chain gives 0 and not the number of pages read up to the break, so a caller cannot
    // take part of a file for the whole.
    for (const QString& file : {d.cut_short, d.broken_chain}) {
        EXPECT_EQ(tiff_page_count(file, &why), 0) << file.toStdString();
        EXPECT_FALSE(why.isEmpty()) << file.toStdString();
    }
    // Page indexes are zero-based: the first page reads well and the second fails with a reason.
    EXPECT_FALSE(read_tiff_page(d.strip_past_end, 0).isNull());
    EXPECT_TRUE(read_tiff_page(d.strip_past_end, 1, nullptr, &why).isNull());
    EXPECT_FALSE(why.isEmpty());
    QFile raw(d.strip_past_end);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray in_memory = raw.readAll();
    EXPECT_TRUE(read_tiff_page(in_memory, 1, &why).isNull());
    EXPECT_EQ(read_tiff_pages(in_memory, 10).size(), 1u);  // the viewer still shows the good page

    for (const QString& file : {d.cut_short, d.broken_chain, d.strip_past_end}) {
        // Cleared in every round, so that the last message belongs to the file at hand.
        s.ui().clear_messages();
        const QByteArray before = md5_of(file);
        EXPECT_EQ(add_file_to_document_store(file, settings, false, true), 0) << file.toStdString();
        ASSERT_FALSE(s.ui().messages().empty()) << file.toStdString();
        const QString text = s.ui().last_message().text;
        EXPECT_TRUE(text.startsWith("Napaka pri skeniranju JPG, TIFF datotek!")) << text.toStdString();
        EXPECT_TRUE(text.contains(file)) << text.toStdString();
        // The import works on a copy in the private folder, but that path would mean nothing to
        // the user and must not show up in the text.
        EXPECT_FALSE(text.contains(private_temp_folder())) << text.toStdString();
        // One unreadable page is enough to refuse the file: strip_past_end has a good first page,
        // and that is not stored either.
        EXPECT_EQ(s.count("DOKUMENT"), 0) << file.toStdString();
        EXPECT_EQ(s.count("DOKUMENT_VSEBINA"), 0) << file.toStdString();
        EXPECT_EQ(md5_of(file), before);
    }
    EXPECT_EQ(leftover_run_folders(), 0);

    // The intact controls go in whole.
    for (const auto& [file, pages] : {std::pair{d.intact_lzw, 3}, std::pair{d.intact_strips, 2}}) {
        s.ui().clear_messages();
        const int id = add_file_to_document_store(file, settings, false, true);
        ASSERT_GT(id, 0) << file.toStdString() << " "
                         << (s.ui().messages().empty() ? std::string() : s.ui().last_message().text.toStdString());
        EXPECT_TRUE(s.ui().messages().empty());
        EXPECT_EQ(s.count("DOKUMENT_VSEBINA", "ID_DOK=" + QString::number(id)), pages);
    }
}

TEST_F(ScanImport, APdfTakenApartIsOneDocumentAndTheFileStays) {
    settings.DelajOCR = false;
    settings.SkenPDFvTIFF = true;
    const QString pdf = s.write_file("pet.pdf", test::make_pdf({"ena", "dva", "tri " + x_code("204060"), "štiri", "pet"}));
    const QByteArray before = md5_of(pdf);
    // The code on the third page is there as text, but with OCR off it starts no new document: all
    // five pages stay in one.
    const int id = add_file_to_document_store(pdf, settings, true, true);
    ASSERT_GT(id, 0) << s.ui().take_message_texts().join("|").toStdString();
    const std::vector<Doc> docs = documents(s);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].pages, 5);
    EXPECT_EQ(md5_of(pdf), before);
    // Without taking PDFs apart the file is one page, its text stored with it.
    settings.SkenPDFvTIFF = false;
    settings.DelajOCR = true;
    // The PDF now goes in as a single row. The word dva is on its second page, so the stored text
    // covers more than the first.
    const int whole = add_file_to_document_store(pdf, settings, true, true);
    ASSERT_GT(whole, 0);
    EXPECT_EQ(s.count("DOKUMENT_VSEBINA", "ID_DOK=" + QString::number(whole)), 1);
    EXPECT_TRUE(s.scalar("select OCRTEKST from DOKUMENT_VSEBINA where ID_DOK=" + QString::number(whole))
                    .toString()
                    .contains("dva"));
    EXPECT_EQ(md5_of(pdf), before);
}

TEST(ScanImportRules, BlankPageTest) {
    // With type 1 and a limit of 20, 19 characters are blank and 20 are not; the line break after
    // 19 is not counted. Type 0 never calls a page blank, even an empty one. Type 2 accepts five
    // characters at a limit of 5 with Duplex on, but with Duplex off the page is blank even at a
    // limit of 0.
    struct Case {
        int tip;
        bool duplex;
        int sensitivity;
        QString text;
        bool not_blank;
    } cases[] = {
        {0, false, 20, "", true},
        {1, false, 20, QString(19, u'a'), false},
        {1, false, 20, QString(20, u'a'), true},
        {1, false, 20, QString(19, u'a') + "\r\n", false},
        {2, true, 5, "abcde", true},
        {2, false, 0, "abcde", false},
    };
    for (const Case& c : cases) {
        TSkenerNastavitve s;
        s.DuplexTip = c.tip;
        s.Duplex = c.duplex;
        s.DuplexObcutljivost = c.sensitivity;
        EXPECT_EQ(page_is_not_blank(s, c.text), c.not_blank) << c.tip << " " << c.text.size();
    }
}

TEST(ScanImportRules, ImagePagesBecomeA4Pdfs) {
    QTemporaryDir dir;
    const QString tif = dir.filePath("stran.tif");
    ASSERT_TRUE(write_jpeg_tiff(text_page(1), tif, 300, 70));
    QString pdf;
    ASSERT_TRUE(convert_image_to_pdf(tif, pdf));
    // The path is handed back through the second argument: same folder and base name, with the
    // extension changed to pdf.
    EXPECT_EQ(pdf, dir.filePath("stran.pdf"));
    EXPECT_EQ(pdf_page_count(pdf), 1);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The scan is A6 but the page must be A4, which is 595 points wide. The text stops there, so
    // decimals and the height are left open.
    EXPECT_TRUE(bytes.contains("/MediaBox [0 0 595")) << bytes.left(400).toStdString();
    // DCTDecode is the PDF filter for JPEG data, so the picture is embedded as a JPEG.
    EXPECT_TRUE(bytes.contains("/DCTDecode"));
    QString error;
    EXPECT_FALSE(convert_image_to_pdf(dir.filePath("ni.tif"), pdf, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ScanImportRules, FolderModes) {
    QTemporaryDir dir;
    // The time is written with dots, as a colon is not allowed in Windows file names.
    EXPECT_EQ(scan_archive_folder("/m", QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))), "/m/ARHIV/04.03.2026_05.06.07");
    const QString scans = dir.filePath("skener");
    const QString work = dir.filePath("delo");
    QDir().mkpath(scans);
    QDir().mkpath(work);
    QStringList files;
    QString error;
    // Both folders exist but hold no scans: that is a failure with a message, not a success with
    // an empty list.
    EXPECT_FALSE(collect_scanner_files(scans, work, {}, files, &error));
    EXPECT_EQ(error, "V mapi " + scans + " nisem našel TIF datotek!");
    for (const char* name : {"a.tif", "b.TIF", "c.jpg"}) {
        QFile f(scans + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name);
    }
    const QString archive = scans + "/ARHIV/x";
    ASSERT_TRUE(collect_scanner_files(scans, work, archive, files, &error)) << error.toStdString();
    // The returned paths point into the work folder, and b.TIF keeps the case of its name. The
    // originals leave the scanner folder, with a copy of each in the archive.
    EXPECT_EQ(files, (QStringList{work + "/a.tif", work + "/b.TIF"}));
    EXPECT_TRUE(QFileInfo(archive + "/a.tif").isFile());
    EXPECT_FALSE(QFileInfo::exists(scans + "/a.tif"));
    EXPECT_TRUE(QFileInfo(scans + "/c.jpg").isFile());  // TIFs first: the JPEG stays

    const QString xerox = dir.filePath("xerox");
    QStringList folders;
    EXPECT_FALSE(xerox_scan_files(xerox, files, folders, &error));
    EXPECT_EQ(error, "Mapa s XEROX skeni ne obstaja!");
    // One scan lies a level deeper than the other, so the search must go into subfolders. The
    // folder list still names the two XSM folders and not sub.
    QDir().mkpath(xerox + "/DOC.XSM/sub");
    QDir().mkpath(xerox + "/DRUGO.XSM");
    for (const QString& name : {xerox + "/DOC.XSM/sub/1.tif", xerox + "/DRUGO.XSM/2.TIF"}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(xerox_scan_files(xerox, files, folders, &error));
    EXPECT_EQ(files.size(), 2);
    EXPECT_EQ(folders.size(), 2);
    // Removes the XSM folders with what is in them and leaves the folder above, where the next
    // scans will arrive.
    EXPECT_TRUE(trash_xsm_folders(folders));
    EXPECT_FALSE(QFileInfo::exists(xerox + "/DOC.XSM"));
    EXPECT_FALSE(QFileInfo::exists(xerox + "/DRUGO.XSM"));
    EXPECT_TRUE(QFileInfo(xerox).isDir());
}

TEST(ScanImportRules, TargetFolderRow) {
    test::StoreDatabase s;
    QString error;
    ASSERT_TRUE(insert_scan_mail_target(7, 42, "x1234567", {}, &error)) << error.toStdString();
    ASSERT_TRUE(insert_scan_mail_target(7, 43, "o'hara", {}, &error)) << error.toStdString();
    // The code is stored in upper case, and the row gets a fixed note and the current date.
    EXPECT_EQ(s.count("SKEN_POSTA", "MAPA=7 and ID_DOK=42 and CRTNA_KODA='X1234567' and DODATEN_OPIS='Pripeto v mapo' "
                                    "and DATUM_PREJEMA='" + QDate::currentDate().toString("dd.MM.yyyy") + "'"),
              1);
    // An apostrophe in a code must arrive as a plain character: the stored text is O'HARA, and the
    // doubled sign belongs only to the SQL literal of this check.
    EXPECT_EQ(s.count("SKEN_POSTA", "CRTNA_KODA='O''HARA'"), 1);
}

}  // namespace
}  // namespace zeter::scanning
