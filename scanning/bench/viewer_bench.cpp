// The document viewer: a 2,000-document list with 200 focus changes 10 ms apart (how many
// documents load), an A4 TIFF page at 200, 300 and 400 dpi shown by the frame against a bare libtiff
// decode (its RGBA raster), the same smooth (area-averaging) scaling to the frame's picture
// size and a paint, in turns, both pictures checked to be the same pixels (min / median /
// max of the ratio and how it grows over the sizes; exits 1 when a median is above 1.10), page 1 of a 100-page PDF in
// the frame's PDF view against a bare poppler load and render (exits 1 when its ratio over
// the rounds is above 1.20), and the resident memory over 1,000 page changes.
// Run by hand: QT_QPA_PLATFORM=offscreen build/scanning/scanning_viewer_bench [rounds]
#include "benchsupport/ratio_growth.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/memdata/mem_dataset.h"
#include "scanning/ocr_io/tiff_image.h"
#include "scanning/store/document_store_ddl.h"
#include "scanning/store/store_sql.h"
#include "scanning/viewer/pdf_view.h"
#include "scanning/viewer/viewer_frame.h"
#include "testsupport/company_database.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QThread>

#include <poppler-qt6.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void fail(const char* what, const QString& why = {}) {
    std::fprintf(stderr, "%s %s\n", what, qPrintable(why));
    std::exit(1);
}

long rss_kib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

// An A4 page of invoice lines scanned at `dpi`.
QByteArray a4_tiff(int dpi) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a4.tif");
    const auto at = [dpi](int pixels_at_200) { return pixels_at_200 * dpi / 200; };
    QImage page(at(1654), at(2339), QImage::Format_RGB888);
    page.fill(Qt::white);
    QPainter p(&page);
    p.setFont(QFont("DejaVu Sans", at(28)));
    for (int y = at(120); y < at(2200); y += at(60))
        p.drawText(at(120), y, "Račun št. 2026-0001 za storitve in blago, znesek 1.234,56 EUR");
    p.end();
    if (!zeter::scanning::write_jpeg_tiff(page, path, dpi, 80)) fail("tiff");
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Min, median and max.
std::array<double, 3> stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return {v.front(), n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.back()};
}

// Page 1 through libtiff alone: its RGBA raster read top-left, taken as the image's bytes.
QImage bare_tiff_decode(const QByteArray& bytes) {
    struct Memory {
        const QByteArray* data;
        toff_t pos = 0;
    } m{&bytes};
    TIFF* tif = TIFFClientOpen(
        "bare", "rm", &m,
        [](thandle_t h, tdata_t buf, tsize_t size) -> tsize_t {
            auto* mm = static_cast<Memory*>(h);
            const tsize_t n = tsize_t(std::min<toff_t>(toff_t(size), toff_t(mm->data->size()) - mm->pos));
            std::memcpy(buf, mm->data->constData() + mm->pos, std::size_t(n));
            mm->pos += toff_t(n);
            return n;
        },
        [](thandle_t, tdata_t, tsize_t) -> tsize_t { return 0; },
        [](thandle_t h, toff_t off, int whence) -> toff_t {
            auto* mm = static_cast<Memory*>(h);
            const toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? mm->pos : toff_t(mm->data->size());
            return mm->pos = base + off;
        },
        [](thandle_t) { return 0; }, [](thandle_t h) { return toff_t(static_cast<Memory*>(h)->data->size()); },
        [](thandle_t, tdata_t*, toff_t*) { return 0; }, [](thandle_t, tdata_t, toff_t) {});
    if (!tif) return {};
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    QImage image(int(w), int(h), QImage::Format_RGBA8888);
    const bool ok = TIFFReadRGBAImageOriented(tif, w, h, reinterpret_cast<uint32_t*>(image.bits()), ORIENTATION_TOPLEFT, 0) == 1;
    TIFFClose(tif);
    return ok ? image : QImage();
}

QByteArray long_pdf(int pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0) writer.newPage();
        for (int y = 60; y < 800; y += 16) painter.drawText(QPointF(50, y), QString("Stran %1, vrstica %2").arg(i + 1).arg(y));
    }
    painter.end();
    return bytes;
}

