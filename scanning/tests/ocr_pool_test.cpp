// The worker pool: how many workers, the packets of pages for the save in their order,
// a fake worker (a shell script on the job and result files) that answers, hangs or is
// stopped, the real worker with tesseract, and the clean-up that happens once.

#include "scanning/ocr/ocr_environment.h"
#include "scanning/ocr/ocr_pool.h"
#include "testsupport/temp_settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <csignal>
#include <functional>

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

// Answers each job with "besedilo N" and the code of FAKE_CODE_N; a page listed in
// FAKE_HANG_<worker> waits until the file FAKE_RELEASE_N exists.
const char* kFakeWorker = R"(#!/bin/sh
while [ "$1" != "--pool" ]; do shift; done
name=$2
cd "$3" || exit 1
while :; do
  if [ -f "shutdown$name" ]; then rm -f "shutdown$name"; exit 0; fi
  if [ -f "ocr_$name.vcds" ]; then
    page=$(sed -n 's/.*"INDEKS":\([0-9]*\).*/\1/p' "ocr_$name.vcds")
    rm -f "ocr_$name.vcds"
    eval hang=\${FAKE_HANG_$name:-}
    case " $hang " in *" $page "*)
      eval release=\${FAKE_RELEASE_$page:-/nonexistent}
      while [ ! -f "$release" ]; do sleep 0.05; done;;
    esac
    eval code=\${FAKE_CODE_$page:-}
    printf '{"format":"zeter-ocr-work","version":1,"jobs":1,"timeout_s":1,"positions":"","rows":[{"ID_DOK":%s,"INDEKS":%s,"TIFFile":"","OCR":"besedilo %s","DPI":300,"VRSTA":0,"NACIN":0,"CRTNA_KODA":"%s","NAPAKA":""}]}' "$page" "$page" "$page" "$code" > "tmp_$name"
    mv "tmp_$name" "ocr_${name}_o.vcds"
  fi
  sleep 0.05
done
)";

// Reduces a packet to its page numbers, so that membership and order are compared in one check. An
// empty packet gives an empty vector.
std::vector<int> pages_of(const TArrOCRObdelava& packet) {
    std::vector<int> out;
    for (const TOCRObdelava& j : packet) out.push_back(j.stran);
    return out;
}

