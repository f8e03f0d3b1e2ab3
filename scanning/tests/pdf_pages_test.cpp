// PDF pages, text and counts through poppler; TIFF pages through libtiff; printing a PDF.

#include "scanning/pages/pdf_pages.h"

#include "core/system/system_error_text.h"
#include "scanning/pages/pdf_print.h"
#include "scanning/ocr_io/tiff_image.h"
#include "scanning/tests/store_fixture.h"
#include "testsupport/child_process.h"
#include "testsupport/faults/failing_calls.h"
#include "testsupport/small_folder.h"
#include "testsupport/temp_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRandomGenerator>

#include <poppler-qt6.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace zeter::scanning {
namespace {

// The file is closed when f goes out of scope, so the bytes are on disk by the time the caller
// uses the returned path.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

// An uncompressed RGB TIFF of noise (it does not shrink much as JPEG) or of a flat colour.
QString write_raw_tiff(const QString& path, int w, int h, bool noise) {
    // The pixels take w * h * 3 bytes uncompressed, which decides on which side of the 150000 byte
    // limit a page falls: 300 x 300 gives 270000, 200 x 200 gives 120000, 50 x 50 gives 7500.
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
    EXPECT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // Without noise this row is written unchanged for every line, which gives a flat grey of 200.
    std::vector<unsigned char> row(std::size_t(w) * 3, 200);
    // The fixed seed gives the same noise in every run, so file sizes and comparisons repeat.
    QRandomGenerator random(7);
    for (int y = 0; y < h; ++y) {
        if (noise)
            for (auto& b : row) b = static_cast<unsigned char>(random.bounded(256));
        TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
    }
    TIFFClose(t);
    return path;
}

// The zeros go behind the image. A TIFF is read through the offsets in its header and directory,
// so only the file size changes and the picture does not. The file must not already be longer than
// the wanted size.
void pad_to(const QString& path, qint64 size) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    ASSERT_LE(f.size(), size);
    f.write(QByteArray(int(size - f.size()), '\0'));
}

TEST(PdfPages, ThreePagesGiveThreeTiffsAndTheirTexts) {
    QTemporaryDir dir;
    const QString pdf = write(dir, "tri.pdf", test::make_pdf({"Prva stran", "Druga stran", "Tretja čšž"}));
    EXPECT_EQ(pdf_page_count(pdf), 3);
    TArrayTif pages;
    int count = -1;
    pdf_to_page_images(pdf, pages, count, true);
    ASSERT_EQ(count, 3);
    ASSERT_EQ(pages.size(), 3u);
    const QStringList texts{"Prva stran", "Druga stran", "Tretja čšž"};
    for (int i = 0; i < 3; ++i) {
        // Page numbers count from 1, and the same number ends the file name: the entry at index 0
        // is page 1 in a file ending in _N1.tif.
        EXPECT_EQ(pages[i].stran, i + 1);
        EXPECT_EQ(pages[i].tekst, texts[i]);
        EXPECT_TRUE(pages[i].ime_datoteke.endsWith(QStringLiteral("_N%1.tif").arg(i + 1)));
        int dpi = 0;
        const QImage image = read_tiff_image(pages[i].ime_datoteke, &dpi);
        EXPECT_EQ(dpi, 200);
        // 8.27 inches at 200 dpi are 1654 pixels; the 20 pixels of slack allow for rounding of the
        // page size.
        EXPECT_NEAR(image.width(), 8.27 * 200, 20);  // A4 at 200 dpi
        QFile::remove(pages[i].ime_datoteke);
    }
    QString text;
    extract_pdf_text(pdf, nullptr, true, text);
    // The page texts are joined with nothing between them, neither a space nor a line break.
    EXPECT_EQ(text, "Prva stranDruga stranTretja čšž");
    QFile device(pdf);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    // With an empty path the text comes from the open device, and must be the same as from the
    // file.
    extract_pdf_text({}, &device, true, text);
    EXPECT_EQ(text, "Prva stranDruga stranTretja čšž");
}

