// The scan import of a 20-page scanned PDF (A4, 200 dpi) with SkenPDFvTIFF and DelajOCR
// through add_file_to_document_store (pages rendered, recognised with their bar codes,
// made smaller while they are recognised, stored) against a bare side that renders the same pages with poppler-qt6
// at the same resolution on as many threads as the import (each thread a document of its
// own), writes them with libtiff as the same JPEG-in-TIFF files (checked byte for byte
// against the import's own), reads each back with libtiff once for the smaller page
// (Qt's smooth scaling, written with libtiff; checked byte for byte against the import's
// compression) and for its bar codes (zxing-cpp with the worker's hints; checked against
// the worker's, also on a page with a label), and runs tesseract over them at the same parallelism;
// meanwhile a 50 ms timer on the UI thread records how late it fires. The two sides take
// turns; min / median / max of the ratio of each round and of each side's processor time
// (its own and its ended children's), at a quarter, half and all of the pages with how the
// ratio grows over them; exits 1 when a median is above 1.10 or the timer was once late
// more than 100 ms.
// Run by hand: QT_QPA_PLATFORM=offscreen build/scanning/scanning_import_bench [pages] [workers] [rounds]
#include "benchsupport/ratio_growth.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "scanning/import/scan_import.h"
#include "scanning/ocr/ocr_environment.h"
#include "scanning/ocr/ocr_run.h"
#include "scanning/pages/pdf_pages.h"
#include "scanning/pages/poppler_threads.h"
#include "scanning/store/document_store.h"
#include "scanning/store/document_store_ddl.h"
#include "testsupport/company_database.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QTimer>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>
#include <poppler-qt6.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what, const QString& detail) {
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(detail));
    std::exit(1);
}

// Pages scanned at 200 dpi: a page image of text drawn into an A4 PDF.
void write_scanned_pdf(const QString& file, int pages) {
    QPdfWriter writer(file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(200);
    QPainter painter(&writer);
    for (int p = 0; p < pages; ++p) {
        if (p > 0) writer.newPage();
        QImage scan(1654, 2339, QImage::Format_Grayscale8);
        scan.fill(Qt::white);
        QPainter s(&scan);
        s.setFont(QFont(QStringLiteral("Liberation Sans"), 11));
        for (int line = 0; line < 40; ++line)
            s.drawText(150, 200 + line * 50,
                       QString::fromUtf8("Stran %1, vrstica %2: račun številka %3 za dobavo žebljev in čašo.")
                           .arg(p + 1)
                           .arg(line + 1)
                           .arg(1000 + p * 40 + line));
        s.end();
        painter.drawImage(painter.viewport(), scan);
    }
}

// Processor seconds of this process and of its children that have ended.
double cpu_seconds() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        total += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

// One page as the import writes it: RGB, JPEG in TIFF at quality 75, strips of 16 rows.
bool bare_write_tiff(const QImage& rendered, const QString& file) {
    const QImage image = rendered.convertToFormat(QImage::Format_RGB888);
    TIFF* tif = TIFFOpen(QFile::encodeName(file).constData(), "w");
    if (!tif) return false;
    const auto w = uint32_t(image.width()), h = uint32_t(image.height());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 75);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<unsigned char> row(std::size_t(w) * 3);
    bool ok = true;
    for (uint32_t y = 0; y < h && ok; ++y) {
        std::memcpy(row.data(), image.constScanLine(int(y)), row.size());
        ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

// A page file read back with libtiff, as RGB32; null when it cannot be read.
QImage bare_read_tiff(const QString& file) {
    TIFF* tif = TIFFOpen(QFile::encodeName(file).constData(), "r");
    if (!tif) return {};
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    // libtiff's ABGR raster is R, G, B, A in memory on this machine.
    QImage image(int(w), int(h), QImage::Format_RGBA8888);
    const bool ok = !image.isNull() && image.bytesPerLine() == qsizetype(w) * 4 &&
                    TIFFReadRGBAImageOriented(tif, w, h, reinterpret_cast<uint32_t*>(image.bits()), ORIENTATION_TOPLEFT,
                                              1) == 1;
    TIFFClose(tif);
    if (!ok) return {};
    image.convertTo(QImage::Format_RGB32);
    return image;
}

// The page's first bar code, with the OCR worker's hints.
QString bare_barcode(const QImage& page) {
    const QImage gray = page.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::LinearCodes | ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryDownscale(false);
    for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints))
        if (r.isValid()) return QString::fromStdString(r.text());
    return {};
}