// Ticks the pool until the condition holds (false after a generous bound).
bool tick_until(TMrkSendReceive& pool, const std::function<bool()>& done) {
    // The condition is looked at before the clock, so one that already holds returns true without
    // a tick. The 120 seconds only bound a hang.
    QDeadlineTimer deadline(120'000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        pool.tick();
        // The tests run no event loop, so Qt's pending events are delivered here by hand between
        // ticks. The short sleep after it keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

// Page p sits at index p - 1, which holds because the tests number their pages from 1 and start at
// the first one. Finished does not mean read: a page given up after its second time-out counts
// here too, so the tests look at napaka and ocr_tekst as well.
bool recognised(const TMrkSendReceive& pool, std::initializer_list<int> pages) {
    const TArrOCRObdelava jobs = pool.jobs();
    for (int p : pages)
        if (!jobs[std::size_t(p - 1)].ocr_koncan) return false;
    return true;
}

// The next packet, marked saved when it is ready.
std::vector<int> drain(TMrkSendReceive& pool, bool* ready = nullptr) {
    TArrOCRObdelava packet;
    bool r = false;
    pool.VrniZakljucenPaketZaCrtnoKodo(packet, r);
    if (ready) *ready = r;
    // Taking a packet and marking its pages saved go together here, and the tests expect the next
    // packet from the next call. A packet that is not ready marks nothing.
    if (r)
        for (const TOCRObdelava& j : packet) pool.NastaviShranjenoZaSken(j);
    return pages_of(packet);
}

// Puts the shell script in the worker's place and makes seven empty page files, numbered 1 to 7.
// Empty is enough: the script takes the page number from the job file and does not open the page.
class OcrPool : public ::testing::Test {
protected:
    OcrPool() {
        const QString script = dir.filePath("fake-ocr");
        QFile f(script);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kFakeWorker);
        f.close();
        // The script is started as a program, so its owner needs the execute right.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        previous_ = set_ocr_worker_program(script);
        for (int i = 1; i <= 7; ++i) {
            TScanPages p;
            p.stran = i;
            p.ime_datoteke = dir.filePath(QStringLiteral("stran%1.tif").arg(i));
            QFile page(p.ime_datoteke);
            EXPECT_TRUE(page.open(QIODevice::WriteOnly));
            pages.push_back(p);
        }
    }
    ~OcrPool() override {
        set_ocr_worker_program(previous_);
        // Environment variables belong to the whole process and are inherited by workers started
        // later, so one test's settings must not reach the next. A variable that a new test sets
        // has to be added here.
        for (const char* v : {"FAKE_CODE_3", "FAKE_CODE_7", "FAKE_HANG_P1", "FAKE_HANG_P2", "FAKE_HANG_P3", "FAKE_RELEASE_7"})
            qunsetenv(v);
    }
    zeter::test::TempSettings settings;
    QTemporaryDir dir;
    TArrayTif pages;
    QString previous_;
};

// The table fixes the rule by example: 4 processors with 4 pages give 3 workers, with 2 pages only
// 2, and a single processor still gives 1. A forced count wins over the processors but not over
// the pages: 5 forced for 2 pages gives 2.
TEST(OcrPoolRules, WorkerCount) {
    struct Case {
        int cpus, pages, forced, workers;
    } cases[] = {{2, 1, 0, 1}, {4, 4, 0, 3}, {16, 40, 0, 8}, {1, 40, 0, 1}, {8, 3, 2, 2}, {8, 2, 5, 2}, {4, 2, 0, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(TMrkSendReceive::ProcessorCount(c.cpus, c.pages, c.forced), c.workers)
            << c.cpus << " " << c.pages << " " << c.forced;
    TMrkSendReceive pool;
    EXPECT_EQ(pool.GetWindowHandle("MerkoOCR"), 0u);
    // The text has 10 characters and the call answers 11, one more than its length, while the
    // stream below answers exactly its 5 bytes.
    EXPECT_EQ(pool.WMCopyData(ttString, "P1 STRAN 3"), 11);
    EXPECT_EQ(pool.StringResult, "P1 STRAN 3");
    EXPECT_EQ(pool.WMCopyData(ttStream, QByteArray(5, 'x')), 5);
    EXPECT_EQ(pool.TransferType, ttStream);
    EXPECT_EQ(pool.StreamResult.data(), QByteArray(5, 'x'));
}

// A page with a code opens a packet that runs up to the next code page: codes on 3 and 7 give 3 to
// 6, then 7. Pages 1 and 2 lie before the first code and come last, one at a time.
TEST_F(OcrPool, PacketsFollowTheCodePages) {
    // Set before InitClientOCR, which starts the workers: a running process does not see later
    // changes to the environment.
    qputenv("FAKE_CODE_3", "X1111116");
    qputenv("FAKE_CODE_7", "X2222222");
    TMrkSendReceive pool;
    pool.CpuCount = 4;
    pool.InitClientOCR(pages, 0, 7, 500);
    ASSERT_EQ(pool.ArrOCRProc.size(), 3u);
    // Draining starts when all seven pages are done, so the expected order does not depend on
    // which worker was faster.
    ASSERT_TRUE(tick_until(pool, [&] { return recognised(pool, {1, 2, 3, 4, 5, 6, 7}); }));
    EXPECT_EQ(drain(pool), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(drain(pool), (std::vector<int>{7}));
    EXPECT_EQ(drain(pool), (std::vector<int>{1}));
    EXPECT_EQ(drain(pool), (std::vector<int>{2}));
    EXPECT_TRUE(pool.ObdelavaKoncana());
    EXPECT_EQ(pool.jobs()[3].ocr_tekst, "besedilo 4");
    pool.tick();  // every page saved: the pool stops itself on the next tick
    pool.tick();
    EXPECT_TRUE(pool.Zakljuceno);
    EXPECT_TRUE(QFileInfo(pages[0].ime_datoteke).isFile());  // pages outside the work folder stay
}

// Page 7 hangs in whichever of the three workers gets it, and the other two finish the rest. This
// shows what may be handed out while a later page is still open.
TEST_F(OcrPool, PagesInFrontComeAloneWhileACodePageIsStillRecognised) {
    qputenv("FAKE_CODE_3", "X1111116");
    qputenv("FAKE_CODE_7", "X2222222");
    qputenv("FAKE_HANG_P1", "7");
    qputenv("FAKE_HANG_P2", "7");
    qputenv("FAKE_HANG_P3", "7");
    const QString release = dir.filePath("release7");
    qputenv("FAKE_RELEASE_7", release.toLocal8Bit());
    TMrkSendReceive pool;
    pool.CpuCount = 4;
    // Far above the 120 seconds of tick_until, so the hanging page stays open and does not turn
    // into a time-out.
    pool.JobTimeoutMs = 600'000;
    pool.InitClientOCR(pages, 0, 7, 500);
    ASSERT_TRUE(tick_until(pool, [&] { return recognised(pool, {1, 2, 3, 4, 5, 6}); }));
    EXPECT_FALSE(recognised(pool, {7}));
    EXPECT_EQ(drain(pool), (std::vector<int>{1}));
    EXPECT_EQ(drain(pool), (std::vector<int>{2}));
    // Pages 3 to 6 are finished but held back: until the code of page 7 is known, page 7 might
    // still belong to their packet.
    EXPECT_EQ(drain(pool), (std::vector<int>{}));
    // Creating the file is enough to let the script go on; its content is not read.
    QFile(release).open(QIODevice::WriteOnly);
    ASSERT_TRUE(tick_until(pool, [&] { return recognised(pool, {7}); }));
    EXPECT_EQ(drain(pool), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(drain(pool), (std::vector<int>{7}));
}

TEST_F(OcrPool, AStoppedWorkerTimesOutItsJobMovesAndASecondTimeOutFails) {
    // Two pages give two workers: one to be stopped and one to take over its page.
    pages.resize(2);
    TMrkSendReceive pool;
    pool.CpuCount = 4;
    pool.JobTimeoutMs = 1500;
    QSignalSpy failed(&pool, &TMrkSendReceive::job_failed);
    pool.InitClientOCR(pages, 0, 2, 500);
    ASSERT_EQ(pool.ArrOCRProc.size(), 2u);
    const qint64 stopped = pool.ArrOCRProc[0].process->processId();
    // A stopped process is still alive but answers nothing, so the pool can notice it by the
    // time-out alone, not by an exit.
    ASSERT_EQ(::kill(pid_t(stopped), SIGSTOP), 0);
    ASSERT_TRUE(tick_until(pool, [&] { return recognised(pool, {1, 2}); }));
    const TArrOCRObdelava jobs = pool.jobs();
    // The list names the workers given up on, not the one that answered: P1 alone is in it
    // although the page has its text. The first time-out is not reported as a failure.
    EXPECT_EQ(jobs[0].tried, QStringList{"P1"});
    EXPECT_EQ(jobs[0].ocr_tekst, "besedilo 1");
    EXPECT_TRUE(jobs[0].napaka.isEmpty());
    EXPECT_EQ(failed.count(), 0);
    EXPECT_NE(pool.ArrOCRProc[0].process->processId(), stopped);  // a fresh process in the slot
    pool.FinishClientOCR();

    // Every worker hangs on page 2: one other worker, then a failure with a message.
    qputenv("FAKE_HANG_P1", "2");
    // No release file is set for page 2, so the script waits without end. The third worker needs
    // no variable, since two pages start two workers.
    qputenv("FAKE_HANG_P2", "2");
    TMrkSendReceive hanging;
    hanging.CpuCount = 4;
    hanging.JobTimeoutMs = 1500;
    QSignalSpy told(&hanging, &TMrkSendReceive::job_failed);
    hanging.InitClientOCR(pages, 0, 2, 500);
    ASSERT_TRUE(tick_until(hanging, [&] { return recognised(hanging, {1, 2}); }));
    const TOCRObdelava page2 = hanging.jobs()[1];
    EXPECT_EQ(page2.tried.size(), 2);
    EXPECT_TRUE(page2.ocr_tekst.isEmpty());
    EXPECT_TRUE(page2.napaka.contains("ni končal"));
    // Two time-outs, one report: the signal comes when the page is given up, not when it moves to
    // the other worker.
    ASSERT_EQ(told.count(), 1);
    EXPECT_TRUE(told.at(0).at(0).toString().startsWith("Strani 2 ni bilo mogoče prepoznati"));
    EXPECT_EQ(hanging.failures().size(), 1);
}

TEST_F(OcrPool, FinishingTwiceDoesNothingTheSecondTime) {
    TMrkSendReceive pool;
    pool.CpuCount = 2;
    pool.InitClientOCR(pages, 0, 1, 500);
    // Kept in a copy, because the checks below use the path after the run has finished.
    const QString folder = pool.TempOcrDir;
    ASSERT_FALSE(folder.isEmpty());
    QProcess* worker = pool.ArrOCRProc[0].process;
    ASSERT_NE(worker, nullptr);
    pool.FinishClientOCR();
    EXPECT_EQ(pool.ArrOCRProc[0].process, nullptr);
    EXPECT_FALSE(QFileInfo::exists(folder));  // the run's folder is gone
    // A file put there now survives a second finish, and no shutdown file is written.
    ASSERT_TRUE(QDir().mkpath(folder));
    // Named like the result file of worker P1, just what a clean-up would remove, so its survival
    // shows that the second finish did not clean again. The name is appended directly, which
    // relies on TempOcrDir ending in a slash.
    QFile marker(folder + "ocr_P1_o.vcds");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    pool.FinishClientOCR();
    EXPECT_TRUE(marker.exists());
    EXPECT_TRUE(QDir(folder).entryList({"shutdown*"}, QDir::Files).isEmpty());
    marker.remove();
    QDir().rmdir(folder);
}

TEST(OcrPoolReal, RealWorkersReadThePagesAndReportOverTheSocket) {
    zeter::test::TempSettings settings;
    const QString previous = set_ocr_worker_program(QStringLiteral(ZETER_OCR_WORKER));
    QTemporaryDir dir;
    TArrayTif pages;
    const QString code = QStringLiteral("X12345678");
    for (int i = 1; i <= 3; ++i) {
        QImage image(1240, 1000, QImage::Format_Grayscale8);
        image.fill(Qt::white);
        // 11811 dots per metre is 300 dpi (11811 x 0.0254 = 300).
        image.setDotsPerMeterX(11811);
        image.setDotsPerMeterY(11811);
        QPainter p(&image);
        p.setFont(QFont(QStringLiteral("Liberation Sans"), 16));
        p.drawText(150, 250, QString::fromUtf8("Številka %1 žaga").arg(i));
        if (i == 2) {
            const ZXing::BitMatrix m =
                ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128).encode(code.toStdString(), 800, 180);
            // The bars are copied pixel by pixel below the text line, on page 2 only, so the code
            // found later must belong to that page.
            for (int x = 0; x < m.width(); ++x)
                for (int y = 0; y < m.height(); ++y)
                    if (m.get(x, y)) image.setPixel(150 + x, 500 + y, 0);
        }
        p.end();
        TScanPages page;
        page.stran = i;
        page.ime_datoteke = dir.filePath(QStringLiteral("p%1.png").arg(i));
        ASSERT_TRUE(image.save(page.ime_datoteke));
        pages.push_back(page);
    }
    TMrkSendReceive pool;
    pool.CpuCount = 4;
    pool.InitClientOCR(pages, 0, 3, 500);
    ASSERT_FALSE(pool.socket_name().isEmpty());
    EXPECT_EQ(QFileInfo(pool.socket_name()).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
    // The results and the progress messages travel separately, so finished pages do not prove that
    // a message has arrived; the wait asks for both.
    ASSERT_TRUE(tick_until(pool, [&] { return recognised(pool, {1, 2, 3}) && !pool.StringResult.isEmpty(); }));
    const TArrOCRObdelava jobs = pool.jobs();
    EXPECT_TRUE(jobs[0].ocr_tekst.contains(QString::fromUtf8("žaga"))) << jobs[0].ocr_tekst.toStdString();
    EXPECT_EQ(jobs[1].crtna_koda, code);
    EXPECT_FALSE(jobs[2].pozicije.isEmpty());
    EXPECT_TRUE(pool.StringResult.contains(" STRAN ")) << pool.StringResult.toStdString();
    EXPECT_EQ(pool.TransferType, ttString);
    pool.FinishClientOCR();
    set_ocr_worker_program(previous);
}

}  // namespace
}  // namespace zeter::scanning