TEST(PdfPages, ManyPagesRenderedTogetherKeepTheirOrderAndTheProgressCountsEveryOne) {
    // More pages than render threads: each page keeps its own number, text and file.
    zeter::test::RecordingUiGuard ui;
    QTemporaryDir dir;
    QStringList texts;
    for (int i = 1; i <= 9; ++i) texts << QStringLiteral("Stran številka %1").arg(i);
    const QString pdf = write(dir, "devet.pdf", test::make_pdf(texts));
    TArrayTif pages;
    int count = 0;
    pdf_to_page_images(pdf, pages, count, false);
    ASSERT_EQ(count, 9);
    ASSERT_EQ(pages.size(), 9u);
    QStringList steps;
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(pages[i].stran, i + 1);
        EXPECT_EQ(pages[i].tekst, texts[i]);
        EXPECT_TRUE(pages[i].ime_datoteke.endsWith(QStringLiteral("_N%1.tif").arg(i + 1))) << pages[i].ime_datoteke.toStdString();
        EXPECT_FALSE(read_tiff_image(pages[i].ime_datoteke).isNull());
        QFile::remove(pages[i].ime_datoteke);
        steps << QStringLiteral("Priprava TIF/PDF strani: %1").arg(i + 1);
    }
    ASSERT_EQ(ui->splashes().size(), 1u);
    // The progress lines must run from 1 to 9 without gaps or repeats, in whatever order the pages
    // themselves are finished. The filter drops other texts the window showed.
    EXPECT_EQ(ui->last_splash().texts2.filter("Priprava"), steps);
    EXPECT_FALSE(ui->last_splash().open);
}

// This environment variable ties the two tests together: the parent puts the PDF's path in it, and
// the child test skips itself when it is not set, as in an ordinary run.
const char* const kFirstPagesChild = "ZETER_PDF_FIRST_PAGES";

// Programs whose first PDF pages are drawn on several threads at once: poppler's first
// page is no safe place for two threads, and a program that let them in there at once
// freed memory twice in some of its starts.
TEST(PdfPages, FirstPagesDrawnOnManyThreadsAtOnceEndWell) {
    QTemporaryDir dir;
    const QString pdf = write(dir, "dve.pdf", test::make_pdf({"ena", "dva"}));
    // A process draws its first page only once, so each try needs a new program. 240 programs, 6
    // at a time, make 40 rounds.
    constexpr int kPrograms = 240;
    constexpr int kAtOnce = 6;
    zeter::test::ChildLaunch launch;
    // The child is this same test program, narrowed by the filter to the one test that draws.
    launch.program = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    launch.args = {"--gtest_filter=PdfPagesChild.DrawsItsFirstPagesOnManyThreads"};
    launch.env_set = {{kFirstPagesChild, QFile::encodeName(pdf).toStdString()}};
    for (int started = 0; started < kPrograms; started += kAtOnce) {
        std::vector<std::pair<pid_t, std::filesystem::path>> children;
        for (int k = 0; k < kAtOnce; ++k) {
            // The launch is reused, so the output file is set anew before each start. The path is
            // kept beside the pid so that a failing child's own output can be shown.
            launch.output_file =
                QFile::encodeName(dir.filePath(QStringLiteral("child%1.out").arg(started + k))).toStdString();
            children.emplace_back(zeter::test::spawn_child(launch), launch.output_file);
        }
        for (const auto& [pid, output] : children) {
            const std::optional<int> status = zeter::test::wait_child(pid, std::chrono::minutes(2));
            // The kill comes before the assertion, which leaves the test at once and would let the
            // hanging child run on.
            if (!status) ::kill(pid, SIGKILL);
            ASSERT_TRUE(status.has_value()) << "a program never ended";
            // A crash ends the child by a signal and a failed check ends it with another exit
            // code, so this one comparison catches both.
            ASSERT_EQ(zeter::test::describe_wait_status(*status), "exit code 0")
                << zeter::test::read_file_tail(output, 4000);
        }
    }
}

