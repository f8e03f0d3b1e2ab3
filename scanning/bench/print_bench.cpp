// The viewer's print files: one PDF of every listed document (100 documents of five A4
// 200-dpi TIFF pages) by PripraviMultiDokumentPDF against a bare loop that reads each
// page into a QImage and paints it on a QPdfWriter, with the peak resident memory; and
// turning every page of a 300-page PDF against the same work through bare libqpdf. Both
// comparisons in turns; min / median / max of the ratio of each round; exits 1 when a
// goal is missed.
// Run by hand: QT_QPA_PLATFORM=offscreen build/scanning/scanning_print_bench [documents] [rounds]
#include "core/db/query.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/memdata/mem_dataset.h"
#include "scanning/commands/document_pdf.h"
#include "scanning/commands/rotate_pages.h"
#include "scanning/pages/tiff_image.h"
#include "scanning/store/document_store_ddl.h"
#include "scanning/store/store_sql.h"
#include "scanning/viewer/viewer_frame.h"
#include "testsupport/company_database.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"
#include "testsupport/temp_tmpdir.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <poppler-qt6.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <array>
#include <vector>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void fail(const char* what, const QString& why = {}) {
    std::fprintf(stderr, "%s %s\n", what, qPrintable(why));
    std::exit(1);
}

// VmHWM (peak resident) and VmRSS of this process in KiB.
long status_kib(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

// Resets the peak resident figure (Linux 4.0+).
void reset_peak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// A scanned-looking A4 page at 200 dpi: text lines on white, a JPEG TIFF as the scanner
// folder keeps them.
QByteArray a4_tiff(int n) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a4.tif");
    QImage page(1654, 2339, QImage::Format_RGB888);
    page.fill(Qt::white);
    QPainter p(&page);
    p.setFont(QFont("DejaVu Sans", 28));
    for (int y = 120; y < 2200; y += 60)
        p.drawText(120, y, QString("Dobavnica %1, postavka %2: blago in storitve 1.234,56 EUR").arg(n).arg(y));
    p.end();
    if (!zeter::scanning::write_jpeg_tiff(page, path, 200, 50)) fail("tiff");
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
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

bool write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Min, median and max.
std::array<double, 3> stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return {v.front(), n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.back()};
}

