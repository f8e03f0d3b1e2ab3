// zeter-ocr: recognises the pages of a work file (see scanning/ocr_io/ocr_work_file.h).
//   zeter-ocr --version                 the protocol version
//   zeter-ocr [--tesseract PATH] WORKFILE D|N
//   zeter-ocr [--tesseract PATH] --pool NAME FOLDER [PARENT_PID]
//                                       a worker of the pool: see pool_worker.h
// Up to "jobs" pages at once, each through tesseract with one thread; the results are
// written back whole (work file, then the run's positions file). Exit code 0: every page
// read; 2: the results are written but some pages failed (NAPAKA says why); 1: nothing
// could be done (the reason on standard error).
#include "scanning/ocr_io/ocr_work_file.h"
#include "scanning/worker/page_reader.h"
#include "scanning/worker/pool_worker.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace zeter;

namespace {

// Progress to the program's local socket (ZETER_OCR_SOCKET), when it gives one: text
// packets "done/total" (see scanning/ocr/ocr_progress.h). Any thread may report.
class Progress {
public:
    Progress() {
        const QByteArray path = qgetenv("ZETER_OCR_SOCKET");
        sockaddr_un address{};
        if (path.isEmpty() || std::size_t(path.size()) >= sizeof(address.sun_path)) return;
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Progress() {
        if (fd_ >= 0) ::close(fd_);
    }
    void report(const QString& text) {
        std::lock_guard lock(mutex_);
        if (fd_ < 0) return;
        const QByteArray payload = text.toUtf8();
        QByteArray packet(5, '\0');
        packet[0] = 1;
        const quint32 n = quint32(payload.size());
        packet[1] = char(n >> 24);
        packet[2] = char(n >> 16);
        packet[3] = char(n >> 8);
        packet[4] = char(n);
        packet += payload;
        if (::send(fd_, packet.constData(), std::size_t(packet.size()), MSG_NOSIGNAL) != packet.size()) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
    std::mutex mutex_;
};

}  // namespace

int main(int argc, char** argv) {
    // The pages it reads are the program's documents: no core dump of them.
    ::prctl(PR_SET_DUMPABLE, 0);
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
    std::atomic<int> done{0};
    Progress progress;
    progress.report(QStringLiteral("0/%1").arg(count));
    auto run = [&] {
        for (int i = next++; i < count; i = next++) {
            const scanning::OcrWorkRow& row = work.rows[std::size_t(i)];
            results[std::size_t(i)] = ocr_worker::read_page(tesseract, row.TIFFile, row.INDEKS, row.DPI, work.timeout_s);
            progress.report(QStringLiteral("%1/%2").arg(++done).arg(count));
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
