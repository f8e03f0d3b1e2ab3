// The OCR run with the real worker and tesseract: text, bar code and word positions of
// generated pages, the files the run leaves behind, and every way the worker can fail.

#include "core/settings/settings.h"
#include "scanning/ocr/ocr_environment.h"
#include "scanning/ocr/ocr_run.h"
#include "scanning/ocr_io/ocr_work_file.h"
#include "scanning/ocr_io/tesseract_tsv.h"
#include "scanning/tests/test_pages.h"
#include "testsupport/faults/failing_calls.h"
#include "testsupport/file_bytes.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"
#include "testsupport/temp_tmpdir.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>

namespace zeter::scanning {
namespace {

// Row p holds the words of page p + 1, so make_page accepts pages 1 to 3. The same table draws the
// pages and checks the recognised text. Many words carry č, š or ž, which a run without the
// Slovenian language data would be likely to misread.
const QStringList kWords[] = {
    {"Čebelarska", "zadruga", "Škofja", "Loka", "račun", "številka"},
    {"Dobavnica", "žebljev", "šestnajst", "kosov", "skladišče"},
    {"Plačilo", "nakazati", "čimprej", "hvala", "zaupanje"},
};

// An A5 page at 300 dpi with its words in Liberation Sans, and a Code 128 label.
QString make_page(const QString& folder, int page, const QString& barcode = {}) {
    QImage image = test::blank_page(1748, 2480);
    {
        // The painter lives in a block of its own, so it has let go of the image before the label
        // is drawn and the file is saved.
        QPainter p(&image);
        p.setPen(Qt::black);
        p.setFont(QFont(QStringLiteral("Liberation Sans"), 16));
        int y = 300;
        for (const QString& w : kWords[page - 1]) {
            p.drawText(200, y, w);
            // One word to a line, 160 pixels apart: the six words of page 1 end at y = 1100, well
            // above the label at 1800.
            y += 160;
        }
    }
    if (!barcode.isEmpty()) test::draw_code128(image, barcode, QRect(200, 1800, 900, 200));
    // The name depends on the page number alone, so a second call for the same page in the same
    // folder replaces the first file.
    const QString path = folder + QStringLiteral("/page%1.png").arg(page);
    EXPECT_TRUE(image.save(path));
    return path;
}

class OcrRun : public ::testing::Test {
protected:
    // A temporary folder of the test's own: other test processes run OCR in theirs, so
    // "nothing left in the work folder" speaks of this run only.
    OcrRun() { previous_ = set_ocr_worker_program(QStringLiteral(ZETER_OCR_WORKER)); }
    ~OcrRun() override { set_ocr_worker_program(previous_); }
    // Pages are numbered by their place in the list, not by the make_page number: page3.png alone
    // in the list becomes page 1.
    TArrayTif pages_of(const QStringList& files) {
        TArrayTif pages;
        for (int i = 0; i < files.size(); ++i) pages.push_back({i + 1, files[i]});
        return pages;
    }
    // Members are built in this order and destroyed in reverse, so the temporary folder is set up
    // before the settings and dir and outlives them.
    zeter::test::TempTmpdir tmp_;
    zeter::test::TempSettings settings;
    QTemporaryDir dir;
    zeter::test::RecordingUiGuard ui;
    QString previous_;
};

// The rows cover one case each: a page row without text, two words on one line, a word on the next
// line, a blank word, a row cut off after five columns, and a word whose left edge is no number.
// Words of one line are joined by a space, and a new line or block starts a new line of text.
TEST(TesseractTsv, WordsLinesAndBadRows) {
    const QByteArray tsv =
        "level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n"
        "1\t1\t0\t0\t0\t0\t0\t0\t100\t100\t-1\t\n"
        "5\t1\t1\t1\t1\t1\t10\t20\t30\t40\t95\tČebela\n"
        "5\t1\t1\t1\t1\t2\t50\t20\t30\t40\t95\tšola\n"
        "5\t1\t1\t1\t2\t1\t10\t80\t30\t40\t95\tžaba\n"
        "5\t1\t1\t1\t2\t2\t10\t80\t30\t40\t95\t \n"
        "5\t1\t1\t1\t2\n"
        "5\t1\t2\t1\t1\t1\tx\t80\t30\t40\t95\tkonec\n";
    const TesseractPage page = parse_tesseract_tsv(tsv, 4);
    EXPECT_EQ(page.text, QString::fromUtf8("Čebela šola\nžaba\nkonec"));
    ASSERT_EQ(page.words.size(), 3u);  // the word with a bad box keeps its text only
    EXPECT_EQ(page.words[1].Beseda, QString::fromUtf8("šola"));
    // The page number comes from the caller's 4, not from the page_num column, which says 1 in
    // each row.
    EXPECT_EQ(page.words[1].stran, 4);
    EXPECT_EQ(page.words[2].y, 80);
}

// A work file the disk does not take (its sync fails) is an error; the earlier file stays.
TEST(OcrWorkFile, AFileTheDiskDoesNotTakeIsAnErrorAndTheOldFileStays) {
    QTemporaryDir dir;
    const QString path = dir.filePath("w.vds");
    OcrWork work;
    work.jobs = 2;
    QString error;
    ASSERT_TRUE(write_ocr_work(path, work, &error)) << error.toStdString();
    const QByteArray before = zeter::test::file_bytes(path);
    // The content differs from the first write, so the byte comparison below would notice if the
    // new work had reached the file.
    work.jobs = 5;
    {
        // The failing sync lasts for this block only; the reads after it run on normal calls.
        zeter::test::FailingCalls calls;
        calls.fail_sync("*", EIO);
        EXPECT_FALSE(write_ocr_work(path, work, &error));
        // Proves that the injected error was really met, so the write did not fail for some other
        // reason.
        EXPECT_GT(calls.failures(), 0);
    }
    EXPECT_TRUE(error.startsWith("Ne morem zapisati datoteke " + path + ": ")) << error.toStdString();
    EXPECT_EQ(zeter::test::file_bytes(path), before);
    // Hidden files are listed too, so a temporary file left beside the old one would show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"w.vds"});
}

TEST(OcrWorkFile, RoundTripAndForeignFiles) {
    QTemporaryDir dir;
    OcrWork work;
    work.jobs = 3;
    work.positions = dir.filePath("p.json");
    work.rows.push_back({1, 1, QString::fromUtf8("/tmp/stran č.tif")});
    QString error;
    ASSERT_TRUE(write_ocr_work(dir.filePath("w.vds"), work, &error)) << error.toStdString();
    OcrWork back;
    ASSERT_TRUE(read_ocr_work(dir.filePath("w.vds"), back, &error));
    EXPECT_EQ(back.jobs, 3);
    ASSERT_EQ(back.rows.size(), 1u);
    EXPECT_EQ(back.rows[0].TIFFile, QString::fromUtf8("/tmp/stran č.tif"));
    // The row was built without a code, so this is the value a fresh row carries through the file.
    EXPECT_EQ(back.rows[0].CRTNA_KODA, "NO");
    // Four ways to be foreign: no JSON at all, another format name, another version, and an empty
    // file. The length 9 is given because the text holds a zero byte, which would otherwise end it
    // early.
    for (const QByteArray& bad : {QByteArray("garbage\0x", 9), QByteArray("{\"format\":\"zeter-ocr-positions\",\"version\":1}"),
                                  QByteArray("{\"format\":\"zeter-ocr-work\",\"version\":9}"), QByteArray()}) {
        QFile f(dir.filePath("bad.vds"));
        // Opening for writing empties the file, so nothing of the previous case is left in it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bad);
        f.close();
        EXPECT_FALSE(read_ocr_work(dir.filePath("bad.vds"), back, &error));
        EXPECT_TRUE(error.contains("ni v pričakovani obliki")) << error.toStdString();
    }
}

TEST_F(OcrRun, RealWorkerReadsTextBarcodeAndPositionsOfEachPage) {
    const QString code = QStringLiteral("X12345678");
    TArrayTif pages = pages_of({make_page(dir.path(), 1), make_page(dir.path(), 2, code), make_page(dir.path(), 3)});
    ASSERT_TRUE(ocr_scan_pages(true, pages, 3, 300, 0, 0, true)) << ui.ui().take_message_texts().join("|").toStdString();
    int found = 0, total = 0;
    for (int p = 0; p < 3; ++p)
        for (const QString& w : kWords[p]) {
            ++total;
            found += pages[std::size_t(p)].tekst.contains(w) ? 1 : 0;
        }
    // A share of 95 percent in whole numbers. The three pages have 6 + 5 + 5 = 16 words, so the
    // right side is 1520; 15 found words give 1500, which is too few, and in effect all 16 must be
    // found.
    EXPECT_GE(found * 100, total * 95) << pages[0].tekst.toStdString();
    EXPECT_EQ(pages[1].crtna_koda, code);
    // A page without a label ends with an empty code, not with the "NO" of a fresh work row.
    EXPECT_EQ(pages[0].crtna_koda, "");
    const std::vector<OcrWord> words = words_of_packet(pages[1].pozicije);
    ASSERT_FALSE(words.empty());
    // Positions carry the page number, which starts at 1, and not the index 1 used to reach the
    // page here.
    for (const OcrWord& w : words) EXPECT_EQ(w.stran, 2);
    EXPECT_TRUE(pages[1].pozicije.contains("\"id_dok\":0"));
    // The run's work and positions files are gone.
    EXPECT_TRUE(QDir(ocr_work_folder(true)).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(ui.ui().take_message_texts().isEmpty());
}

// The window is created inside ocr_scan_pages, which returns after the run, so the test has no
// pointer to it. A filter on the application sees the Show events of all objects and picks the
// form out by its type.
TEST_F(OcrRun, ShownRunHasItsWindowAndRecognisedPagesAreLeftAlone) {
    TArrayTif pages = pages_of({make_page(dir.path(), 3)});
    QStringList shown;
    struct Spy : QObject {
        QStringList* shown;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Show && qobject_cast<Tvp_form_OCR*>(o)) {
                auto* form = static_cast<Tvp_form_OCR*>(o);
                *shown << form->windowTitle();
                const QString shot = qEnvironmentVariable("SCANNING_SCREENSHOTS");
                if (!shot.isEmpty()) form->grab().save(shot + "/ocr_running.png");
            }
            // False lets the event go on to the window; true would swallow it.
            return false;
        }
    } spy;
    // Must come before the filter is installed, because the first Show event of the form already
    // writes through this pointer.
    spy.shown = &shown;
    qApp->installEventFilter(&spy);
    ASSERT_TRUE(ocr_scan_pages(true, pages, 1, 300, 0, 0, false));
    qApp->removeEventFilter(&spy);
    EXPECT_EQ(shown, QStringList{"OCR poteka..."});
    EXPECT_TRUE(pages[0].tekst.contains("zaupanje"));