int pdf_pages(const QString& file) {
    auto doc = Poppler::Document::load(file);
    return doc ? doc->numPages() : -1;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int documents = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    constexpr int kPages = 5;
    using namespace zeter;
    test::TempTmpdir tmp;
    test::TempSettings settings;
    test::TempDatabase db(1);
    TDatoteke defs;
    test::CompanyDatabaseGuard company(db, defs);
    current_company().ime_programa = "TQ";
    current_company().user_id = -1;
    QString error;
    if (!scanning::create_document_store({}, &error)) fail("store", error);

    // Five different pages, stored round the documents.
    std::vector<QByteArray> pages;
    for (int i = 0; i < kPages; ++i) pages.push_back(a4_tiff(i));
    for (int id = 1; id <= documents; ++id) {
        if (!scanning::store_exec("insert into DOKUMENT (ID_DOK, RAZPOREJEN, IME_PROGRAMA) values (?, 1, 'TQ')",
                                  {{{}, id}}, {}, &error))
            fail("doc", error);
        for (int p = 1; p <= kPages; ++p)
            if (!scanning::store_exec(
                    "insert into DOKUMENT_VSEBINA (ID_DOK, STRAN, NAZIV_DATOTEKE, VSEBINA) values (?, ?, ?, ?)",
                    {{{}, id}, {{}, p}, {{}, QString("s%1.tif").arg(p)}, {{}, pages[std::size_t(p - 1)]}}, {}, &error))
                fail("page", error);
    }
    std::printf("store: %d documents x %d A4 200-dpi JPEG TIFF pages of %lld kB each on average\n", documents, kPages,
                qlonglong((pages[0].size() + pages[1].size() + pages[2].size() + pages[3].size() + pages[4].size()) / 5 / 1024));

    memdata::MemDataset list;
    list.add_field("ID_DOK", db::FieldType::Integer);
    list.add_field("OPOMBA", db::FieldType::VarChar, 80);
    list.open();
    for (int i = 1; i <= documents; ++i) list.append_record({i, QString("Opomba %1").arg(i)});
    QWidget host;
    host.resize(1200, 900);
    auto* frame = new scanning::TfrmSkenOgled2(&host);
    frame->resize(1200, 900);
    host.show();
    frame->PripraviPrikaz(&list, {"OPOMBA", "ID_DOK"}, false, true, false, true, false);
    QElapsedTimer wait;
    wait.start();
    while (frame->document_loads() < 1 && wait.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    std::vector<double> ours_ms, bare_ms, print_ratios;
    long ours_peak = 0, bare_peak = 0;
    for (int r = 0; r < rounds; ++r) {
        QCoreApplication::processEvents();
        reset_peak();
        const long before = status_kib("VmRSS:");
        auto t0 = Clock::now();
        QString pdf;
        {
            scanning::TempAttachments files;
            if (!scanning::PripraviMultiDokumentPDF(*frame, files, pdf, false)) fail("multi");
            if (r == 0) std::printf("joined PDF: %d pages, %lld kB\n", pdf_pages(pdf), qlonglong(QFileInfo(pdf).size() / 1024));
        }
        const double ours = ms_since(t0);
        ours_peak = std::max(ours_peak, status_kib("VmHWM:") - before);

        // The bare loop: the same pages read from the store, decoded and painted.
        reset_peak();
        const long before2 = status_kib("VmRSS:");
        t0 = Clock::now();
        {
            QTemporaryDir out;
            QPdfWriter writer(out.filePath("bare.pdf"));
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            writer.setResolution(200);
            QPainter painter(&writer);
            bool first = true;
            for (int id = 1; id <= documents; ++id) {
                auto q = scanning::store_query("select VSEBINA from DOKUMENT_VSEBINA where ID_DOK=? order by STRAN",
                                               {{{}, id}}, {}, &error);
                if (!q) fail("read", error);
                for (; !q->eof(); q->next()) {
                    const QImage image = scanning::read_tiff_page(q->field("VSEBINA").as_bytes(), 0);
                    if (!first) writer.newPage();
                    first = false;
                    painter.drawImage(painter.viewport(), image);
                }
            }
            painter.end();
        }
        const double bare = ms_since(t0);
        bare_peak = std::max(bare_peak, status_kib("VmHWM:") - before2);
        ours_ms.push_back(ours);
        bare_ms.push_back(bare);
        print_ratios.push_back(ours / bare);
        std::printf("round %d: PripraviMultiDokumentPDF %.0f ms, bare loop %.0f ms, ratio %.3f\n", r + 1, ours, bare,
                    ours / bare);
        std::fflush(stdout);
    }
    const auto p = stats(print_ratios);
    const auto po = stats(ours_ms);
    const auto pb = stats(bare_ms);
    std::printf("PripraviMultiDokumentPDF of %d pages: %.0f / %.0f / %.0f ms, bare QImage + QPdfWriter loop "
                "%.0f / %.0f / %.0f ms, ratio %.3f / %.3f / %.3f (min / median / max; goal: median at most 1.30)\n",
                documents * kPages, po[0], po[1], po[2], pb[0], pb[1], pb[2], p[0], p[1], p[2]);
    std::printf("peak resident growth: PripraviMultiDokumentPDF %.0f MiB, bare loop %.0f MiB (goal under 300 MiB)\n",
                ours_peak / 1024.0, bare_peak / 1024.0);

    // Turning all pages of a 300-page PDF: rotate_pdf_pages (libqpdf in memory, as the viewer
    // does, with the file read and written) against the same work through bare libqpdf in
    // this process (the file processed, every page turned, written): both without a start.
    QTemporaryDir dir;
    const QString in = dir.filePath("dolg.pdf");
    const QString out = dir.filePath("obrnjen.pdf");
    const QString bare_out = dir.filePath("obrnjen-bare.pdf");
    if (!write_file(in, long_pdf(300))) fail("pdf");
    std::vector<double> rotate_ratios, rotate_ms, qpdf_ms;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        QFile f(in);
        f.open(QIODevice::ReadOnly);
        QString e;
        const QByteArray turned = scanning::rotate_pdf_pages(f.readAll(), -1, scanning::RotationKind::Right, &e);
        if (turned.isEmpty() || !write_file(out, turned)) fail("rotate", e);
        const double ours = ms_since(t0);
        t0 = Clock::now();
        {
            QPDF pdf;
            pdf.processFile(QFile::encodeName(in).constData());
            for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) page.rotatePage(90, true);
            QPDFWriter writer(pdf, QFile::encodeName(bare_out).constData());
            writer.write();
        }
        const double bare = ms_since(t0);
        if (pdf_pages(out) != 300 || pdf_pages(bare_out) != 300) fail("rotated pages");
        rotate_ms.push_back(ours);
        qpdf_ms.push_back(bare);
        rotate_ratios.push_back(ours / bare);
    }
    const auto rr = stats(rotate_ratios);
    const auto ro = stats(rotate_ms);
    const auto rb = stats(qpdf_ms);
    std::printf("rotating 300 PDF pages: rotate_pdf_pages %.0f / %.0f / %.0f ms, bare libqpdf %.0f / %.0f / %.0f ms, "
                "ratio %.3f / %.3f / %.3f (min / median / max; goal: median at most 1.20)\n",
                ro[0], ro[1], ro[2], rb[0], rb[1], rb[2], rr[0], rr[1], rr[2]);
    bool ok = true;
    if (p[1] > 1.30) ok = false, std::fprintf(stderr, "goal missed: the print file's median ratio is above 1.30\n");
    if (ours_peak >= 300 * 1024) ok = false, std::fprintf(stderr, "goal missed: the print file's peak memory\n");
    if (rr[1] > 1.20) ok = false, std::fprintf(stderr, "goal missed: the rotation's median ratio is above 1.20\n");
    delete frame;
    return ok ? 0 : 1;
}