// The program of the test above: eight threads draw the same file's pages at once.
TEST(PdfPagesChild, DrawsItsFirstPagesOnManyThreads) {
    const char* pdf = std::getenv(kFirstPagesChild);
    if (!pdf) GTEST_SKIP() << "runs only as the child of FirstPagesDrawnOnManyThreadsAtOnceEndWell";
    constexpr int kThreads = 8;
    // A starting gate: each thread takes one off the count and spins until it reaches zero, so
    // that all eight enter the drawing as nearly together as possible. Threads let in one by one
    // could miss the collision the test is after.
    std::atomic<int> waiting{kThreads};
    // Each thread writes only to its own slot, and the vectors have their full size before the
    // first thread starts, so no element moves and no lock is needed.
    std::vector<TArrayTif> pages(kThreads);
    std::vector<int> counts(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (--waiting; waiting > 0;) std::this_thread::yield();
            pdf_to_page_images(QFile::decodeName(pdf), pages[std::size_t(t)], counts[std::size_t(t)], true, 10);
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(counts[std::size_t(t)], 2);
        EXPECT_EQ(pages[std::size_t(t)][1].tekst, "dva");
        // Each removal must succeed, which also shows that no two threads were given the same file
        // name: the second removal of a shared file would fail.
        for (const TScanPages& p : pages[std::size_t(t)]) EXPECT_TRUE(QFile::remove(p.ime_datoteke));
    }
}

TEST(PdfPages, UnreadablePdfsAreOnePageOrNone) {
    QTemporaryDir dir;
    const QByteArray good = test::make_pdf({"x"});
    const QString corrupt = write(dir, "pokvarjen.pdf", good.left(good.size() / 3));
    const QString garbage = write(dir, "smeti.pdf", "ni pdf");
    for (const QString& f : {corrupt, garbage, dir.filePath("manjka.pdf")}) {
        EXPECT_EQ(pdf_page_count(f), 0) << f.toStdString();
        TArrayTif pages;
        int count = 0;
        pdf_to_page_images(f, pages, count, true);
        // The page count above is 0, yet here the result is one entry that names the source file
        // itself, so an unreadable or missing PDF goes on as a single page.
        ASSERT_EQ(count, 1);
        EXPECT_EQ(pages[0].ime_datoteke, f);
        // The text starts out filled, so an empty result shows that the call cleared it and did
        // not just leave it alone.
        QString text = "x";
        extract_pdf_text(f, nullptr, true, text);
        EXPECT_TRUE(text.isEmpty());
    }
}

TEST(PdfPages, ProgressWindowShowsThePages) {
    zeter::test::RecordingUiGuard ui;
    QTemporaryDir dir;
    const QString pdf = write(dir, "dve.pdf", test::make_pdf({"a", "b"}));
    QString text;
    extract_pdf_text(pdf, nullptr, false, text);
    ASSERT_EQ(ui->splashes().size(), 1u);
    EXPECT_EQ(ui->last_splash().text, "Obdelava poteka... ");
    EXPECT_EQ(ui->last_splash().texts2.filter("Priprava"), QStringList({"Priprava OCR PDF dokumenta: 1", "Priprava OCR PDF dokumenta: 2"}));
    EXPECT_FALSE(ui->last_splash().open);
}

