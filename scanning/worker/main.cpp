// zeter-ocr: recognises the pages of a work file (see scanning/ocr/ocr_work_file.h).
//   zeter-ocr --version                 the protocol version
//   zeter-ocr [--tesseract PATH] WORKFILE D|N
//   zeter-ocr [--tesseract PATH] --pool NAME FOLDER [PARENT_PID]
//                                       a worker of the pool: see pool_worker.h
// Up to "jobs" pages at once, each through tesseract with one thread; the results are
// written back whole (work file, then the run's positions file). Exit code 0: every page
// read; 2: the results are written but some pages failed (NAPAKA says why); 1: nothing
// could be done (the reason on standard error).
#include "scanning/ocr/ocr_work_file.h"
#include "scanning/worker/page_reader.h"
#include "scanning/worker/pool_worker.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace zeter;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--version")) {
        std::printf("zeter-ocr %d\n", scanning::kOcrProtocolVersion);
        return 0;
    }
    QString tesseract = QStringLiteral("tesseract");
    if (args.value(0) == QLatin1String("--tesseract") && args.size() >= 2) {
        tesseract = args[1];
        args = args.mid(2);
    }
    const bool pool = args.value(0) == QLatin1String("--pool") && (args.size() == 3 || args.size() == 4);
    if (!pool && (args.size() != 2 || (args[1] != QLatin1String("D") && args[1] != QLatin1String("N")))) {
        std::fprintf(stderr, "uporaba: zeter-ocr [--tesseract POT] DELOVNA_DATOTEKA D|N ali --pool IME MAPA [PID]\n");
        return 1;
    }
    if (!tesseract.contains(u'/')) {
        const QString found = QStandardPaths::findExecutable(tesseract);
        if (found.isEmpty()) {
            std::fprintf(stderr, "Programa tesseract ni na poti PATH (paket tesseract-ocr).\n");
            return 1;
        }
        tesseract = found;
    }
    if (pool) return ocr_worker::run_pool_worker(tesseract, args[1], args[2], args.value(3).toLongLong());
    QString error;
    scanning::OcrWork work;
    if (!scanning::read_ocr_work(args[0], work, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const int count = int(work.rows.size());
    std::vector<ocr_worker::PageResult> results(static_cast<std::size_t>(count));
    std::atomic<int> next{0};
    auto run = [&] {
        for (int i = next++; i < count; i = next++) {
            const scanning::OcrWorkRow& row = work.rows[std::size_t(i)];
            results[std::size_t(i)] = ocr_worker::read_page(tesseract, row.TIFFile, row.INDEKS, row.DPI, work.timeout_s);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < qBound(1, work.jobs, qMax(1, count)); ++t) threads.emplace_back(run);
    for (std::thread& t : threads) t.join();

    std::vector<scanning::OcrWord> words;
    bool failed = false;
    for (int i = 0; i < count; ++i) {
        scanning::OcrWorkRow& row = work.rows[std::size_t(i)];
        const ocr_worker::PageResult& r = results[std::size_t(i)];
        row.OCR = r.page.text;
        row.CRTNA_KODA = r.barcode;
        row.NAPAKA = r.error;
        if (!r.error.isEmpty()) {
            failed = true;
            std::fprintf(stderr, "%s\n", qPrintable(r.error));
        }
        words.insert(words.end(), r.page.words.begin(), r.page.words.end());
    }
    if (!scanning::write_ocr_work(args[0], work, &error) ||
        (!work.positions.isEmpty() && !scanning::write_ocr_positions(work.positions, words, &error))) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return failed ? 2 : 0;
}