    // Page 1 has text: no worker is started (a missing one would say so).
    set_ocr_worker_program(dir.filePath("ni-ga"));
    pages[0].tekst = QStringLiteral("  besedilo  ");
    EXPECT_TRUE(ocr_scan_pages(true, pages, 1, 300, 0, 0, true));
    // The text comes back with its blanks, so a page that is left alone is not trimmed either.
    EXPECT_EQ(pages[0].tekst, "  besedilo  ");
    EXPECT_TRUE(ui.ui().take_message_texts().isEmpty());
}

TEST_F(OcrRun, FailuresNameWhatFailedAndAskWhetherToKeepThePages) {
    // No worker.
    set_ocr_worker_program(dir.filePath("zeter-ocr"));
    TArrayTif pages = pages_of({make_page(dir.path(), 1)});
    // The answer is queued before the run, which asks its question while it is still working. No
    // makes the run return false; yes, further down, makes it return true although the worker is
    // missing.
    ui.ui().answer_next(false);
    EXPECT_FALSE(ocr_scan_pages(true, pages, 1, 300, 0, 0, true));
    QStringList messages = ui.ui().take_message_texts();
    ASSERT_EQ(messages.size(), 1);
    // The shown text may be broken into lines, so it is joined again before the long path is
    // searched for.
    EXPECT_TRUE(zeter::test::unwrapped(messages[0]).contains("Ne najdem programa za prepoznavanje besedila: " +
                                                      dir.filePath("zeter-ocr")))
        << messages[0].toStdString();
    ui.ui().answer_next(true);
    EXPECT_TRUE(ocr_scan_pages(true, pages, 1, 300, 0, 0, true));
    // Empties the recorder, so that the next count of 1 speaks of the next run only.
    ui.ui().take_message_texts();

    // A page that is no image: the other pages keep their text, the error names the page.
    set_ocr_worker_program(QStringLiteral(ZETER_OCR_WORKER));
    QFile text(dir.filePath("stran.tif"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("to ni slika");
    text.close();
    pages = pages_of({make_page(dir.path(), 2), dir.filePath("stran.tif")});
    ui.ui().answer_next(false);
    EXPECT_FALSE(ocr_scan_pages(true, pages, 2, 300, 0, 0, true));
    messages = ui.ui().take_message_texts();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(zeter::test::unwrapped(messages[0]).contains("Ne morem prebrati slike strani: " + dir.filePath("stran.tif")))
        << messages[0].toStdString();
    // The good page keeps its text even though the run as a whole returned false.
    EXPECT_TRUE(pages[0].tekst.contains("Dobavnica"));

    // A worker that dies: a clear message, not empty text.
    const QString dying = dir.filePath("umre.sh");
    QFile script(dying);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The shell kills itself with a signal, so the worker ends without an exit code of its own and
    // without a result.
    script.write("#!/bin/sh\nkill -9 $$\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    set_ocr_worker_program(dying);
    pages = pages_of({make_page(dir.path(), 1)});
    ui.ui().answer_next(false);
    EXPECT_FALSE(ocr_scan_pages(true, pages, 1, 300, 0, 0, true));
    messages = ui.ui().take_message_texts();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QString::fromUtf8("nepričakovano končal"))) << messages[0].toStdString();
    EXPECT_TRUE(pages[0].tekst.isEmpty());
}

}  // namespace
}  // namespace zeter::scanning