TEST(TiffPages, OnlyPagesAbove150000BytesAreRecompressedAndNeverGrow) {
    QTemporaryDir dir;
    struct Case {
        qint64 size;
        bool compressed;
    };
    // The limit itself still counts as small: 150000 bytes stay, one byte more is compressed.
    for (const Case& c : {Case{150000, false}, Case{150001, true}}) {
        const QString f = write_raw_tiff(dir.filePath(QString::number(c.size) + ".tif"), 200, 200, false);
        // The raw page is about 120000 bytes, below both sizes, so padding can bring it to exactly
        // the size wanted.
        pad_to(f, c.size);
        // The empty reason matters as much as the flag: a page left alone for its size is no
        // failure and has nothing to tell.
        EXPECT_EQ(compress_scan_page(f, 0), (PageReduction{c.compressed, {}}));
        if (c.compressed) {
            EXPECT_LT(QFileInfo(f).size(), c.size);
            int dpi = 0;
            const QImage image = read_tiff_image(f, &dpi);
            // The page shrinks to 70 percent of its width: 200 pixels become 140 here, and 300
            // become 210 in the test below.
            EXPECT_EQ(image.width(), 140);
            EXPECT_EQ(dpi, 100);
        } else {
            EXPECT_EQ(QFileInfo(f).size(), c.size);
        }
    }
    // A small noisy page compressed as JPEG is larger: the file stays, the flag is set.
    const QString noisy = write_raw_tiff(dir.filePath("noise.tif"), 8, 8, true);
    QFile raw(noisy);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray before = raw.readAll();
    raw.close();
    // True here does not mean that the file shrank. compress_scan_pages is stricter: further down
    // it reports a page whose copy is no smaller as not reduced.
    EXPECT_TRUE(compress_tiff_file(noisy, 2));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(raw.readAll(), before);
    // Other files are left alone: not reduced, nothing to tell.
    EXPECT_EQ(compress_scan_page(write(dir, "a.pdf", QByteArray(200000, 'x')), 0), PageReduction{});
}

TEST(TiffPages, ManyPagesAtOnceGiveWhatEachPageAloneGives) {
    QTemporaryDir dir;
    struct Case {
        QString file;
        bool compressed;
    };
    std::vector<Case> cases;
    // Pages 1 and 4 are the small ones, the other four are large.
    for (int i = 0; i < 6; ++i) {
        // Large pages, a small one and a file that is no TIFF, mixed.
        const bool large = i % 3 != 1;
        const QString f = write_raw_tiff(dir.filePath(QStringLiteral("s%1.tif").arg(i)), large ? 300 : 50, large ? 300 : 50, false);
        cases.push_back({f, large});
    }
    cases.push_back({write(dir, "b.pdf", QByteArray(200000, 'x')), false});
    // An empty name is a valid entry. It gives an empty result and keeps its place, so results and
    // files still match by index.
    cases.push_back({QString(), false});
    QStringList files;
    std::vector<qint64> before;
    for (const Case& c : cases) {
        files << c.file;
        before.push_back(QFileInfo(c.file).size());
    }
    const std::vector<PageReduction> compressed = compress_scan_pages(files, 1);
    ASSERT_EQ(compressed.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].file.toStdString());
        EXPECT_EQ(compressed[i], (PageReduction{cases[i].compressed, {}}));
        if (cases[i].compressed) {
            EXPECT_LT(QFileInfo(cases[i].file).size(), before[i]);
            EXPECT_EQ(read_tiff_image(cases[i].file).width(), 210);
        } else if (!cases[i].file.isEmpty()) {
            EXPECT_EQ(QFileInfo(cases[i].file).size(), before[i]);
        }
    }
}

