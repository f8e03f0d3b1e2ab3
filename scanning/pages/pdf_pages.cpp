/*
 * Turns PDF pages into TIFF images and text, and shrinks scanned TIFF pages. Rendering and batch
 * compression share one pattern: a few threads draw page indexes from an atomic counter, and each
 * writes only to the slot of its index, so the result vectors need no lock. Shrinking goes through
 * a temporary copy beside the page, which write_smaller_tiff() makes and put_in_place() renames
 * over the original. ScanPageCompression splits those two steps: copies are made in the background
 * from construction on, and pages are replaced only in finish().
 */
#include "scanning/pages/pdf_pages.h"

#include "core/files/temp_files.h"
#include "core/system/system_error_text.h"
#include "core/ui/off_ui_thread.h"
#include "core/ui/splash.h"
#include "scanning/ocr_io/tiff_image.h"
#include "scanning/pages/page_budget.h"
#include "scanning/pages/poppler_threads.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QThread>

#include <poppler-qt6.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <thread>

namespace zeter::scanning {

namespace {

constexpr qint64 kCompressAbove = 150000;
constexpr int kRenderThreads = 4;

// A document that needs a password counts as one that cannot be opened: both give null. When a
// stream is given, the file name is not used.
std::unique_ptr<Poppler::Document> open_pdf(const QString& file, QIODevice* stream = nullptr) {
    std::unique_ptr<Poppler::Document> doc = stream ? Poppler::Document::load(stream) : Poppler::Document::load(file);
    if (!doc || doc->isLocked()) return nullptr;
    return doc;
}

// A progress window only when the caller is not silent.
struct Progress {
    std::unique_ptr<TSplash> splash;
    explicit Progress(bool silent) {
        if (silent) return;
        splash = std::make_unique<TSplash>();
        splash->Init(QStringLiteral("Obdelava poteka... "));
    }
    void step(const QString& text, int i, int count) {
        if (!splash) return;
        splash->SetText(text + QString::number(i));
        splash->SetProgress(i, count);
    }
    ~Progress() {
        if (splash) splash->Done();
    }
};

}  // namespace

// Fills one entry per page, with its number, text and the name of its image file. A page that
// cannot be loaded keeps just its number; one that cannot be drawn or saved keeps its text but no
// file name. Without a temporary name, only the text is taken.
void pdf_to_page_images(const QString& file, TArrayTif& pages, int& page_count, bool silent, double dpi) {
    QString pattern;
    if (const QString temp = temp_file_name(); !temp.isEmpty()) {
        const QFileInfo info(temp);
        pattern = info.path() + "/" + info.completeBaseName() + "_N%1.tif";
        // Only the name serves as a base: a temporary x.tmp leads to x_N1.tif, x_N2.tif and so on
        // in the same folder.
        QFile::remove(temp);
    }
    Progress progress(silent);
    auto doc = open_pdf(file);
    if (!doc) {
        // A file that does not open as a PDF is passed on itself as the single page 1.
        pages.assign(1, TScanPages{1, file, {}});
        page_count = 1;
        return;
    }
    page_count = doc->numPages();
    if (page_count <= 0) {
        page_count = 0;
        return;
    }
    const int count = page_count;
    pages.assign(std::size_t(count), TScanPages{});
    for (int i = 0; i < count; ++i) pages[std::size_t(i)].stran = i + 1;
    // The pages are rendered on a few threads, each with a document of its own, off the
    // UI thread; the progress window counts the pages done.
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    PixelBudget budget(kMaxPagePixels);
    auto render = [&](Poppler::Document& d) {
        // Each fetch of the counter hands out an index once, so no two threads touch the same
        // entry.
        for (int i = next++; i < count; i = next++) {
            TScanPages& p = pages[std::size_t(i)];
            if (std::unique_ptr<Poppler::Page> page = d.page(i)) {
                p.tekst = page->text(QRectF()).trimmed();
                if (!pattern.isEmpty()) {
                    const QString name = pattern.arg(i + 1);
                    QFile::remove(name);
                    // A page past the budget is drawn at the resolution that fits; the
                    // threads draw no more pixels at once than one budget.
                    const double fit = page_dpi_within(page->pageSizeF(), dpi);
                    // A page without a size gives 0 here and is not drawn; below 1 the resolution
                    // stored in the TIFF would be cut to 0.
                    if (fit >= 1) {
                        // Declared before the image, so the pixels are given back only after the
                        // image is saved and freed.
                        const PixelLease lease(budget, page_pixels(page->pageSizeF(), fit));
                        const QImage image = page->renderToImage(fit, fit);
                        if (write_jpeg_tiff(image, name, int(fit), 75)) p.ime_datoteke = name;
                    }
                }
            }
            ++done;
        }
    };
    // The upper bound is at least 1 because count is positive here; std::clamp requires that the
    // bounds are not reversed.
    const int threads = std::clamp(QThread::idealThreadCount(), 1, std::min(count, kRenderThreads));
    prepare_poppler_for_threads();
    int shown = 0;
    run_off_ui_thread(
        [&] {
            std::vector<std::thread> helpers;
            for (int t = 1; t < threads; ++t)
                helpers.emplace_back([&] {
                    // A helper that cannot open the file simply ends; the remaining threads take
                    // its share from the common counter.
                    if (auto own = open_pdf(file)) render(*own);
                });
            // This thread renders too, with the document already open, so all pages are handled
            // even if no helper gets going.
            render(*doc);
            for (std::thread& h : helpers) h.join();
        },
        [&] {
            while (shown < done) progress.step(QStringLiteral("Priprava TIF/PDF strani: "), ++shown, count);
        });
}

// The text is cleared first, so a document that cannot be opened leaves it empty. Pages are joined
// in order with nothing between them, and a page that fails to load is skipped.
void extract_pdf_text(const QString& file, QIODevice* stream, bool silent, QString& text) {
    text.clear();
    Progress progress(silent);
    auto doc = open_pdf(file, stream);
    if (!doc) return;
    const int count = doc->numPages();
    for (int n = 1; n <= count; ++n) {
        progress.step(QStringLiteral("Priprava OCR PDF dokumenta: "), n, count);
        std::unique_ptr<Poppler::Page> page = doc->page(n - 1);
        if (!page) continue;
        QString t = page->text(QRectF());
        t.remove(QChar(0));
        text += t;
    }
    text = text.trimmed();
}

// Gives 0 for a missing file, a folder, or a PDF that is locked or cannot be read.
int pdf_page_count(const QString& file) {
    if (!QFileInfo(file).isFile()) return 0;
    auto doc = open_pdf(file);
    return doc ? std::max(0, doc->numPages()) : 0;
}

std::vector<PageReduction> compress_scan_pages(const QStringList& files, int scan_kind) {
    const int count = int(files.size());
    std::vector<PageReduction> reductions(static_cast<std::size_t>(count));
    // An empty list must return here, or the upper bound of the clamp below would be 0, less than
    // its lower bound.
    if (count == 0) return reductions;
    std::atomic<int> next{0};
    auto work = [&] {
        // Results land at the index of their file, so their order matches files whichever thread
        // finishes first.
        for (int i = next++; i < count; i = next++)
            reductions[std::size_t(i)] = compress_scan_page(files[i], scan_kind);
    };
    const int threads = std::clamp(QThread::idealThreadCount(), 1, std::min(count, kRenderThreads));
    run_off_ui_thread([&] {
        std::vector<std::thread> helpers;
        for (int t = 1; t < threads; ++t) helpers.emplace_back(work);
        work();
        for (std::thread& h : helpers) h.join();
    });
    return reductions;
}

namespace {

// The smaller page written to `work`: 1 when it is there, 0 when the page is no smaller
// that way (nothing written), -1 when the page could not be read or the copy not written;
// *why says why for 0 and -1.
int write_smaller_tiff(const QString& file, int scan_kind, const QString& work, QString* why) {
    // Taken first, as the measure the finished copy has to beat.
    const qint64 before = QFileInfo(file).size();
    int dpi = 0;
    const QImage image = read_tiff_image(file, &dpi);
    if (image.isNull()) {
        *why = QStringLiteral("strani ni mogoče prebrati kot sliko TIFF");
        return -1;
    }
    // The product is cut, not rounded: 2481 x 3509 becomes 1736 x 2456, about half the pixels.
    const QImage smaller = image.scaled(int(0.7 * image.width()), int(0.7 * image.height()), Qt::IgnoreAspectRatio,
                                        Qt::SmoothTransformation);
    int quality = 75;
    // Kinds 0 to 2 replace the resolution read from the file; other kinds keep it, with quality
    // 75.
    switch (scan_kind) {
    case 0: dpi = 100; quality = 30; break;
    case 1: dpi = 100; quality = 50; break;
    case 2: dpi = 150; quality = 70; break;
    default: break;
    }
    int error = 0;
    if (!write_jpeg_tiff(smaller, work, dpi, quality, &error)) {
        *why = QStringLiteral("manjše kopije ni mogoče zapisati") +
               (error != 0 ? QStringLiteral(": ") + system_error_text(error) : QString());
        return -1;
    }
    // Equal size counts as no gain, so the page is then left alone.
    if (QFileInfo(work).size() >= before) {
        QFile::remove(work);
        *why = QStringLiteral("manjša kopija ne bi bila manjša");
        return 0;
    }
    return 1;
}

// The smaller copy takes the page's name; false (the copy gone, *why set) when it cannot.
bool put_in_place(const QString& work, const QString& file, QString* why) {
    // rename() replaces the existing page in one step, so its name refers to either the old page
    // or the complete new one.
    if (::rename(QFile::encodeName(work).constData(), QFile::encodeName(file).constData()) == 0) return true;
    *why = QStringLiteral("manjša kopija ne more prevzeti imena strani: ") + system_error_text(errno);
    // Removed only after the message is built, since this call could change errno.
    QFile::remove(work);
    return false;
}

// Staying in the page's own folder keeps the copy on the same file system, which rename() needs.
QString beside(const QString& file) { return file + ".zeter-tmp"; }

// Pages that are made smaller: TIFFs above 150,000 bytes.
bool to_be_reduced(const QString& file) {
    const QString ext = QFileInfo(file).suffix().toUpper();
    return (ext == QLatin1String("TIF") || ext == QLatin1String("TIFF")) && QFileInfo(file).size() > kCompressAbove;
}

}  // namespace

// Unlike compress_scan_page(), this applies no test of extension or size. A copy that turns out no
// smaller still counts as success, with the file unchanged; false means that reading, writing or
// renaming failed.
bool compress_tiff_file(const QString& file, int scan_kind) {
    // Written beside the file and put in its place only when it is smaller.
    const QString work = beside(file);
    QString why;
    const int made = write_smaller_tiff(file, scan_kind, work, &why);
    if (made < 0) return false;
    return made == 0 || put_in_place(work, file, &why);
}

// A page that does not qualify comes back not reduced and with no reason; one that was tried and
// kept carries it in kept_why.
PageReduction compress_scan_page(const QString& page_file, int scan_kind) {
    PageReduction r;
    if (!to_be_reduced(page_file)) return r;
    // Reduced only when the smaller copy took the page's name; otherwise the page stays.
    const QString work = beside(page_file);
    r.reduced =
        write_smaller_tiff(page_file, scan_kind, work, &r.kept_why) == 1 && put_in_place(work, page_file, &r.kept_why);
    return r;
}

QString full_size_pages_text(const QStringList& lines) {
    if (lines.isEmpty()) return {};
    return QStringLiteral("Teh strani ni bilo mogoče zmanjšati, zato so shranjene v polni velikosti:\r\n") +
           lines.join(QStringLiteral("\r\n"));
}

// Starts the threads and returns without waiting. They use this object's members, so it must stay
// in place until join(); the originals are only read in the meantime.
ScanPageCompression::ScanPageCompression(QStringList files, int scan_kind)
    : files_(std::move(files)),
      reductions_(static_cast<std::size_t>(files_.size())),
      written_(std::size_t(files_.size()), 0) {
    const int count = int(files_.size());
    if (count == 0) return;
    // Shared ownership, because the threads go on counting after the constructor's locals are
    // gone.
    auto next = std::make_shared<std::atomic<int>>(0);
    auto work = [this, next, scan_kind, count] {
        for (int i = (*next)++; i < count; i = (*next)++) {
            const QString& file = files_.at(i);
            if (!to_be_reduced(file)) continue;
            written_[std::size_t(i)] =
                write_smaller_tiff(file, scan_kind, beside(file), &reductions_[std::size_t(i)].kept_why) == 1;
        }
    };
    const int threads = std::clamp(QThread::idealThreadCount(), 1, std::min(count, kRenderThreads));
    for (int t = 0; t < threads; ++t) threads_.emplace_back(work);
}

// Can be called again: the thread list is emptied, so a second call returns at once. Only after it
// may written_ and reductions_ be read.
void ScanPageCompression::join() {
    if (threads_.empty()) return;
    run_off_ui_thread([this] {
        for (std::thread& t : threads_) t.join();
    });
    threads_.clear();
}

std::vector<PageReduction> ScanPageCompression::finish() {
    join();
    // The renames run once. A second call would find the copies gone and report failures, so it
    // just returns the stored results.
    if (!finished_)
        for (int i = 0; i < int(files_.size()); ++i)
            if (written_[std::size_t(i)]) {
                PageReduction& r = reductions_[std::size_t(i)];
                r.reduced = put_in_place(beside(files_.at(i)), files_.at(i), &r.kept_why);
            }
    finished_ = true;
    return reductions_;
}

// Without finish(), the copies are deleted and the pages stay as they were. Joining comes first,
// as a thread could otherwise still be writing a copy.
ScanPageCompression::~ScanPageCompression() {
    join();
    if (!finished_)
        for (int i = 0; i < int(files_.size()); ++i)
            if (written_[std::size_t(i)]) QFile::remove(beside(files_.at(i)));
}

}  // namespace zeter::scanning
