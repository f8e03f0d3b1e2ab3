// The viewer's print files: one PDF of every listed document (documents of five A4 200-dpi
// JPEG TIFF pages) by PripraviMultiDokumentPDF (the pages read from the store and joined from
// their bytes) against the same pages read through the bare Firebird client (in one read-only
// transaction, the engine sharing its databases as the program runs it) plus a PDF of them
// written by bare libqpdf (each page's JPEG data as one stream, made untimed, passed through
// as it is; the PDF passes qpdf --check, checked once per size where the check ends in its
// time, said where it does not; tiff2pdf's PDF of JPEG pages does not), at 125, 500, 1,000
// and 2,000 pages: the ratio's spread and growth over the sizes, processor time beside the
// clock, the ratio to the libqpdf writing alone, the PDF's size against the pages' bytes,
// every page's JPEG strips checked in the PDF unchanged and in order, and the peak resident
// memory per size. And turning every page of a 300-page PDF against the same work through
// bare libqpdf. Both comparisons in turns; exits 1 when a goal is missed.
// Run by hand: QT_QPA_PLATFORM=offscreen build/scanning/scanning_print_bench [pages,pages,...] [rounds]
#include "core/db/query.h"
#include "core/db/shared_engine.h"
#include "core/files/private_temp.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "benchsupport/firebird/bare_database.h"
#include "benchsupport/ratio_growth.h"
#include "core/memdata/mem_dataset.h"
#include "scanning/commands/document_pdf.h"
#include "scanning/commands/rotate_pages.h"
#include "scanning/ocr_io/tiff_image.h"
#include "scanning/store/document_store_ddl.h"
#include "scanning/store/store_sql.h"
#include "scanning/viewer/viewer_frame.h"
#include "testsupport/company_database.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"
#include "testsupport/temp_tmpdir.h"

#include <QApplication>
#include <QProcess>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <malloc.h>
#include <sys/resource.h>

#include <poppler-qt6.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/Buffer.hh>
#include <tiffio.h>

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