// A file that cannot be opened reads as empty, so a page that has vanished differs from the
// content saved before.
QByteArray bytes_of(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(TiffPages, CompressionBegunEarlyGivesTheSameFilesAndLeavesThePagesUntilFinished) {
    QTemporaryDir dir;
    QStringList early_files, files;
    // Even numbers are noise and odd ones flat. Page 2 is the small one, so the large pages are 0
    // and 4 with noise and 1 and 3 in one colour.
    for (int i = 0; i < 5; ++i) {
        // Large pages of noise and of a flat colour, a small page and a file that is no TIFF.
        const QString name = QStringLiteral("p%1.tif").arg(i);
        const int side = i == 2 ? 50 : 300;
        const QString f = write_raw_tiff(dir.filePath(name), side, side, i % 2 == 0);
        early_files << f;
        files << dir.filePath("copy-" + name);
        ASSERT_TRUE(QFile::copy(f, files.back()));
    }
    early_files << write(dir, "c.pdf", QByteArray(200000, 'x'));
    files << write(dir, "copy-c.pdf", QByteArray(200000, 'x'));
    std::vector<QByteArray> before;
    for (const QString& f : early_files) before.push_back(bytes_of(f));
    // The copies hold the same bytes and are compressed in one go, so their results and files are
    // the measure for the early compression below.
    const std::vector<PageReduction> expected = compress_scan_pages(files, 2);
    {
        // Dropped unfinished: the pages stay as they were and nothing is left beside them.
        ScanPageCompression dropped(early_files, 2);
    }
    // The destructor has run by now without finish(), so whatever was already compressed must have
    // been thrown away and not put in place of the pages.
    for (int i = 0; i < early_files.size(); ++i) EXPECT_EQ(bytes_of(early_files[i]), before[std::size_t(i)]);
    EXPECT_EQ(QDir(dir.path()).entryList({"*.zeter-tmp"}, QDir::Files), QStringList());
    ScanPageCompression early(early_files, 2);
    EXPECT_EQ(early.files(), early_files);
    const std::vector<PageReduction> compressed = early.finish();
    EXPECT_EQ(compressed, expected);
    // Two lists that reduced nothing would also be equal; at least one page must really have
    // become smaller.
    EXPECT_NE(std::count_if(compressed.begin(), compressed.end(), [](const PageReduction& r) { return r.reduced; }), 0);
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].toStdString());
        EXPECT_EQ(bytes_of(early_files[i]), bytes_of(files[i]));
    }
    // Page 0 is large, so a changed file shows that finish() did put the smaller copy in its
    // place.
    EXPECT_NE(bytes_of(early_files[0]), before[0]);
    EXPECT_EQ(QDir(dir.path()).entryList({"*.zeter-tmp"}, QDir::Files), QStringList());
}

TEST(TiffPages, EveryPixelComesBackWithItsColourOpaqueTopLeftFirst) {
    // An uncompressed RGB TIFF whose pixels all differ: any swap of channels, rows or
    // columns shows.
    QTemporaryDir dir;
    const QString path = dir.filePath("barve.tif");
    const int w = 37, h = 23;
    // Within 37 x 23 neither red nor green wraps round: at the last pixel (36, 22) red is 252,
    // green 242 and blue 218. Red alone therefore tells the column and green the row.
    auto colour = [](int x, int y) { return qRgb((x * 7) % 256, (y * 11) % 256, (x * 3 + y * 5) % 256); };
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    std::vector<unsigned char> row(std::size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb c = colour(x, y);
            // The file stores each pixel as red, green, blue, so the channels are taken out by
            // name and do not depend on how QRgb lies in memory.
            row[std::size_t(x) * 3] = uchar(qRed(c));
            row[std::size_t(x) * 3 + 1] = uchar(qGreen(c));
            row[std::size_t(x) * 3 + 2] = uchar(qBlue(c));
        }
        TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
    }
    TIFFClose(t);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Both ways of reading must agree: by path, and from bytes in memory with the page index,
    // where 0 is the first page.
    for (const QImage& image : {read_tiff_image(path), read_tiff_page(f.readAll(), 0)}) {
        ASSERT_EQ(image.size(), QSize(w, h));
        EXPECT_FALSE(image.hasAlphaChannel());
        // Wrong pixels are counted, so a swap shows up as one number and not as up to 851 separate
        // failures.
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) wrong += image.pixel(x, y) != colour(x, y);
        EXPECT_EQ(wrong, 0);
    }
}