void add(int id, const QString& name, const QByteArray& content, int page = 1) {
    QString e;
    if (page == 1 && !zeter::scanning::store_exec("insert into DOKUMENT (ID_DOK, RAZPOREJEN, IME_PROGRAMA) values (?, 1, 'TQ')",
                                                  {{{}, id}}, {}, &e))
        fail("doc", e);
    if (!zeter::scanning::store_exec("insert into DOKUMENT_VSEBINA (ID_DOK, STRAN, NAZIV_DATOTEKE, VSEBINA) values (?, ?, ?, ?)",
                                     {{{}, id}, {{}, page}, {{}, name}, {{}, content}}, {}, &e))
        fail("page", e);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    using namespace zeter;
    test::TempSettings settings;
    test::TempDatabase db(1);
    TDatoteke defs;
    test::CompanyDatabaseGuard company(db, defs);
    current_company().ime_programa = "TQ";
    current_company().user_id = -1;
    QString error;
    if (!scanning::create_document_store({}, &error)) fail("store", error);

    // The TIFF pages at 200, 300 and 400 dpi, documents 1, 3 and 4 (rows 0, 2 and 3 of the list).
    struct Scan {
        int dpi, id;
        QByteArray tiff;
    };
    const std::vector<Scan> scans{{200, 1, a4_tiff(200)}, {300, 3, a4_tiff(300)}, {400, 4, a4_tiff(400)}};
    const QByteArray pdf = long_pdf(100);
    for (const Scan& scan : scans) add(scan.id, "a4.tif", scan.tiff);
    add(2, "dolg.pdf", pdf);

    // The list: 2,000 documents, the first two real.
    memdata::MemDataset list;
    list.add_field("ID_DOK", db::FieldType::Integer);
    list.add_field("DATOTEKA", db::FieldType::VarChar, 80);
    list.add_field("OPOMBA", db::FieldType::VarChar, 80);
    list.open();
    for (int i = 1; i <= 2000; ++i) list.append_record({i, QString("dokument%1.tif").arg(i), QString("Opomba %1").arg(i)});

    QWidget host;
    host.resize(1200, 900);
    auto* frame = new scanning::TfrmSkenOgled2(&host);
    frame->resize(1200, 900);
    host.show();
    frame->show();
    auto t0 = Clock::now();
    frame->PripraviPrikaz(&list, {.columns = {"DATOTEKA", "OPOMBA", "ID_DOK"}, .best_fit = true, .quiet = true});
    const double fill_ms = ms_since(t0);
    QElapsedTimer wait;
    wait.start();
    while (frame->document_loads() < 1 && wait.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const int before = frame->document_loads();
    t0 = Clock::now();
    for (int i = 0; i < 200; ++i) {
        frame->focus_document_row((i * 7) % 2000);
        QElapsedTimer step;
        step.start();
        while (step.elapsed() < 10) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    frame->focus_document_row(0);
    const double focus_ms = ms_since(t0);
    wait.restart();
    while (frame->document_loads() < before + 1 && wait.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(300);
    QCoreApplication::processEvents();
    std::printf("list: 2000 documents filled in %.1f ms; 200 focus changes in %.0f ms loaded %d document(s)\n", fill_ms,
                focus_ms, frame->document_loads() - before);

    // TIFF page: the frame's display of the focused page against decode, the same smooth
    // scaling to the size of the frame's picture and a paint. A scanned page shrunk about
    // threefold stays readable only when every source pixel counts (area averaging);
    // bilinear sampling would drop thin strokes.
    QImage canvas(1000, 800, QImage::Format_RGB32);
    bench::RatioGrowth tiff_growth("TIFF page, frame / bare libtiff decode, scale and paint", "pixels");
    for (const Scan& scan : scans) {
        // The scan's document focused and loaded, its page shown once before the clock.
        const int loads = frame->document_loads();
        frame->focus_document_row(scan.id - 1);
        wait.restart();
        while (scan.id != 1 && frame->document_loads() < loads + 1 && wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(300);
        QCoreApplication::processEvents();
        frame->CurrentPageID = 0;
        frame->PrikaziSliko();
        QCoreApplication::processEvents();
        const QSize picture = frame->shown_picture().size();
        if (picture.isEmpty()) fail("frame picture");
        std::vector<double> tiff_ratios, frame_ms, bare_ms;
        for (int r = 0; r < rounds; ++r) {
            frame->CurrentPageID = 0;
            t0 = Clock::now();
            frame->PrikaziSliko();
            QCoreApplication::processEvents();
            const double frame_tiff = ms_since(t0);
            t0 = Clock::now();
            const QImage image = bare_tiff_decode(scan.tiff);
            if (image.isNull()) fail("bare decode");
            const QImage scaled = image.scaled(picture, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            QPainter p(&canvas);
            p.drawImage(0, 0, scaled);
            p.end();
            const double bare_tiff = ms_since(t0);
            // The same work: the same picture, pixel for pixel.
            if (frame->shown_picture().convertToFormat(QImage::Format_RGB32) !=
                scaled.convertToFormat(QImage::Format_RGB32))
                fail("picture",
                     QStringLiteral("the frame's picture of the %1 dpi page differs from the bare one").arg(scan.dpi));
            frame_ms.push_back(frame_tiff);
            bare_ms.push_back(bare_tiff);
            tiff_ratios.push_back(frame_tiff / bare_tiff);
        }
        const auto tr = stats(tiff_ratios);
        const auto tf = stats(frame_ms);
        const auto tb = stats(bare_ms);
        std::printf(
            "A4 TIFF page (%d dpi) at %dx%d: frame %.1f / %.1f / %.1f ms, bare libtiff decode, smooth scale and "
            "paint %.1f / %.1f / %.1f ms, same pixels, ratio %.3f / %.3f / %.3f (min / median / max; goal: median "
            "at most 1.10)\n",
            scan.dpi, picture.width(), picture.height(), tf[0], tf[1], tf[2], tb[0], tb[1], tb[2], tr[0], tr[1], tr[2]);
        tiff_growth.add(static_cast<long long>(scan.dpi) * scan.dpi * 1654 * 2339 / (200 * 200), tiff_ratios);
    }
    tiff_growth.print(stdout);

    // PDF page 1 of 100: the frame's PDF view against poppler load + render.
    scanning::PdfPageView view;
    view.resize(1000, 800);
    view.show();
    double frame_pdf = 0, bare_pdf = 0;
    for (int r = 0; r < rounds; ++r) {
        t0 = Clock::now();
        view.load(pdf);
        view.fit_page();
        view.viewport()->repaint();
        frame_pdf += ms_since(t0);
        t0 = Clock::now();
        auto doc = Poppler::Document::loadFromData(pdf);
        doc->setRenderHint(Poppler::Document::Antialiasing);
        doc->setRenderHint(Poppler::Document::TextAntialiasing);
        const double dpi = 72.0 * (800 - 16) / 842.0;
        const QImage image = doc->page(0)->renderToImage(dpi, dpi);
        QPainter p(&canvas);
        p.drawImage(0, 0, image);
        p.end();
        bare_pdf += ms_since(t0);
    }
    std::printf("PDF page 1 of 100: frame %.1f ms, bare poppler load and render %.1f ms, ratio %.2f\n", frame_pdf / rounds,
                bare_pdf / rounds, frame_pdf / bare_pdf);

    // Memory over 1,000 page changes between the TIFF and the PDF document.
    const long rss0 = rss_kib();
    for (int i = 0; i < 1000; ++i) {
        scanning::show_document_in_viewer(*frame, {}, i % 2 ? 2 : 1, nullptr, 0,
                                          {.change_page = true, .first_pdf = true});
        if (i % 50 == 0) QCoreApplication::processEvents();
    }
    const long rss1 = rss_kib();
    std::printf("RSS over 1000 page changes: %ld KiB -> %ld KiB (growth %.1f MiB)\n", rss0, rss1, (rss1 - rss0) / 1024.0);
    delete frame;
    bool ok = true;
    if (tiff_growth.worst_median() > 1.10) {
        std::printf("TIFF page goal missed\n");
        std::fprintf(stderr, "goal missed: a TIFF page's median ratio is above 1.10\n");
        ok = false;
    } else {
        std::printf("TIFF page goal met\n");
    }
    // The PDF view's goal against bare poppler over the rounds' mean.
    ok = bench::hold_goal(stdout, {"the frame's PDF page", "a bare poppler load and render", 1.20, {}},
                          frame_pdf / bare_pdf) &&
         ok;
    return ok ? 0 : 1;
}