// Resets the peak resident figure (Linux 4.0+), freed heap given back first so that what the
// next step allocates shows in it.
void reset_peak() {
    malloc_trim(0);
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

// The page as a JPEG TIFF of one strip, a whole JPEG with its tables.
bool one_strip(const QString& page, const QString& out) {
    TIFF* src = TIFFOpen(QFile::encodeName(page).constData(), "r");
    if (!src) return false;
    uint32_t w = 0, h = 0;
    TIFFGetField(src, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(src, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint32_t> rgba(std::size_t(w) * h);
    const bool read = TIFFReadRGBAImageOriented(src, w, h, rgba.data(), ORIENTATION_TOPLEFT, 0) == 1;
    TIFFClose(src);
    if (!read) return false;
    std::vector<unsigned char> rgb;
    rgb.reserve(rgba.size() * 3);
    for (const uint32_t px : rgba)
        rgb.insert(rgb.end(), {uchar(TIFFGetR(px)), uchar(TIFFGetG(px)), uchar(TIFFGetB(px))});
    TIFF* dst = TIFFOpen(QFile::encodeName(out).constData(), "w");
    if (!dst) return false;
    TIFFSetField(dst, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(dst, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(dst, TIFFTAG_ROWSPERSTRIP, h);
    TIFFSetField(dst, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(dst, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(dst, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(dst, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(dst, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(dst, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(dst, TIFFTAG_JPEGQUALITY, 50);
    TIFFSetField(dst, TIFFTAG_JPEGTABLESMODE, 0);  // the strip a whole JPEG, its tables in it
    TIFFSetField(dst, TIFFTAG_XRESOLUTION, 200.0f);
    TIFFSetField(dst, TIFFTAG_YRESOLUTION, 200.0f);
    TIFFSetField(dst, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    const tmsize_t size = tmsize_t(rgb.size());
    const bool ok = TIFFWriteEncodedStrip(dst, 0, rgb.data(), size) == size;
    TIFFClose(dst);
    return ok;
}

// One page as a whole JPEG stream and its size in pixels.
struct JpegPage {
    std::string data;
    uint32_t width = 0, height = 0;
};

// The stored page's JPEG data as one stream (its one strip, tables in it).
JpegPage jpeg_page(const QByteArray& page) {
    QTemporaryDir dir;
    const QString stored = dir.filePath("s.tif"), one = dir.filePath("p.tif");
    if (!write_file(stored, page) || !one_strip(stored, one)) fail("one strip");
    TIFF* tif = TIFFOpen(QFile::encodeName(one).constData(), "r");
    if (!tif) fail("one strip");
    JpegPage j;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &j.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &j.height);
    j.data.resize(std::size_t(TIFFRawStripSize(tif, 0)));
    const bool ok = TIFFReadRawStrip(tif, 0, j.data.data(), tmsize_t(j.data.size())) == tmsize_t(j.data.size());
    TIFFClose(tif);
    if (!ok || j.data.rfind("\xFF\xD8", 0) != 0) fail("one strip's JPEG");
    return j;
}

// A PDF of a page per JPEG, each passed through as a DCTDecode image filling an A4 page at
// 200 dpi, written by bare libqpdf.
void pdf_of_jpegs(const std::vector<const JpegPage*>& pages, const QString& out) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper doc(pdf);
    for (const JpegPage* j : pages) {
        const std::string w = std::to_string(j->width * 72.0 / 200), h = std::to_string(j->height * 72.0 / 200);
        QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf);
        image.replaceDict(QPDFObjectHandle::parse(
            "<< /Type /XObject /Subtype /Image /ColorSpace /DeviceRGB /BitsPerComponent 8 /Width " +
            std::to_string(j->width) + " /Height " + std::to_string(j->height) + " >>"));
        image.replaceStreamData(j->data, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
        QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox [0 0 " + w + " " + h + "] /Resources << /XObject << >> >> >>"));
        page.getKey("/Resources").getKey("/XObject").replaceKey("/Im0", image);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q\n"));
        doc.addPage(page, false);
    }
    QPDFWriter writer(pdf, QFile::encodeName(out).constData());
    writer.write();
}

// The raw strips of a TIFF page.
std::vector<QByteArray> raw_strips(const QByteArray& page) {
    QTemporaryDir dir;
    const QString file = dir.filePath("s.tif");
    std::vector<QByteArray> strips;
    if (!write_file(file, page)) return strips;
    TIFF* tif = TIFFOpen(QFile::encodeName(file).constData(), "r");
    if (!tif) return strips;
    for (tstrip_t k = 0; k < TIFFNumberOfStrips(tif); ++k) {
        QByteArray strip(qsizetype(TIFFRawStripSize(tif, k)), Qt::Uninitialized);
        TIFFReadRawStrip(tif, k, strip.data(), strip.size());
        strips.push_back(strip);
    }
    TIFFClose(tif);
    return strips;
}

// The entropy-coded bytes of one JPEG strip: after its SOS segment, before its EOI.
QByteArray coded_bytes(const QByteArray& strip) {
    auto at = [&](qsizetype i) { return i < strip.size() ? int(uchar(strip[i])) : -1; };
    for (qsizetype p = 2; at(p) == 0xFF;) {
        const qsizetype length = (at(p + 2) << 8) | at(p + 3);
        if (at(p + 1) == 0xDA) return strip.mid(p + 2 + length, strip.size() - 2 - (p + 2 + length));
        p += 2 + length;
    }
    return {};
}

// Whether every page of the PDF shows one image whose data holds the stored page's strips'
// coded bytes whole, unchanged and in order, each after the one before and a restart
// marker, then the end (page i is stored page i % 5), and no more than them.
bool pages_unchanged(const QString& pdf_file, const std::vector<std::vector<QByteArray>>& strips) {
    QPDF pdf;
    pdf.processFile(QFile::encodeName(pdf_file).constData());
    std::size_t i = 0;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        const auto images = page.getImages();
        if (images.size() != 1) return false;
        QPDFObjectHandle image = images.begin()->second;
        if (image.getDict().getKey("/Filter").getName() != "/DCTDecode") return false;
        const std::shared_ptr<Buffer> raw = image.getRawStreamData();
        const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(raw->getBuffer()),
                                                        qsizetype(raw->getSize()));
        qsizetype at = 0, stored = 0;
        bool first = true;
        for (const QByteArray& strip : strips[i % strips.size()]) {
            const QByteArray coded = coded_bytes(strip);
            const qsizetype found = coded.isEmpty() ? -1 : data.indexOf(coded, at);
            if (found < 0 || (!first && found != at + 2)) return false;
            at = found + coded.size();
            stored += strip.size();
            first = false;
        }
        if (data.mid(at) != QByteArray("\xFF\xD9", 2) || data.size() > stored + 1024) return false;
        ++i;
    }
    return i > 0;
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

// Turning all pages of a 300-page PDF: rotate_pdf_pages (libqpdf in memory, as the viewer
// does, with the file read and written) against the same work through bare libqpdf in
// this process (the file processed, every page turned, written): both without a start,
// in turns. Prints the figures; the ratio's min, median and max.
std::array<double, 3> compare_rotation(int rounds) {
    QTemporaryDir dir;
    const QString in = dir.filePath("dolg.pdf");
    const QString out = dir.filePath("obrnjen.pdf");
    const QString bare_out = dir.filePath("obrnjen-bare.pdf");
    if (!write_file(in, long_pdf(300))) fail("pdf");
    std::vector<double> rotate_ratios, rotate_ms, qpdf_ms;
    auto rotate_ours = [&] {
        const auto t0 = Clock::now();
        QFile f(in);
        f.open(QIODevice::ReadOnly);
        QString e;
        const QByteArray turned = zeter::scanning::rotate_pdf_pages(f.readAll(), -1, zeter::scanning::RotationKind::Right, &e);
        if (turned.isEmpty() || !write_file(out, turned)) fail("rotate", e);
        rotate_ms.push_back(ms_since(t0));
    };
    auto rotate_bare = [&] {
        const auto t0 = Clock::now();
        {
            QPDF pdf;
            pdf.processFile(QFile::encodeName(in).constData());
            for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) page.rotatePage(90, true);
            const QByteArray bare_name = QFile::encodeName(bare_out);  // the writer keeps its pointer
            QPDFWriter writer(pdf, bare_name.constData());
            writer.write();
        }
        qpdf_ms.push_back(ms_since(t0));
    };
    for (int r = 0; r < rounds; ++r) {
        // Each side goes first in every other round.
        if (r % 2 == 0) rotate_ours(), rotate_bare();
        else rotate_bare(), rotate_ours();
        if (pdf_pages(out) != 300 || pdf_pages(bare_out) != 300) fail("rotated pages");
        rotate_ratios.push_back(rotate_ms.back() / qpdf_ms.back());
    }
    const auto rr = stats(rotate_ratios);
    const auto ro = stats(rotate_ms);
    const auto rb = stats(qpdf_ms);
    std::printf("rotating 300 PDF pages: rotate_pdf_pages %.0f / %.0f / %.0f ms, bare libqpdf %.0f / %.0f / %.0f ms, "
                "ratio %.3f / %.3f / %.3f (min / median / max; goal: median at most 1.20)\n",
                ro[0], ro[1], ro[2], rb[0], rb[1], rb[2], rr[0], rr[1], rr[2]);
    return rr;
}

// Processor time of this process (all its threads) and of its waited-for children, in ms.
double cpu_ms(int who) {
    rusage u{};
    getrusage(who, &u);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000 + double(t.tv_usec) / 1000; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

std::string load_average() {
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

// The page counts to run, from "125,500,1000": each rounded up to whole documents.
std::vector<int> page_sizes(const char* text, int pages_per_document) {
    std::vector<int> sizes;
    for (const QByteArray& part : QByteArray(text).split(',')) {
        const int pages = part.trimmed().toInt();
        if (pages > 0) sizes.push_back((pages + pages_per_document - 1) / pages_per_document * pages_per_document);
    }
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

// qpdf --check of the reference PDFs, from the smallest size up, each given 2 minutes: a
// check that fails ends the bench (the reference would be no PDF to compare with); one that
// does not end in its time is stopped, said so, and not tried at the larger sizes, so that
// the verdict stays about speed.
class ReferenceCheck {
public:
    void check(const QString& pdf, int pages) {
        if (unended_ > 0) return;
        QProcess p;
        p.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
        if (!p.waitForStarted(30000)) fail("qpdf", p.errorString());
        if (!p.waitForFinished(kBoundMs)) {
            p.kill();
            p.waitForFinished(30000);
            unended_ = pages;
            std::printf(
                "%d pages: qpdf --check of the reference PDF did not end in %d s; the reference is not "
                "checked at this size or above\n",
                pages, kBoundMs / 1000);
            std::fflush(stdout);
            return;
        }
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            fail("qpdf --check of the reference PDF", p.readAllStandardError() + p.readAllStandardOutput());
        checked_ = pages;
    }
    // What was checked, for the summary.
    void print(std::FILE* out) const {
        if (checked_ > 0)
            std::fprintf(out, "reference PDF: qpdf --check passed at every size up to %d pages", checked_);
        else
            std::fprintf(out, "reference PDF: qpdf --check passed at no size");
        if (unended_ > 0)
            std::fprintf(out, "; from %d pages the check did not end in %d s and was not made\n", unended_,
                         kBoundMs / 1000);
        else
            std::fprintf(out, "\n");
    }

private:
    static constexpr int kBoundMs = 120000;
    int checked_ = 0;
    int unended_ = 0;
};

// Memory is flat in the pages when the peak at the largest size is at most this much over
// the peak at the smallest.
constexpr long kFlatMarginKib = 16 * 1024;
constexpr int kPages = 5;  // per document

// The figures of one size.
struct SizeFigures {
    int pages = 0;
    std::vector<double> ratios, cpu_ratios, write_ratios, ours_ms, ref_ms;
    long peak_kib = 0;
    double size_ratio = 0;
    std::string load;
};

// One size: the store holds `documents` documents; the list shows them, each side runs in turns.
SizeFigures run_size(zeter::scanning::TfrmSkenOgled2& frame, bench::BareDatabase& bare, int documents, int rounds,
                     const std::vector<QByteArray>& pages, const std::vector<std::vector<QByteArray>>& strips,
                     ReferenceCheck& reference_check) {
    using namespace zeter;
    SizeFigures f;
    f.pages = documents * kPages;
    memdata::MemDataset list;
    list.add_field("ID_DOK", db::FieldType::Integer);
    list.add_field("OPOMBA", db::FieldType::VarChar, 80);
    list.open();
    for (int i = 1; i <= documents; ++i) list.append_record({i, QString("Opomba %1").arg(i)});
    const int loads = frame.document_loads();
    frame.PripraviPrikaz(&list, {.columns = {"OPOMBA", "ID_DOK"}, .best_fit = true, .quiet = true});
    QElapsedTimer wait;
    wait.start();
    while (frame.document_loads() <= loads && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (int(scanning::listed_document_ids(frame).size()) != documents) fail("listed documents");

    // The reference's input, made untimed: each stored page's JPEG data as one stream, in list order.
    QTemporaryDir ref_dir;
    const QString ref_pdf = ref_dir.filePath("reference.pdf");
    bool checked_reference = false;
    std::vector<JpegPage> jpegs;
    for (const QByteArray& page : pages) jpegs.push_back(jpeg_page(page));
    std::vector<const JpegPage*> listed;
    qint64 page_bytes = 0;
    for (int id = 1; id <= documents; ++id)
        for (int p = 0; p < kPages; ++p) {
            listed.push_back(&jpegs[std::size_t(p)]);
            page_bytes += pages[std::size_t(p)].size();
        }

    double ours_cpu = 0, ref_cpu = 0;
    auto run_ours = [&](int r) {
        QCoreApplication::processEvents();
        reset_peak();
        const long before = status_kib("VmRSS:");
        const double cpu0 = cpu_ms(RUSAGE_SELF);
        const auto t0 = Clock::now();
        QString pdf;
        scanning::TempAttachments files;
        if (!scanning::PripraviMultiDokumentPDF(frame, files, pdf, false)) fail("multi");
        f.ours_ms.push_back(ms_since(t0));
        ours_cpu = cpu_ms(RUSAGE_SELF) - cpu0;
        f.peak_kib = std::max(f.peak_kib, status_kib("VmHWM:") - before);
        if (r == 0) {
            f.size_ratio = double(QFileInfo(pdf).size()) / double(page_bytes);
            if (pdf_pages(pdf) != f.pages) fail("joined pages");
            if (!pages_unchanged(pdf, strips)) fail("a page's JPEG data is not the stored page's");
        }
    };
    double read_ms = 0, write_ms = 0;
    auto run_reference = [&] {
        QFile::remove(ref_pdf);
        const double cpu0 = cpu_ms(RUSAGE_SELF), child0 = cpu_ms(RUSAGE_CHILDREN);
        auto t0 = Clock::now();
        qint64 read_bytes = 0;
        // One read-only transaction for the documents, as the program reads them.
        bare.begin_reading();
        for (int id = 1; id <= documents; ++id)
            bare.fetch("select VSEBINA from DOKUMENT_VSEBINA where ID_DOK=? order by STRAN", {std::to_string(id)},
                       [&](const bench::BareRow& row) { read_bytes += qint64(row.blob(0).size()); });
        bare.commit();
        if (read_bytes != page_bytes) fail("store read");
        read_ms = ms_since(t0);
        t0 = Clock::now();
        pdf_of_jpegs(listed, ref_pdf);
        write_ms = ms_since(t0);
        f.ref_ms.push_back(read_ms + write_ms);
        ref_cpu = cpu_ms(RUSAGE_SELF) - cpu0 + cpu_ms(RUSAGE_CHILDREN) - child0;
        // Removed at once as the program's PDF is: neither side's file is written back while the other runs.
        if (pdf_pages(ref_pdf) != f.pages) fail("reference pages");
        // Untimed, once a size.
        if (!checked_reference) reference_check.check(ref_pdf, f.pages), checked_reference = true;
        QFile::remove(ref_pdf);
    };
    for (int r = 0; r < rounds; ++r) {
        // Each side goes first in every other round.
        if (r % 2 == 0) run_ours(r), run_reference();
        else run_reference(), run_ours(r);
        f.ratios.push_back(f.ours_ms.back() / f.ref_ms.back());
        f.cpu_ratios.push_back(ours_cpu / ref_cpu);
        f.write_ratios.push_back(f.ours_ms.back() / write_ms);
        std::printf(
            "%d pages, round %d: PripraviMultiDokumentPDF %.0f ms (processor %.0f ms), bare client read %.0f ms "
            "+ libqpdf %.0f ms (processor in all %.0f ms), ratio %.3f (processor %.3f, to libqpdf alone %.3f)\n",
            f.pages, r + 1, f.ours_ms.back(), ours_cpu, read_ms, write_ms, ref_cpu, f.ratios.back(),
            f.cpu_ratios.back(), f.write_ratios.back());
        std::fflush(stdout);
    }
    f.load = load_average();
    return f;
}

// Documents from..to-1 of five pages each, the pages stored round the documents.
void store_documents(int from, int to, const std::vector<QByteArray>& pages) {
    QString error;
    for (int id = from; id < to; ++id) {
        if (!zeter::scanning::store_exec("insert into DOKUMENT (ID_DOK, RAZPOREJEN, IME_PROGRAMA) values (?, 1, 'TQ')",
                                         {{{}, id}}, {}, &error))
            fail("doc", error);
        for (int p = 1; p <= kPages; ++p)
            if (!zeter::scanning::store_exec(
                    "insert into DOKUMENT_VSEBINA (ID_DOK, STRAN, NAZIV_DATOTEKE, VSEBINA) values (?, ?, ?, ?)",
                    {{{}, id}, {{}, p}, {{}, QString("s%1.tif").arg(p)}, {{}, pages[std::size_t(p - 1)]}}, {}, &error))
                fail("page", error);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The engine as the program runs it: databases shared (each transaction's start writes
    // the database's header page, with forced writes a synchronous disk write).
    zeter::db::share_embedded_databases(zeter::user_temp_folder());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::vector<int> sizes = page_sizes(argc > 1 ? argv[1] : "125,500,1000,2000", kPages);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    if (sizes.size() < 1) fail("sizes");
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
    std::vector<std::vector<QByteArray>> strips;
    for (const QByteArray& page : pages) strips.push_back(raw_strips(page));
    std::printf("store: documents of %d A4 200-dpi JPEG TIFF pages of %lld kB each on average\n", kPages,
                qlonglong((pages[0].size() + pages[1].size() + pages[2].size() + pages[3].size() + pages[4].size()) /
                          5 / 1024));

    QWidget host;
    host.resize(1200, 900);
    auto* frame = new scanning::TfrmSkenOgled2(&host);
    frame->resize(1200, 900);
    host.show();

    bench::BareDatabase bare(db.path().toStdString(), {"SYSDBA", "WIN1250", 1});
    bench::RatioGrowth growth("PripraviMultiDokumentPDF / (bare client read + bare libqpdf)", "pages");
    bench::RatioGrowth cpu_growth("the same in processor time", "pages");
    std::vector<SizeFigures> figures;
    ReferenceCheck reference_check;
    int stored = 0;
    for (int size : sizes) {
        const int documents = size / kPages;
        store_documents(stored + 1, documents + 1, pages);
        stored = std::max(stored, documents);
        figures.push_back(run_size(*frame, bare, documents, rounds, pages, strips, reference_check));
        growth.add(size, figures.back().ratios);
        cpu_growth.add(size, figures.back().cpu_ratios);
    }
    std::printf("\n");
    bool ok = true;
    for (const SizeFigures& f : figures) {
        const auto ours = bench::spread_of(f.ours_ms), ref = bench::spread_of(f.ref_ms);
        const auto alone = bench::spread_of(f.write_ratios);
        std::printf(
            "%5d pages: PripraviMultiDokumentPDF %.0f ms, bare client read + libqpdf %.0f ms (medians), to libqpdf "
            "alone %.3f; PDF %.3f of the pages' bytes; peak resident growth %.1f MiB; load %s\n",
            f.pages, ours.median, ref.median, alone.median, f.size_ratio, f.peak_kib / 1024.0, f.load.c_str());
        if (f.size_ratio > 1.10)
            ok = false, std::fprintf(stderr, "goal missed: the print file is over 1.10 of the pages\n");
    }
    growth.print(stdout);
    cpu_growth.print(stdout);
    reference_check.print(stdout);
    const long flat_limit = figures.front().peak_kib + kFlatMarginKib;
    std::printf(
        "peak memory: %.1f MiB at %d pages, %.1f MiB at %d pages (flat: at most %.0f MiB over the smallest "
        "size's)\n",
        figures.front().peak_kib / 1024.0, figures.front().pages, figures.back().peak_kib / 1024.0,
        figures.back().pages, kFlatMarginKib / 1024.0);
    if (growth.worst_median() > 1.30)
        ok = false, std::fprintf(stderr, "goal missed: the print file's median ratio is above 1.30 at some size\n");
    for (const SizeFigures& f : figures)
        if (f.peak_kib > flat_limit)
            ok = false, std::fprintf(stderr, "goal missed: memory grows with the pages (%d pages)\n", f.pages);

    const auto rr = compare_rotation(rounds);
    if (rr[1] > 1.20) ok = false, std::fprintf(stderr, "goal missed: the rotation's median ratio is above 1.20\n");
    delete frame;
    return ok ? 0 : 1;
}