namespace zeter::scanning {
namespace {

// A program that prints the given text and exits 0.
QString script(const QTemporaryDir& dir, const QString& name, const QByteArray& output) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // The output becomes the format of the shell's printf, so a \n written in it is printed as a
    // line break. It stands in single quotes: text with a quote or a percent sign would not come
    // out as given.
    f.write("#!/bin/sh\nprintf '" + output + "'\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Without a stored value the default is a null date and time, so the day is invalid.
QDate checked_day() { return read_setting({}, "OCR_OKOLJE_PREVERIL", QDateTime()).toDateTime().date(); }
// The null time counts as midnight; the tests compare the day alone.
void set_checked_day(const QDate& day) { write_setting({}, "OCR_OKOLJE_PREVERIL", QDateTime(day, QTime())); }

TEST(OcrEnvironment, NamesWhatIsMissingAndChecksAtMostMonthly) {
    zeter::test::TempSettings settings;
    zeter::test::RecordingUiGuard ui;
    QTemporaryDir dir;
    const QString previous = set_ocr_worker_program(QStringLiteral(ZETER_OCR_WORKER));
    QString error;
    // The real environment passes and remembers the day.
    ASSERT_TRUE(check_ocr_environment(true, true, &error)) << error.toStdString();
    EXPECT_EQ(checked_day(), QDate::currentDate());

    struct Case {
        QString worker;
        QString tesseract;
        const char* message;
    };
    // The list offers eng and osd but no Slovenian, which leads to the message about the
    // tesseract-ocr-slv package.
    const QString fake_tesseract = script(dir, "tesseract", "List of available languages:\\neng\\nosd\\n");
    for (const Case& c : {Case{dir.filePath("ni-ga"), {}, "Ne najdem programa za prepoznavanje besedila"},
                          Case{script(dir, "star-ocr", "zeter-ocr 9\\n"), {}, "ni pričakovane različice (zeter-ocr 9"},
                          Case{QStringLiteral(ZETER_OCR_WORKER), dir.filePath("manjka"), "(namestite paket tesseract-ocr)."},
                          Case{QStringLiteral(ZETER_OCR_WORKER), fake_tesseract, "(namestite paket tesseract-ocr-slv)."}}) {
        // Thirty days make the check due again, while the 29 days below do not. It is set in each
        // pass, so no case depends on the one before.
        set_checked_day(QDate::currentDate().addDays(-30));
        set_ocr_worker_program(c.worker);
        write_setting({}, "OCR_TESSERACT", c.tesseract);
        EXPECT_FALSE(check_ocr_environment(true, false, &error)) << c.message;
        const QStringList shown = ui.ui().take_message_texts();
        ASSERT_EQ(shown.size(), 1) << c.message;
        EXPECT_TRUE(zeter::test::unwrapped(shown[0]).contains(QString::fromUtf8(c.message))) << shown[0].toStdString();
        // A failed check leaves the old day in place, so the next check is due again instead of
        // being put off for a month.
        EXPECT_EQ(checked_day(), QDate::currentDate().addDays(-30));
    }
    // Checked 29 days ago: the versions are not asked again (the old worker passes).
    write_setting({}, "OCR_TESSERACT", QString());
    set_ocr_worker_program(script(dir, "star-ocr", "zeter-ocr 9\\n"));
    set_checked_day(QDate::currentDate().addDays(-29));
    EXPECT_TRUE(check_ocr_environment(true, true, &error));
    set_ocr_worker_program(previous);
}

// In a list the http entry is taken wherever it stands, and the entries for https and ftp are
// passed over. A bare "proxy:81" is used as it is. Without a port both parts are empty, the server
// too.
TEST(OcrEnvironment, ProxyParts) {
    struct Case {
        const char* text;
        const char* server;
        const char* port;
    };
    for (const Case& c : {Case{"http=proxy.firma.si:8080;https=varni:443", "proxy.firma.si", "8080"},
                          Case{"ftp=x:1;http=p:3128", "p", "3128"},
                          Case{"proxy:81", "proxy", "81"},
                          Case{"brez-vrat", "", ""},
                          Case{"", "", ""}}) {
        EXPECT_EQ(internet_proxy_part(c.text, "server"), c.server) << c.text;
        EXPECT_EQ(internet_proxy_part(c.text, "port"), c.port) << c.text;
    }
    // The scheme and the closing slash are dropped, which leaves the server:port form. The
    // variable is removed afterwards so that later tests in this process do not see it.
    qputenv("https_proxy", "http://posrednik.si:3128/");
    EXPECT_EQ(internet_proxy_setting(), "posrednik.si:3128");
    qunsetenv("https_proxy");
}

}  // namespace
}  // namespace zeter::scanning
