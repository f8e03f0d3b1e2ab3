// The background run with the real worker and tesseract: the pool recognises the pages,
// the scan timer hands finished packets to the save thread, which stores them on its own
// attachment; a packet whose storing fails is rolled back whole, keeps its files and its
// unsaved marks, and its message is shown on the UI thread.

#include "core/files/private_temp.h"
#include "scanning/import/background_save.h"
#include "scanning/import/scan_import.h"
#include "scanning/import/scanned_page_store.h"
#include "scanning/ocr/ocr_run.h"
#include "scanning/ocr_io/tiff_image.h"
#include "scanning/tests/store_fixture.h"
#include "core/system/system_error_text.h"
#include "testsupport/faults/failing_calls.h"
#include "testsupport/file_bytes.h"
#include "testsupport/temp_settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cerrno>

namespace zeter::scanning {
namespace {

TArrayTif tiff_pages(const QString& folder, int count) {
    TArrayTif pages;
    for (int i = 1; i <= count; ++i) {
        QImage image(1240, 900, QImage::Format_Grayscale8);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(QFont(QStringLiteral("Liberation Sans"), 16));
        p.drawText(150, 250, QString::fromUtf8("Stran %1 žaga čaša").arg(i));
        p.end();
        TScanPages page;
        page.stran = i;
        page.ime_datoteke = folder + QStringLiteral("/stran%1.tif").arg(i);
        EXPECT_TRUE(write_jpeg_tiff(image, page.ime_datoteke, 300, 75));
        pages.push_back(page);
    }
    return pages;
}

bool wait_for_end() {
    QDeadlineTimer deadline(240'000);
    while (background_ocr_running()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        QThread::msleep(20);
    }
    return true;
}

class BackgroundSave : public ::testing::Test {
protected:
    BackgroundSave() { previous_ = set_ocr_worker_program(QStringLiteral(ZETER_OCR_WORKER)); }
    ~BackgroundSave() override {
        finish_background_ocr();
        set_ocr_worker_program(previous_);
    }
    zeter::test::TempSettings settings;
    test::StoreDatabase s;
    QTemporaryDir dir;
    QString previous_;
};

TEST_F(BackgroundSave, EightPagesAreStoredOnTheSaveThread) {
    const TArrayTif pages = tiff_pages(dir.path(), 8);
    TSkenerNastavitve set;
    set.TipPripenjanja = 0;  // every page a document
    start_background_ocr(true, pages, 8, 300, 3, 0, 0, 0, 3, set);
    ASSERT_TRUE(background_ocr_running());
    ASSERT_TRUE(wait_for_end()) << s.ui().take_message_texts().join("|").toStdString();
    EXPECT_TRUE(s.ui().take_message_texts().isEmpty());
    EXPECT_EQ(s.count("DOKUMENT_VSEBINA"), 8);
    EXPECT_EQ(s.count("DOKUMENT"), 8);
    EXPECT_EQ(s.count("SKEN_LOGDAT", "OPRAVILO='001'"), 8);
    EXPECT_TRUE(s.scalar("select first 1 OCRTEKST from DOKUMENT_VSEBINA where STRAN=1").toString().contains(
        QString::fromUtf8("žaga")));
    for (const TScanPages& p : pages) EXPECT_FALSE(QFileInfo::exists(p.ime_datoteke)) << p.ime_datoteke.toStdString();
    ASSERT_NE(background_ocr_pool(), nullptr);
    EXPECT_TRUE(background_ocr_pool()->ObdelavaKoncana());
}

// Pages that cannot be made smaller are stored full size, as they were, their words where
// the page has them, and the user is told which pages and why: a smaller copy that cannot
// take the page's name, and a copy that is no smaller (a bilevel page, group 4, whose
// upper half is noise).
TEST_F(BackgroundSave, PagesThatCannotBeMadeSmallerAreStoredAsTheyWereAndTold) {
    TArrayTif pages = tiff_pages(dir.path(), 1);
    ASSERT_TRUE(QFile(pages[0].ime_datoteke).resize(200'000));  // trailing bytes: still a readable TIFF
    {
        QImage image(1400, 1400, QImage::Format_Grayscale8);
        image.fill(Qt::white);
        QRandomGenerator random(11);
        for (int y = 0; y < 700; ++y)
            for (int x = 0; x < image.width(); ++x) image.scanLine(y)[x] = random.bounded(2) ? 255 : 0;
        QPainter p(&image);
        p.setFont(QFont(QStringLiteral("Liberation Sans"), 16));
        p.drawText(150, 1000, QString::fromUtf8("Stran 2 žaga čaša"));
        p.end();
        TScanPages page;
        page.stran = 2;
        page.ime_datoteke = dir.filePath("stran2.tif");
        ASSERT_TRUE(write_g4_tiff(image, page.ime_datoteke, 300));
        pages.push_back(page);
    }
    std::vector<QByteArray> before;
    for (const TScanPages& p : pages) before.push_back(zeter::test::file_bytes(p.ime_datoteke));
    TSkenerNastavitve set;
    set.TipPripenjanja = 0;
    zeter::test::FailingCalls calls;
    calls.fail_rename("stran1.tif", EIO);
    start_background_ocr(true, pages, 2, 300, 3, 0, 0, 0, 1, set);
    ASSERT_TRUE(wait_for_end());
    EXPECT_GT(calls.failures(), 0);
    const QString told = s.ui().take_message_texts().join('|');
    const QString heading = "Teh strani ni bilo mogoče zmanjšati, zato so shranjene v polni velikosti:\r\n";
    EXPECT_TRUE(
        told.contains(heading + "stran1.tif: manjša kopija ne more prevzeti imena strani: " + system_error_text(EIO)))
        << told.toStdString();
    EXPECT_TRUE(told.contains(heading + "stran2.tif: manjša kopija ne bi bila manjša")) << told.toStdString();
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        const QString where = QStringLiteral(" from DOKUMENT_VSEBINA where NAZIV_DATOTEKE='stran%1.tif'").arg(page);
        EXPECT_TRUE(s.scalar("select VSEBINA" + where).toByteArray() == before[std::size_t(page - 1)]);
        // The word "Stran" drawn at x = 150 keeps its place on the full page (0.7 of it is 105).
        const QByteArray positions = positions_of_stored(s.scalar("select OCRPOZICIJE" + where).toByteArray());
        int x = -1;
        for (const QJsonValue& w : QJsonDocument::fromJson(positions).object().value("words").toArray())
            if (w.toObject().value("Beseda").toString() == "Stran") x = w.toObject().value("x").toInt();
        EXPECT_NEAR(x, 150, 10) << positions.toStdString();
    }
}

TEST_F(BackgroundSave, AFailedPacketIsRolledBackKeepsItsFilesAndTellsTheUser) {
    s.exec("CREATE EXCEPTION E_SKEN 'shranjevanje zavrnjeno'");
    s.exec("CREATE TRIGGER T_SKEN FOR DOKUMENT_VSEBINA BEFORE INSERT AS BEGIN "
           "IF (NEW.NAZIV_DATOTEKE = 'stran2.tif') THEN EXCEPTION E_SKEN; END");
    const TArrayTif pages = tiff_pages(dir.path(), 3);
    TSkenerNastavitve set;
    set.TipPripenjanja = 1;
    // No codes: every page is a packet of its own, page 1 first; page 2 fails.
    start_background_ocr(true, pages, 3, 300, 3, 0, 0, 0, 3, set);
    ASSERT_TRUE(wait_for_end());
    const QStringList shown = s.ui().take_message_texts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Napaka pri zapisovanju skena " + pages[1].ime_datoteke)) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("shranjevanje zavrnjeno"));
    EXPECT_EQ(s.count("DOKUMENT_VSEBINA"), 1);  // page 1 only
    EXPECT_EQ(s.count("DOKUMENT"), 1);
    EXPECT_FALSE(QFileInfo::exists(pages[0].ime_datoteke));
    EXPECT_TRUE(QFileInfo::exists(pages[1].ime_datoteke));
    const TArrOCRObdelava jobs = background_ocr_pool()->jobs();
    EXPECT_TRUE(jobs[0].shranjen);
    EXPECT_FALSE(jobs[1].shranjen);
}

TEST_F(BackgroundSave, AnImportAskedForTheBackgroundEndsAtOnceAndTheRunStoresItsPages) {
    const TArrayTif made = tiff_pages(dir.path(), 1);
    const QString file = dir.filePath("ena.tif");
    ASSERT_TRUE(QFile::copy(made[0].ime_datoteke, file));
    TSkenerNastavitve set;
    set.DelajOCR = true;
    set.SkenirajVOzadju = true;
    set.SkenBrezKode = false;
    set.TipPripenjanja = 1;
    set.SteviloOCRProcesorjev = 2;
    set.SkenFinalDpi = 300;
    EXPECT_EQ(import_scanner_pages(set, file, 0, true, false, 0, true, {}, true), 0);
    EXPECT_TRUE(background_ocr_running());
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(s.count("DOKUMENT_VSEBINA"), 1);
    EXPECT_TRUE(QFileInfo(file).isFile());  // the user's file stays
    const QString mine = "MerkoSKEN-" + QString::number(QCoreApplication::applicationPid()) + "-*";
    EXPECT_TRUE(QDir(private_temp_folder()).entryList({mine}, QDir::Dirs).isEmpty());
}

}  // namespace
}  // namespace zeter::scanning
