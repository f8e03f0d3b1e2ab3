// A listing of 1,000 pages written by the report object, drawn through the page
// interpreter into a PDF file, against a bare loop that draws the same lines with
// QPainter::drawText on a QPdfWriter, the two sides in turns for a number of rounds (each
// going first in every other round). Prints
// each round's times and ratio, the ratio's min, median and max (the median checked
// against 1.3), the peak memory after 100 pages and after the rounds (checked within
// 20 MiB), and reads the last line of the last page back with poppler and counts the bare
// loop's pages, after the rounds. The rounds go at a quarter, half and all of the pages,
// with how the ratio grows over them (the goal holds at every size). Exits 1 on a miss.
// Run by hand: taskset -c 2,3 build/printing/printing_pages_bench [pages] [rounds]
#include "printing/pages/page_renderer.h"

#include "benchsupport/ratio_growth.h"
#include "printing/report/print_report.h"
#include "printing/pages/painter_engine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <poppler-qt6.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zeter;

namespace {

constexpr int kLinesPerPage = 50;
constexpr double kGoal = 1.3;             // our time over the bare loop's, the median of the rounds
constexpr double kGrowthLimitMib = 20;    // peak memory from 100 pages to the last round

QString line_text(int page, int line) {
    return QStringLiteral("Vrstica %1 strani %2: partner %3, znesek %4,00 EUR")
        .arg(line + 1)
        .arg(page + 1)
        .arg(page * kLinesPerPage + line)
        .arg((page * 37 + line * 11) % 10000);
}

long peak_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The report object's listing through the interpreter; milliseconds, or -1 on failure.
qint64 report_to_pdf(int pages, const QString& pdf) {
    QElapsedTimer t;
    t.start();
    bool rendered = false;
    const GraphicBackEnd previous = set_graphic_back_end([&](OTiskal& o, QChar) {
        PageEngineSettings s;
        s.output_file_name = pdf;
        try {
            render_report(o, s, o.stream->file_name(), RenderTarget{RenderTarget::PdfFile, nullptr});
            rendered = true;
        } catch (const ReportFileError& e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.text));
        }
        return rendered;
    });
    {
        PrintReport r;
        if (!r.Init(0, false, QStringLiteral("Seznam"), QString(), 1, 0, 12, false)) return -1;
        r.output().kind = 9;
        r.output().target = 1;
        r.output().quiet = true;
        r.ApplyOutputKind();
        r.fields().print_page_header = false;
        r.fields().no_page_breaks = true;
        for (int p = 0; p < pages; ++p) {
            for (int l = 0; l < kLinesPerPage; ++l) r.PrintLeftLine(line_text(p, l), 0);
            if (p + 1 < pages) r.GridPageBreak();
        }
        r.EndListing();
        r.Finish();
    }
    set_graphic_back_end(previous);
    return rendered ? t.elapsed() : -1;
}

qint64 bare_loop(int pages, const QString& pdf) {
    QElapsedTimer t;
    t.start();
    QPdfWriter writer(pdf);
    writer.setResolution(kPageDeviceDpi);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(11.7);
    painter.setFont(font);
    const double dots = writer.resolution() / 25.4;
    for (int p = 0; p < pages; ++p) {
        if (p > 0) writer.newPage();
        for (int l = 0; l < kLinesPerPage; ++l)
            painter.drawText(QPointF(7 * dots, (20 + l * 5) * dots), line_text(p, l));
    }
    painter.end();
    return t.elapsed();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    if (qEnvironmentVariableIsEmpty("MERKO_REGISTRY")) qputenv("MERKO_REGISTRY", dir.filePath("registry.ini").toLocal8Bit());
    QApplication app(argc, argv);
    const int pages = argc > 1 ? std::max(100, std::atoi(argv[1])) : 1000;
    const int rounds = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 50) : 5;

    const QString small = dir.filePath(QStringLiteral("small.pdf")), large = dir.filePath(QStringLiteral("large.pdf")),
                  bare = dir.filePath(QStringLiteral("bare.pdf"));
    // One round of each side first, untimed: fonts, caches and the allocator are warm for both.
    if (report_to_pdf(100, small) < 0) return 2;
    bare_loop(100, bare);
    const long after_small = peak_kib();

    // A quarter, half and all of the pages; the largest last, so that its files are read back.
    bench::RatioGrowth growth("report through the interpreter / bare drawText loop", "pages");
    std::vector<double> ratios;
    for (const int size : {pages / 4, pages / 2, pages}) {
        ratios.clear();
        for (int r = 0; r < rounds; ++r) {
            // Each side goes first in every other round.
            qint64 ours = 0, theirs = 0;
            if (r % 2 == 0) {
                ours = report_to_pdf(size, large);
                theirs = bare_loop(size, bare);
            } else {
                theirs = bare_loop(size, bare);
                ours = report_to_pdf(size, large);
            }
            if (ours < 0) return 2;
            const double ratio = theirs > 0 ? double(ours) / double(theirs) : 0;
            ratios.push_back(ratio);
            std::printf(
                "%d pages, round %d: report through the interpreter %lld ms, bare drawText loop %lld ms, ratio %.2f\n",
                size, r + 1, static_cast<long long>(ours), static_cast<long long>(theirs), ratio);
        }
        growth.add(size, ratios);
    }
    growth.print(stdout);
    const long after_large = peak_kib();

    std::unique_ptr<Poppler::Document> d = Poppler::Document::load(large);
    const int read_pages = d ? d->numPages() : 0;
    const QString last = d && read_pages > 0 ? d->page(read_pages - 1)->text(QRectF()) : QString();
    const bool last_line = last.contains(line_text(pages - 1, kLinesPerPage - 1));
    std::unique_ptr<Poppler::Document> b = Poppler::Document::load(bare);
    const int bare_pages = b ? b->numPages() : 0;

    std::sort(ratios.begin(), ratios.end());
    const double median = growth.worst_median();
    const double growth_mib = (after_large - after_small) / 1024.0;
    std::printf(
        "pages %d (read back %d), %d rounds in turns: ratio min %.2f, max %.2f, worst median over the sizes "
        "%.2f (goal: at most %.2f)\n",
        pages, read_pages, rounds, ratios.front(), ratios.back(), median, kGoal);
    std::printf("peak memory after 100 pages %.1f MiB, after %d pages %.1f MiB, growth %.1f MiB (limit %.0f)\n",
                after_small / 1024.0, pages, after_large / 1024.0, growth_mib, kGrowthLimitMib);
    std::printf("last line of the last page read back: %s; the bare loop's PDF has %d pages\n", last_line ? "yes" : "no",
                bare_pages);
    return median <= kGoal && growth_mib <= kGrowthLimitMib && last_line && read_pages == pages && bare_pages == pages
               ? 0
               : 1;
}