// The smaller page takes the page's name by a rename; a rename that fails is a failed
// compression: the page stays as it was and the smaller copy goes.
TEST(TiffPages, ASmallerPageThatCannotTakeThePagesNameLeavesThePage) {
    QTemporaryDir dir;
    const QString page = write_raw_tiff(dir.filePath("stran.tif"), 300, 300, false);
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    {
        // The failure lasts only as long as this object, so the block must end before the same
        // page is compressed again below.
        zeter::test::FailingCalls calls;
        calls.fail_rename("stran.tif", EIO);
        EXPECT_FALSE(compress_tiff_file(page, 0));
        // Exactly one refused rename shows that the compression got as far as replacing the page;
        // a false result from an earlier step would not prove that.
        EXPECT_EQ(calls.failures(), 1);
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();
    // Hidden files are listed too, so a temporary copy with a leading dot would also be found.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"stran.tif"});
    // With the rename allowed the same page is made smaller.
    EXPECT_TRUE(compress_tiff_file(page, 0));
    EXPECT_LT(QFileInfo(page).size(), before.size());
}

// A smaller page that cannot take the page's name (its rename fails) leaves the page as it
// was and is not counted as made smaller (its OCR positions are not scaled), whether
// compressed at once or begun early; nothing is left beside the pages.
TEST(TiffPages, APageThatCannotBeReplacedStaysAndIsNotCountedSmaller) {
    for (const bool begun_early : {false, true}) {
        SCOPED_TRACE(begun_early);
        QTemporaryDir dir;
        const QStringList files = {write_raw_tiff(dir.filePath("a.tif"), 300, 300, false),
                                   write_raw_tiff(dir.filePath("b.tif"), 300, 300, false)};
        const QByteArray before = bytes_of(files[0]);
        std::vector<PageReduction> compressed;
        {
            // The early object exists in both rounds, with an empty list when it is not wanted. It
            // starts before the renames are made to fail; the single failure counted below shows
            // that the page is replaced only in finish().
            ScanPageCompression early(begun_early ? files : QStringList{}, 1);
            zeter::test::FailingCalls calls;
            calls.fail_rename("a.tif", EIO);
            compressed = begun_early ? early.finish() : compress_scan_pages(files, 1);
            EXPECT_EQ(calls.failures(), 1);
        }
        ASSERT_EQ(compressed.size(), 2u);
        EXPECT_FALSE(compressed[0].reduced);
        // The reason carries the system's own text for the error, so the cause reaches whoever
        // reads it.
        EXPECT_EQ(compressed[0].kept_why, "manjša kopija ne more prevzeti imena strani: " + system_error_text(EIO));
        // The failure of the first page does not touch the second.
        EXPECT_EQ(compressed[1], (PageReduction{true, {}}));
        EXPECT_EQ(bytes_of(files[0]), before);
        // Both pages were made alike, so the size of the first one before also serves for the
        // second.
        EXPECT_LT(QFileInfo(files[1]).size(), before.size());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.tif", "b.tif"}));
    }
}

// A bilevel page of noise as group 4: its JPEG copy is no smaller.
QString write_g4_noise(const QString& path, int side) {
    QImage image(side, side, QImage::Format_Grayscale8);
    // A fixed seed again, so the page has the same size in every run.
    QRandomGenerator random(11);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) image.scanLine(y)[x] = random.bounded(2) ? 255 : 0;
    EXPECT_TRUE(write_g4_tiff(image, path, 300));
    return path;
}