QString smaller_name(const QString& file) { return file + ".small"; }

// The work the import does on each page file besides OCR: the bar code and, for a page
// above 150,000 bytes, the smaller page (0.7 of the size, smooth, JPEG in TIFF at quality
// 75; kept only when smaller), from one read of the file.
bool bare_page_work(const QString& file, QString& barcode) {
    const QImage page = bare_read_tiff(file);
    if (page.isNull()) return false;
    barcode = bare_barcode(page);
    if (QFileInfo(file).size() <= 150000) return true;  // the import leaves such pages as they are
    const QImage smaller =
        page.scaled(int(0.7 * page.width()), int(0.7 * page.height()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QString small = smaller_name(file);
    if (!bare_write_tiff(smaller, small)) return false;
    if (QFileInfo(small).size() >= QFileInfo(file).size()) QFile::remove(small);
    return true;
}

// The PDF's pages rendered at 200 dpi on `threads` threads, each with its own document,
// into `files`, each then made smaller and read for bar codes (into `barcodes`); seconds.
double bare_render(const QString& pdf, const QStringList& files, int threads, QStringList* barcodes = nullptr) {
    QElapsedTimer t;
    t.start();
    std::atomic<int> next{0};
    std::atomic<bool> ok{true};
    QStringList codes;
    for (int i = 0; i < files.size(); ++i) codes << QString();
    auto work = [&] {
        const std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(pdf);
        if (!doc) {
            ok = false;
            return;
        }
        for (int i = next++; i < files.size(); i = next++) {
            const std::unique_ptr<Poppler::Page> page = doc->page(i);
            if (!page || !bare_write_tiff(page->renderToImage(200, 200), files[i]) ||
                !bare_page_work(files[i], codes[i]))
                ok = false;
        }
    };
    zeter::scanning::prepare_poppler_for_threads();  // poppler's own first page is not safe on several threads
    std::vector<std::thread> helpers;
    for (int k = 1; k < threads; ++k) helpers.emplace_back(work);
    work();
    for (std::thread& h : helpers) h.join();
    if (!ok) fail("bare render", pdf);
    if (barcodes) *barcodes = codes;
    return t.elapsed() / 1000.0;
}

QByteArray file_bytes(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// tesseract over the page files, `workers` at a time; seconds.
double bare_tesseract(const QStringList& pages, int workers) {
    QElapsedTimer t;
    t.start();
    const QString tesseract = zeter::scanning::ocr_tesseract_program();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    int next = 0;
    std::vector<std::unique_ptr<QProcess>> running;
    while (next < pages.size() || !running.empty()) {
        while (int(running.size()) < workers && next < pages.size()) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(env);
            p->start(tesseract, {pages[next++], "stdout", "-l", "slv", "--dpi", "200", "tsv"});
            running.push_back(std::move(p));
        }
        running.front()->waitForFinished(-1);
        running.front()->readAllStandardOutput();
        running.erase(running.begin());
    }
    return t.elapsed() / 1000.0;
}

// The recorder answers the boxes; its event processing is the program's own (the
// events are handled), so the timer sees what a user would.
class ProcessingRecorder : public zeter::test::RecordingUserInteraction {
public:
    void process_events() override {
        RecordingUserInteraction::process_events();
        QCoreApplication::processEvents();
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int workers = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    using namespace zeter;
    test::TempSettings settings;
    test::RecordingUiGuard ui(std::make_unique<ProcessingRecorder>());
    test::TempDatabase db(1);
    TDatoteke defs;
    test::CompanyDatabaseGuard company(db, defs);
    current_company().ime_programa = QStringLiteral("TQ");
    current_company().user = QStringLiteral("ANA");
    QString error;
    if (!scanning::create_document_store({}, &error)) fail("store", error);
    scanning::set_ocr_worker_program(QCoreApplication::applicationDirPath() + "/../app/zeter-ocr");
    const QString pdf = db.folder() + "/sken.pdf";
    write_scanned_pdf(pdf, pages);

    scanning::TSkenerNastavitve s;
    s.SkenPDFvTIFF = true;
    s.DelajOCR = true;
    s.SkenBrezKode = false;
    s.SteviloOCRProcesorjev = workers;
    s.SkenFinalDpi = 200;
    s.Vrsta = 3;

    // The bare side's page files must be the import's own, byte for byte.
    scanning::TArrayTif images;
    int count = 0;
    scanning::pdf_to_page_images(pdf, images, count, true);
    if (int(images.size()) != pages) fail("pages", QString::number(images.size()));
    // As many render threads as the import uses.
    const int render_threads = std::clamp(QThread::idealThreadCount(), 1, std::min(pages, 4));
    QStringList files;
    for (int i = 0; i < pages; ++i) files << db.folder() + QStringLiteral("/bare_%1.tif").arg(i + 1);
    QStringList bare_codes;
    bare_render(pdf, files, render_threads, &bare_codes);
    for (int i = 0; i < pages; ++i) {
        const QString our_file = images[std::size_t(i)].ime_datoteke;
        const QByteArray ours = file_bytes(our_file);
        if (ours.isEmpty() || ours != file_bytes(files[i])) fail("bare page differs", files[i]);
        // The import's own compression of the page, against the bare smaller page.
        scanning::compress_scan_page(our_file, s.Vrsta);
        const QByteArray bare_small = QFile::exists(smaller_name(files[i])) ? file_bytes(smaller_name(files[i])) : ours;
        if (file_bytes(our_file) != bare_small) fail("bare smaller page differs", files[i]);
    }
    // The worker's bar codes (recognised as the import does) against the bare ones: the
    // first pages, and a page with a Code 128 label, which both must find.
    {
        const QString coded = db.folder() + QStringLiteral("/coded.tif");
        const QString label = QStringLiteral("BENCH-95");
        {
            QImage page(1654, 2339, QImage::Format_RGB32);
            page.fill(Qt::white);
            const ZXing::BitMatrix m =
                ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128).encode(label.toStdString(), 900, 200);
            for (int x = 0; x < m.width(); ++x)
                for (int y = 0; y < m.height(); ++y)
                    if (m.get(x, y)) page.setPixel(300 + x, 1800 + y, qRgb(0, 0, 0));
            if (!bare_write_tiff(page, coded)) fail("coded page", coded);
        }
        const QString bare_label = bare_barcode(bare_read_tiff(coded));
        if (bare_label != label) fail("bare bar code", bare_label);
        scanning::TArrayTif first;
        for (int i = 0; i < std::min(pages, 2); ++i) first.push_back({i + 1, files[i]});
        first.push_back({int(first.size()) + 1, coded});
        int failed = 0;
        if (!scanning::ocr_scan_pages(true, first, int(first.size()), s.SkenFinalDpi, s.Vrsta, 0, true, &failed, workers) ||
            failed > 0)
            fail("worker", ui->take_message_texts().join(" | "));
        for (std::size_t i = 0; i + 1 < first.size(); ++i)
            if (first[i].crtna_koda != bare_codes[int(i)]) fail("bare bar code differs", files[int(i)]);
        if (first.back().crtna_koda != bare_label) fail("bare bar code differs", coded);
        QFile::remove(coded);
    }
    for (const scanning::TScanPages& p : images) QFile::remove(p.ime_datoteke);
    auto remove_bare_files = [&](const QStringList& those) {
        for (const QString& f : those) {
            QFile::remove(f);
            QFile::remove(smaller_name(f));
        }
    };

    std::vector<qint64> late;
    QElapsedTimer since;
    QTimer timer;
    timer.setInterval(50);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        late.push_back(std::max<qint64>(0, since.restart() - 50));
    });
    auto stats = [](std::vector<double> v) {
        const bench::RatioSpread spread = bench::spread_of(std::move(v));
        return std::array<double, 3>{spread.min, spread.median, spread.max};
    };
    // A quarter, half and all of the pages; the pages of the smaller sizes are the first of
    // a document made as the largest one (whose pages were checked above).
    bench::RatioGrowth growth("scan import / bare render, smaller pages, bar codes and tesseract", "pages");
    for (const int size : {std::max(1, pages / 4), std::max(1, pages / 2), pages}) {
        const QString size_pdf = size == pages ? pdf : db.folder() + QStringLiteral("/sken%1.pdf").arg(size);
        if (size != pages) write_scanned_pdf(size_pdf, size);
        const QStringList size_files = files.mid(0, size);
        const int size_threads = std::clamp(QThread::idealThreadCount(), 1, std::min(size, 4));
        auto bare_side = [&] {
            remove_bare_files(size_files);
            const double render = bare_render(size_pdf, size_files, size_threads);
            return render + bare_tesseract(size_files, workers);
        };
        std::vector<double> ratios, program, bare, program_cpu, bare_cpu;
        for (int r = 0; r < rounds; ++r) {
            // The side that goes first changes every round.
            double b = 0, p = 0;
            auto import_side = [&] {
                QElapsedTimer t;
                t.start();
                since.start();
                timer.start();
                const int id = scanning::add_file_to_document_store(size_pdf, s, true, true);
                timer.stop();
                p = t.elapsed() / 1000.0;
                if (id <= 0) fail("import", ui->take_message_texts().join(" | "));
            };
            double pc = 0, bc = 0;
            auto timed = [](auto&& f, double& cpu) {
                const double before = cpu_seconds();
                f();
                cpu = cpu_seconds() - before;
            };
            if (r % 2 == 0) {
                timed([&] { b = bare_side(); }, bc);
                timed(import_side, pc);
            } else {
                timed(import_side, pc);
                timed([&] { b = bare_side(); }, bc);
            }
            program_cpu.push_back(pc);
            bare_cpu.push_back(bc);
            program.push_back(p);
            bare.push_back(b);
            ratios.push_back(p / b);
            std::printf(
                "%d pages, round %d: import %.2f s (processor %.2f s), bare side %.2f s (processor %.2f s), "
                "ratio %.3f\n",
                size, r + 1, p, pc, b, bc, p / b);
            std::fflush(stdout);
        }
        remove_bare_files(size_files);
        growth.add(size, ratios);
        const auto r = stats(ratios);
        const auto ps = stats(program);
        const auto bs = stats(bare);
        std::printf("pages %d, workers %d, render threads %d, rounds %d (min / median / max)\n", size, workers,
                    size_threads, rounds);
        std::printf("import:          %.2f / %.2f / %.2f s\n", ps[0], ps[1], ps[2]);
        std::printf("bare side (render, smaller pages, bar codes, tesseract): %.2f / %.2f / %.2f s\n", bs[0], bs[1],
                    bs[2]);
        const auto pcs = stats(program_cpu);
        const auto bcs = stats(bare_cpu);
        std::printf("processor time:  import %.2f / %.2f / %.2f s, bare %.2f / %.2f / %.2f s\n", pcs[0], pcs[1], pcs[2],
                    bcs[0], bcs[1], bcs[2]);
        std::printf("ratio import/bare: %.3f / %.3f / %.3f\n", r[0], r[1], r[2]);
    }
    growth.print(stdout);
    std::sort(late.begin(), late.end());
    const qint64 worst = late.empty() ? 0 : late.back();
    std::printf("worst median ratio import/bare over the sizes: %.3f (goal: at most 1.10)\n", growth.worst_median());
    std::printf("50 ms timer late: at most %lld ms over %zu ticks (goal: at most 100 ms)\n", (long long)worst,
                late.size());
    bool ok = true;
    if (growth.worst_median() > 1.10) ok = false, std::fprintf(stderr, "goal missed: a median ratio is above 1.10\n");
    if (worst > 100) ok = false, std::fprintf(stderr, "goal missed: the UI timer was late more than 100 ms\n");
    std::printf("goal %s\n", ok ? "met" : "missed");
    return ok ? 0 : 1;
}