// A page that cannot be made smaller stays as it was, is not counted as reduced (its OCR
// positions keep their scale) and says why: a damaged page, a copy that is no smaller,
// compressed at once or begun early; nothing is left beside the pages.
TEST(TiffPages, APageThatCannotBeMadeSmallerStaysFullSizeAndSaysWhy) {
    for (const bool begun_early : {false, true}) {
        SCOPED_TRACE(begun_early);
        QTemporaryDir dir;
        const QString good = write_raw_tiff(dir.filePath("dobra.tif"), 300, 300, false);
        // The file keeps a good header, but libtiff writes the directory behind the pixels, about
        // 270000 bytes in, and the cut at 40000 loses it. The filling brings the file to 200000
        // bytes; below the limit it would be passed over without being read.
        const QString damaged = write(dir, "poskodovana.tif", bytes_of(good).left(40000) + QByteArray(160000, 'a'));
        const QString dense = write_g4_noise(dir.filePath("gosta.tif"), 1400);
        // 1400 x 1400 pixels of one bit are 245000 bytes, and noise gives group 4 nothing to
        // shorten. A page under the limit would be skipped for its size and give no reason.
        ASSERT_GT(QFileInfo(dense).size(), 150000);
        const QStringList files = {damaged, dense, good};
        std::vector<QByteArray> before;
        for (const QString& f : files) before.push_back(bytes_of(f));
        std::vector<PageReduction> got;
        {
            ScanPageCompression early(begun_early ? files : QStringList{}, 3);
            got = begun_early ? early.finish() : compress_scan_pages(files, 3);
        }
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0], (PageReduction{false, "strani ni mogoče prebrati kot sliko TIFF"}));
        EXPECT_EQ(got[1], (PageReduction{false, "manjša kopija ne bi bila manjša"}));
        // The good page comes last, after two that fail, so it also shows that one page's failure
        // does not stop the others.
        EXPECT_EQ(got[2], (PageReduction{true, {}}));
        EXPECT_EQ(bytes_of(damaged), before[0]);
        EXPECT_EQ(bytes_of(dense), before[1]);
        EXPECT_LT(QFileInfo(good).size(), before[2].size());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{"dobra.tif", "gosta.tif", "poskodovana.tif"}));
    }
}

// On a full disk the smaller copy cannot be written: the page stays whole, is not
// reduced, and the full disk is named. Run in a child over a small file system of its own.
TEST(TiffPages, APageWhoseSmallerCopyTheDiskRefusesStaysFullSize) {
    QTemporaryDir dir;
    const QString small = dir.filePath("majhen");
    // The report lies outside the small folder, because the disk there is full when the results
    // are known.
    const QString report = dir.filePath("porocilo.txt");
    // The folder holds 1 MiB, of which the page takes about 270000 bytes. The body runs in a child
    // process, where a failed expectation would not count in this one, so the findings travel
    // through the report and the exit code: 0 for success, 1 for a failed report, 2 for a filler
    // that cannot be opened.
    const int code = zeter::test::run_with_small_folder(small, 1 << 20, [&] {
        const QString page = write_raw_tiff(small + "/stran.tif", 300, 300, false);
        const QByteArray before = bytes_of(page);
        QFile filler(small + "/polnilo");  // the rest of the disk
        if (!filler.open(QIODevice::WriteOnly)) return 2;
        // QFile buffers its writes, so the full disk may show only at the flush; either failure
        // ends the loop.
        while (filler.write(QByteArray(4096, 'p')) == 4096 && filler.flush()) {
        }
        filler.close();
        QStringList lines;
        for (const bool begun_early : {false, true}) {
            ScanPageCompression early(begun_early ? QStringList{page} : QStringList{}, 1);
            const std::vector<PageReduction> got = begun_early ? early.finish() : compress_scan_pages({page}, 1);
            // One line for each round: the reduced flag, the reason, whether the page's bytes are
            // unchanged, and the files left in the folder.
            lines << QString::number(got.at(0).reduced) + "|" + got.at(0).kept_why + "|" +
                         QString::number(bytes_of(page) == before) + "|" +
                         QDir(small).entryList(QDir::Files | QDir::Hidden).join(',');
        }
        QFile::remove(small + "/polnilo");
        QFile r(report);
        const QByteArray text = lines.join('\n').toUtf8();
        return r.open(QIODevice::WriteOnly) && r.write(text) == text.size() ? 0 : 1;
    });
    // A negative code means that the small file system could not be set up, which says nothing
    // about the compression.
    if (code < 0) GTEST_SKIP() << "no file system of our own can be made here";
    ASSERT_EQ(code, 0);
    // Both rounds must give the same line. The list holds just the filler and the page, so no
    // half-written copy was left behind.
    const QString expected =
        "0|manjše kopije ni mogoče zapisati: " + system_error_text(ENOSPC) + "|1|polnilo,stran.tif";
    EXPECT_EQ(bytes_of(report).toStdString(), (QStringList{expected, expected}).join('\n').toStdString());
}

TEST(TiffPages, TruncatedAndFalseTiffsAreRefusedUntouched) {
    QTemporaryDir dir;
    const QString good = write_raw_tiff(dir.filePath("dober.tif"), 300, 300, false);
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The directory stands behind the pixels, so the first half of the file has a valid header but
    // no directory.
    const QString truncated = write(dir, "odrezan.tif", bytes.left(bytes.size() / 2));
    // 160000 bytes are above the size limit, so size is no reason to leave this file alone; it has
    // no TIFF header at all.
    const QString text = write(dir, "besedilo.tif", QByteArray(160000, 'a'));
    for (const QString& file : {truncated, text}) {
        const qint64 size = QFileInfo(file).size();
        EXPECT_FALSE(compress_tiff_file(file, 0)) << file.toStdString();
        EXPECT_EQ(QFileInfo(file).size(), size);
    }
}

TEST(PdfPrint, PrintsWithTheStoredMarginsAndRemembersThemAfterACancel) {
    zeter::test::TempSettings settings;
    QTemporaryDir dir;
    const QString pdf = write(dir, "izpis.pdf", test::make_pdf({"Ena", "Dva"}));
    // Margins are stored in thousandths of a millimetre: the 20000 is the top margin of 20 mm and
    // the 30000 the left one of 30 mm, the two that are checked below.
    write_pdf_print_settings({0, 100, 20000, 8000, 30000, 5000});
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("out.pdf"));
    PdfPrintLink link{pdf, &printer, nullptr};
    ASSERT_TRUE(print_pdf_link(link, false));
    auto out = Poppler::Document::load(dir.filePath("out.pdf"));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->numPages(), 2);
    // The page image starts at the left and top margins.
    const QImage page = out->page(0)->renderToImage(72, 72);
    // At 72 dpi a pixel is one point, so 30 mm give 85 pixels and 20 mm give 56. With two pixels
    // of slack for soft edges, nothing dark may lie left of column 83 or above row 54.
    const int mm30 = int(30 / 25.4 * 72), mm20 = int(20 / 25.4 * 72);
    bool ink_inside_margin = false;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if ((x < mm30 - 2 || y < mm20 - 2) && qGray(page.pixel(x, y)) < 128) ink_inside_margin = true;
    EXPECT_FALSE(ink_inside_margin);

    // This function takes the place of the print dialog: it sets new margins on the printer, in
    // the order left, top, right, bottom, and then answers as a cancelled dialog would.
    auto previous = set_print_dialog_runner([](QPrinter& p, QWidget*) {
        p.setPageMargins(QMarginsF(12, 13, 14, 15), QPageLayout::Millimeter);
        return false;  // the user cancels
    });
    EXPECT_FALSE(print_pdf_file(pdf, true, nullptr, -1));
    // The runner is shared state, so the earlier one goes back before the checks; a later test
    // would otherwise print through this one.
    set_print_dialog_runner(std::move(previous));
    const PdfPrintSettings s = read_pdf_print_settings();
    // The margins were kept although nothing was printed: 12 mm come back as 12000.
    EXPECT_EQ(s.margin_left, 12000);
    EXPECT_EQ(s.margin_top, 13000);
    EXPECT_EQ(s.margin_right, 14000);
    EXPECT_EQ(s.margin_bottom, 15000);
}

}  // namespace
}  // namespace zeter::scanning
