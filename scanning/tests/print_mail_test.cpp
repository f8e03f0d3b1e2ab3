// The viewer's print and mail commands over a real store: the choices' page counts on a
// printer that writes a PDF file, the current page, the PDF viewer's preview, the refused
// kinds, and mail through the compose form to a loopback SMTP server; no temporary file
// outlives a command, also after a cancel or a failed send.

#include "core/db/query.h"
#include "core/files/temp_files.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "forms/interfaces/mail_compose.h"
#include "mail/compose/vp_poslji_email.h"
#include "paramdialog/testing/ekran_script.h"
#include "scanning/commands/document_pdf.h"
#include "scanning/commands/mail_documents.h"
#include "scanning/commands/print_documents.h"
#include "scanning/commands/shown_page_commands.h"
#include "scanning/pages/pdf_print.h"
#include "scanning/ocr_io/tiff_image.h"
#include "scanning/settings/scanner_settings.h"
#include "scanning/store/store_sql.h"
#include "scanning/tests/viewer_fixture.h"
#include "scanning/viewer/viewer_frame.h"
#include "testsupport/smtp_sink.h"
#include "testsupport/temp_settings.h"
#include "testsupport/temp_tmpdir.h"
#include "testsupport/zip_entries.h"

#include <QAction>
#include <QDirIterator>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <QToolButton>

#include <poppler-qt6.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <tiffio.h>

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

using test::add_document;
using test::jpeg_bytes;

using test::kWait;

// Returns the page count, or -1 when Poppler can't load the file or finds it locked. A broken or
// missing PDF therefore fails an expected count and can't pass as an empty document.
int pdf_pages(const QString& file) {
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(file);
    return doc && !doc->isLocked() ? doc->numPages() : -1;
}

// The colour in the middle of the PDF's first page.
QColor middle_colour(const QString& file) {
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(file);
    // The invalid colour returned here reads as red, green and blue 0, so a failed load can't come
    // near to the (30, 200, 30) the tests look for.
    if (!doc || doc->numPages() < 1) return {};
    // 20 by 20 is the resolution in dots per inch, not the size. That coarse a picture is enough
    // because the test pages are one flat colour.
    const QImage image = doc->page(0)->renderToImage(20, 20);
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Compares channel by channel with a tolerance below 40, since JPEG coding and rendering shift
// colours a little. The page colours stay distinct: (200, 30, 30) and (30, 200, 30) differ by 170
// in red and in green.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

// Runs the viewer's print commands without a user. The print dialog and the preview are replaced
// by functions that count their calls and turn the printer into a PDF writer, so a test checks the
// counters, then the files in outputs, then that temp_files() equals the list taken before the
// command.
class PrintMail : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(out.isValid());
        // The settings object is shared by the tests of the process, and one of them sets
        // PrintColorMode, so each test starts from the defaults.
        scanner_settings() = TSkenerNastavitve();
        host.resize(1000, 700);
        // Stands in for the dialog. The call is counted before refuse_dialog is looked at, so a
        // refused dialog still shows up in dialogs, but no output name is handed out for it.
        previous_runner_ = set_print_dialog_runner([this](QPrinter& printer, QWidget*) {
            ++dialogs;
            if (refuse_dialog) return false;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(next_output());
            return true;
        });
        ViewerPrintPorts p;
        p.preview = [this](QPrinter& printer, const std::function<void(QPrinter&)>& paint, QWidget*) {
            ++previews;
            // The colour mode is noted before painting, as the command set it, for the test of
            // grey printing.
            grey = printer.colorMode() == QPrinter::GrayScale;
            // A printer that already has an output file, such as one that went through the dialog
            // function above, keeps it. Naming it again would add a second entry to outputs for a
            // single print.
            if (printer.outputFileName().isEmpty()) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(next_output());
            }
            // Paints at once, so the PDF can be read as soon as the command returns.
            paint(printer);
        };
        // Counts the call and reports success: the counter is already 1 when it is compared the
        // first time.
        p.print_einvoice = [this](const QByteArray&) { return ++einvoices > 0; };
        previous_ports_ = set_viewer_print_ports(p);
    }
    void TearDown() override {
        // Both replacements capture this fixture, so they must be taken out before it is
        // destroyed. Otherwise a later print would call into a dead object.
        set_print_dialog_runner(std::move(previous_runner_));
        set_viewer_print_ports(std::move(previous_ports_));
    }
    QString next_output() {
        // Names run from izpis1.pdf upwards, as the list is empty at the first call. An entry says
        // that a name was handed out, not that a file was written to it, so the tests also open
        // the PDF.
        outputs << out.filePath(QStringLiteral("izpis%1.pdf").arg(outputs.size() + 1));
        return outputs.last();
    }
    // Builds a frame over the documents that match the condition, in the order of their ID_DOK,
    // and returns it with its first document loaded. The condition goes into the SQL as it is and
    // must use the alias d, as in "d.ID_DOK in (2, 3)". The frame is a child of host, so it must
    // be destroyed before the fixture.
    std::unique_ptr<TfrmSkenOgled2> shown_frame(const QString& where = {}) {
        auto f = std::make_unique<TfrmSkenOgled2>(&host);
        wire_shown_page_commands(*f);
        f->resize(1000, 700);
        host.show();
        f->show();
        QString error;
        auto q = store_query("select d.ID_DOK, d.OPOMBA, d.CRTNA_KODA from DOKUMENT d" +
                                 (where.isEmpty() ? QString() : " where " + where) + " order by d.ID_DOK",
                             {}, {}, &error);
        EXPECT_TRUE(q) << error.toStdString();
        f->PripraviPrikaz(q.get(), {.columns = {"ID_DOK", "OPOMBA"}, .best_fit = true});
        // The document loads through the event loop. Until both conditions hold, the page fields
        // and actions that the tests use next may not be ready.
        EXPECT_TRUE(QTest::qWaitFor([&] { return f->document_loads() >= 1 && f->memStrani.active(); }, kWait));
        return f;
    }
    // Files in the private temporary folder, the frame's own previews aside.
    QStringList temp_files() {
        QStringList files;
        // Hidden and system files are listed as well, and subfolders are walked, so a leftover
        // can't escape the comparison by its attributes or its place.
        QDirIterator it(temp_folder(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (!QFileInfo(f).fileName().startsWith(QLatin1String("Prw"))) files << f;
        }
        return files;
    }
    // Three JPEG pages of their own colours, two one-page TIFF pages, one four-page PDF.
    void three_documents() {
        // The tests rely on these counts: 3 + 2 + 4 = 9 pages in all, and 5 without the PDF. Page
        // 2 of document 1 is the green one, which tells the shown page from the first.
        add_document(s, 1, {}, 0,
                     {{"a.jpg", jpeg_bytes(120, 160, QColor(200, 30, 30))},
                      {"b.jpg", jpeg_bytes(120, 160, QColor(30, 200, 30))},
                      {"c.jpg", jpeg_bytes(120, 160, QColor(30, 30, 200))}});
        add_document(s, 2, {}, 0, {{"t.tif", test::tiff_bytes(1)}, {"u.tif", test::tiff_bytes(1)}});
        add_document(s, 3, {}, 0, {{"d.pdf", test::make_pdf({"1", "2", "3", "4"})}});
    }

    // Members are built from the top and destroyed from the bottom, so the temporary folder and
    // the settings are in place before the store and the widget, and outlast them.
    zeter::test::TempTmpdir tmp;
    zeter::test::TempSettings settings;
    test::StoreDatabase s;
    QWidget host;
    QTemporaryDir out;
    QStringList outputs;
    int dialogs = 0, previews = 0, einvoices = 0;
    bool refuse_dialog = false, grey = false;

private:
    // What was installed before SetUp, put back by TearDown.
    PrintDialogRunner previous_runner_;
    ViewerPrintPorts previous_ports_;
};

TEST_F(PrintMail, EachChoicePrintsItsPagesAndLeavesNoFile) {
    three_documents();
    auto f = shown_frame();
    ASSERT_EQ(f->memStrani.record_count(), 3);
    f->GoToStran(2);
    ASSERT_EQ(f->memStrani.field("STRAN").as_integer(), 2);
    // The baseline is taken after the frame has loaded, so files that loading itself made don't
    // count against the command.
    const QStringList before = temp_files();
    struct Case {
        int choice;
        int pages;
    };
    // Choice 0 is the shown page, 1 the shown document with its 3 pages, 2 every listed document
    // with 9 pages.
    for (const Case c : {Case{0, 1}, Case{1, 3}, Case{2, 3 + 2 + 4}}) {
        // The script has to exist before the action is triggered: the choice dialog runs inside
        // trigger(), which returns only when the dialog has been answered.
        zeter::test::EkranScript script;
        script.then([&](zeter::test::EkranDriver& d) {
            d.set_choice("VNOS_1", c.choice);
            d.f9();
        });
        const int printed = int(outputs.size());
        f->action("actPrint")->trigger();
        EXPECT_EQ(script.played(), 1);
        // Exactly one more output per choice. This has to stop the test on failure, because the
        // next line reads the last entry.
        ASSERT_EQ(outputs.size(), printed + 1) << c.choice;
        EXPECT_EQ(pdf_pages(outputs.last()), c.pages) << c.choice;
        EXPECT_EQ(temp_files(), before) << c.choice;
    }
    // The current page is the shown one, not the first.
    EXPECT_TRUE(near(middle_colour(outputs.first()), QColor(30, 200, 30))) << middle_colour(outputs.first()).name().toStdString();
    EXPECT_EQ(previews, 1);  // the image went through the preview
}

// Calls the PDF preparation directly, without dialogs, and checks both what it makes and how long
// it lives. In the first two cases the entries are the page files plus the joined PDF: 1 + 1 = 2
// for the current page and 3 + 1 = 4 for the document.
TEST_F(PrintMail, PreparedPdfsHoldTheCurrentPageTheDocumentOrEveryDocument) {
    three_documents();
    auto f = shown_frame();
    f->GoToStran(2);
    struct Case {
        const char* what;
        std::function<bool(TempAttachments&, QString&)> prepare;
        int pages;
        std::size_t entries;  // the written pages and the joined PDF (all documents: image pages unwritten)
    };
    TfrmSkenOgled2& frame = *f;
    const std::vector<Case> cases = {
        {"current page", [&](TempAttachments& t, QString& pdf) { return PripraviPDF(frame, t, pdf, true); }, 1, 2},
        {"all pages", [&](TempAttachments& t, QString& pdf) { return PripraviPDF(frame, t, pdf, false); }, 3, 4},
        {"all documents for print",
         [&](TempAttachments& t, QString& pdf) { return PripraviMultiDokumentPDF(frame, t, pdf, false); }, 9, 2},
        {"all documents for mail (PDF files left out)",
         [&](TempAttachments& t, QString& pdf) { return PripraviMultiDokumentPDF(frame, t, pdf, true); }, 5, 2},
    };
    const QStringList before = temp_files();
    for (const Case& c : cases) {
        QStringList written;
        {
            // The attachments own their files and delete them when they go out of scope. The inner
            // block exists for that: the files must be there before its end and gone after it.
            TempAttachments files;
            QString pdf;
            ASSERT_TRUE(c.prepare(files, pdf)) << c.what;
            EXPECT_EQ(pdf_pages(pdf), c.pages) << c.what;
            EXPECT_EQ(files.entries.size(), c.entries) << c.what;
            // The joined PDF is the last entry, behind the files it was made from.
            EXPECT_EQ(files.entries.back().SkenKotPriponka, pdf) << c.what;
            if (c.pages == 1) {
                EXPECT_TRUE(near(middle_colour(pdf), QColor(30, 200, 30))) << "the shown page, not the first";
            }
            // The names are copied out because the object that holds them is gone when the
            // deletion is checked.
            written = files.files();
            for (const QString& w : written) EXPECT_TRUE(QFileInfo::exists(w)) << w.toStdString();
        }
        for (const QString& w : written) EXPECT_FALSE(QFileInfo::exists(w)) << w.toStdString();
        EXPECT_EQ(temp_files(), before) << c.what;
    }
    EXPECT_EQ(f->memStrani.field("STRAN").as_integer(), 2);  // the shown page stays
}

// Each page's image data in the PDF, its filter beside it (empty: no image).
std::vector<std::pair<std::string, QByteArray>> pdf_images(const QString& file) {
    QPDF pdf;
    pdf.processFile(QFile::encodeName(file).constData());
    std::vector<std::pair<std::string, QByteArray>> out;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        // One entry per page is added before its images are looked at, so a page without an image
        // keeps its place and the index stays the page number less one. With several images on a
        // page the last one would stay.
        out.emplace_back();
        for (auto& [name, image] : page.getImages()) {
            // The stream is taken undecoded, so a test can compare it byte for byte with the
            // stored file. Decoded pixels wouldn't show that a page had been compressed again.
            const std::shared_ptr<Buffer> raw = image.getRawStreamData();
            out.back() = {image.getDict().getKey("/Filter").getName(),
                          QByteArray(reinterpret_cast<const char*>(raw->getBuffer()), qsizetype(raw->getSize()))};
        }
    }
    return out;
}

// The raw strips of TIFF data's first page, as stored.
std::vector<QByteArray> raw_strips(const QByteArray& tiff) {
    QTemporaryDir dir;
    QFile f(dir.filePath("s.tif"));
    std::vector<QByteArray> strips;
    // A failed write gives an empty list, as does a TIFF that can't be opened below.
    if (!f.open(QIODevice::WriteOnly) || f.write(tiff) != tiff.size()) return strips;
    // Closing flushes the data, which libtiff then reads through its own handle.
    f.close();
    TIFF* tif = TIFFOpen(QFile::encodeName(f.fileName()).constData(), "r");
    for (tstrip_t k = 0; tif && k < TIFFNumberOfStrips(tif); ++k) {
        QByteArray strip(qsizetype(TIFFRawStripSize(tif, k)), Qt::Uninitialized);
        // Reads the strip without decompressing it, into a buffer of exactly its stored size.
        TIFFReadRawStrip(tif, k, strip.data(), strip.size());
        strips.push_back(strip);
    }
    if (tif) TIFFClose(tif);
    return strips;
}

// The entropy-coded bytes of one JPEG strip: after its SOS segment, before its EOI (the
// segments walked from SOI, so no table byte is taken for a marker).
QByteArray coded_bytes(const QByteArray& strip) {
    // Reads past the end give -1, which is no 0xFF, so the walk below ends on a truncated strip.
    auto at = [&](qsizetype i) { return i < strip.size() ? int(uchar(strip[i])) : -1; };
    // Starts behind the two bytes of SOI. Each segment must begin with 0xFF, and anything else
    // ends the walk.
    for (qsizetype p = 2; at(p) == 0xFF;) {
        const int marker = at(p + 1);
        // A segment's length is big-endian and counts its own two bytes but not the marker's two,
        // hence the step of 2 + length.
        const qsizetype length = (at(p + 2) << 8) | at(p + 3);
        // Cuts off the headers in front and the two bytes of EOI behind. In a strip of 100 bytes
        // with SOS at 20 and a length of 8, the data starts at 30 and is 100 - 2 - 30 = 68 bytes
        // long.
        if (marker == 0xDA) return strip.mid(p + 2 + length, strip.size() - 2 - (p + 2 + length));
        p += 2 + length;
    }
    // No SOS segment was found. The caller's check for more than 20 bytes turns this into a
    // failure.
    return {};
}

// Lets a function write to a path in a temporary folder and returns the file's bytes, as the store
// takes pages as data. The result is empty when writing or opening fails, which the caller must
// check. The folder goes away on return.
QByteArray written(const std::function<bool(const QString&)>& write) {
    QTemporaryDir dir;
    const QString file = dir.filePath("p.tif");
    QFile f(file);
    return write(file) && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Checks that the stored compressed data goes into the joined PDF unchanged: a JPEG file, a JPEG
// TIFF of many strips and a G4 TIFF, followed by a PDF of two pages without images.
TEST_F(PrintMail, EveryDocumentsPdfHoldsTheStoredPagesDataAndWritesNoImageFile) {
    QImage scan(400, 600, QImage::Format_RGB32);
    scan.fill(QColor(200, 30, 30));
    {
        // Writes a numbered line of text every 20 rows, from 12 to 592, so that strips differ from
        // one another and a swapped order can be noticed. The block ends the painter before the
        // image is used.
        QPainter p(&scan);
        for (int y = 12; y < 600; y += 20) p.drawText(20, y, QStringLiteral("Vrstica %1 dobavnice").arg(y));
    }
    QImage half(320, 200, QImage::Format_RGB32);
    half.fill(Qt::white);
    const QByteArray jpeg_tiff = written([&](const QString& f) { return write_jpeg_tiff(scan, f, 200, 70); });
    const QByteArray g4 = written([&](const QString& f) { return write_g4_tiff(half, f, 200); });
    const QByteArray jpg = jpeg_bytes(120, 160, QColor(200, 30, 30));
    ASSERT_FALSE(jpeg_tiff.isEmpty());
    ASSERT_FALSE(g4.isEmpty());
    add_document(s, 1, {}, 0, {{"a.jpg", jpg}, {"b.tif", jpeg_tiff}});
    add_document(s, 2, {}, 0, {{"c.tif", g4}, {"d.pdf", test::make_pdf({"1", "2"})}});
    auto f = shown_frame();
    const QStringList before = temp_files();
    TempAttachments files;
    QString pdf;
    ASSERT_TRUE(PripraviMultiDokumentPDF(*f, files, pdf, false));
    // Only the PDF page is a file of the command, besides the joined PDF.
    ASSERT_EQ(files.entries.size(), 2u);
    EXPECT_TRUE(files.entries.front().SkenKotPriponka.endsWith(".pdf"));
    const auto images = pdf_images(pdf);
    // Five pages: a.jpg, b.tif, c.tif and the two pages of d.pdf.
    ASSERT_EQ(images.size(), 5u);
    EXPECT_EQ(images[0], std::make_pair(std::string("/DCTDecode"), jpg));
    EXPECT_EQ(images[1].first, "/DCTDecode");
    // Every strip's coded bytes whole and in order, each after the one before and its
    // restart marker.
    const std::vector<QByteArray> strips = raw_strips(jpeg_tiff);
    ASSERT_GT(strips.size(), 30u);
    // at is the position just behind the last strip found, stored the size of the strips in the
    // TIFF with their headers.
    qsizetype at = 0, stored = 0;
    for (std::size_t i = 0; i < strips.size(); ++i) {
        const QByteArray coded = coded_bytes(strips[i]);
        ASSERT_GT(coded.size(), 20) << i;
        const qsizetype found = images[1].second.indexOf(coded, at);
        // The first strip has no fixed place, since the JPEG headers come before it. Each later
        // one must start two bytes behind the previous one: with 500 coded bytes at 600, at
        // becomes 1100 and the next strip must lie at 1102.
        ASSERT_EQ(found, i == 0 ? found : at + 2) << "strip " << i << " is changed, missing or out of order";
        at = found + coded.size();
        stored += strips[i].size();
    }
    // Behind the last strip only the EOI marker may follow.
    EXPECT_EQ(images[1].second.mid(at), QByteArray("\xFF\xD9", 2));
    // The joined image may exceed the stored strips by less than 1024 bytes, which leaves room for
    // headers and markers but not for a larger encoding.
    EXPECT_LT(images[1].second.size(), stored + 1024);
    EXPECT_EQ(images[2], std::make_pair(std::string("/CCITTFaxDecode"), raw_strips(g4).front()));
    EXPECT_TRUE(images[3].first.empty());
    EXPECT_TRUE(images[4].first.empty());
    // Deleted by hand because the object is still alive when the folder is compared.
    files.delete_files();
    EXPECT_EQ(temp_files(), before);
}

// How often the database's header page was written: its generation, which the engine
// counts up as it writes the page, a synchronous disk write with forced writes, when it
// starts a transaction (also a read-only one, where the database is shared).
quint32 header_writes(const QString& database) {
    QFile f(database);
    // The generation is the little-endian number in bytes 4 to 7, so eight bytes are enough. An
    // unreadable or short file gives 0, which the test rules out before it uses the number.
    const QByteArray page = f.open(QIODevice::ReadOnly) ? f.read(8) : QByteArray();
    return page.size() < 8 ? 0 : qFromLittleEndian<quint32>(page.constData() + 4);
}

// Guards the cost and the visibility of the reads. With three documents, a transaction for each
// would raise the header's generation by more than the one step allowed here.
TEST_F(PrintMail, EveryDocumentsPdfReadsInOneTransactionAndSeesTheOpenOne) {
    three_documents();
    auto f = shown_frame();
    for (const bool mail : {false, true}) {
        const quint32 before = header_writes(s.db().path());
        ASSERT_GT(before, 0u);
        {
            TempAttachments files;
            QString pdf;
            ASSERT_TRUE(PripraviMultiDokumentPDF(*f, files, pdf, mail));
            // For mail the four pages of the PDF document are left out: 9 - 4 = 5.
            EXPECT_EQ(pdf_pages(pdf), mail ? 5 : 9);
        }
        EXPECT_LE(header_writes(s.db().path()) - before, 1u) << "a transaction per document";
    }
    const quint32 before = header_writes(s.db().path());
    // The question whether there are documents with several pages is held to the same single
    // transaction.
    EXPECT_TRUE(ObstajajoVecStranskiDokumenti(*f));
    EXPECT_LE(header_writes(s.db().path()) - before, 1u);
    // Inside a transaction the pages it added are printed before they are committed.
    StoreTransaction t;
    // Adds a JPEG as page 2 of document 3, whose only page so far is the PDF. The transaction
    // stays open, so the count below can include the new page only if the command reads through
    // it.
    ASSERT_TRUE(t.exec("insert into DOKUMENT_VSEBINA (ID_DOK, STRAN, NAZIV_DATOTEKE, VSEBINA) values (?, ?, ?, ?)",
                       {{{}, 3}, {{}, 2}, {{}, QStringLiteral("e.jpg")}, {{}, jpeg_bytes(120, 160, Qt::gray)}}))
        << t.error().toStdString();
    TempAttachments files;
    QString pdf;
    ASSERT_TRUE(PripraviMultiDokumentPDF(*f, files, pdf, true));
    // The 5 pages from before and the uncommitted one. Document 3's PDF stays out, but its new
    // image page counts.
    EXPECT_EQ(pdf_pages(pdf), 6);
}

TEST_F(PrintMail, CancelledChoiceOrPrintDialogLeavesNoFile) {
    three_documents();
    auto f = shown_frame();
    const QStringList before = temp_files();
    {
        zeter::test::EkranScript script;
        script.then([](zeter::test::EkranDriver& d) { d.esc(); });
        f->action("actPrint")->trigger();
        EXPECT_EQ(script.played(), 1);
    }
    // Leaving the choice with Esc ends the command before the print dialog is reached.
    EXPECT_EQ(dialogs, 0);
    refuse_dialog = true;
    // The choices for the document and for every document get as far as the print dialog, whose
    // refusal must still remove whatever had been prepared.
    for (int choice : {1, 2}) {
        zeter::test::EkranScript script;
        script.then([choice](zeter::test::EkranDriver& d) {
            d.set_choice("VNOS_1", choice);
            d.f9();
        });
        f->action("actPrint")->trigger();
    }
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(outputs.isEmpty());
    EXPECT_EQ(temp_files(), before);
}

TEST_F(PrintMail, PdfButtonPreviewsInGreyWhileTheRightButtonAsks) {
    three_documents();
    // The list holds documents 2 and 3, so row 1 is the PDF document.
    auto f = shown_frame("d.ID_DOK in (2, 3)");
    scanner_settings().PrintColorMode = 1;
    f->focus_document_row(1);
    // The row changes at once but the document loads later, so the id and the tab are both awaited
    // before the button is used.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->FId_Dok == 3 && f->active_tab_name() == "cxTabPDF"; }, kWait));
    auto* button = f->findChild<QToolButton*>("btnTiskaj");
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isEnabled());
    const QStringList before = temp_files();
    {
        // A script without steps: played() staying at 0 shows that no dialog took one.
        zeter::test::EkranScript script;  // nothing is asked
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton);
        EXPECT_EQ(script.played(), 0);
    }
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(grey);
    ASSERT_EQ(outputs.size(), 1);
    EXPECT_EQ(pdf_pages(outputs.last()), 4);
    // The left button goes straight to the preview, without the choice and without the print
    // dialog.
    EXPECT_EQ(dialogs, 0);
    {
        zeter::test::EkranScript script;
        script.then([](zeter::test::EkranDriver& d) {
            EXPECT_EQ(d.dialog().windowTitle(), "Tiskanje dokumentov");
            d.f9();  // the current document
        });
        // The press alone opens the choice, so no release is sent.
        QTest::mousePress(button, Qt::RightButton);
        EXPECT_EQ(script.played(), 1);
    }
    EXPECT_EQ(dialogs, 1);
    ASSERT_EQ(outputs.size(), 2);
    // F9 was pressed without picking anything, so this also checks that the preset choice covers
    // the shown document's 4 pages.
    EXPECT_EQ(pdf_pages(outputs.last()), 4);
    EXPECT_EQ(temp_files(), before);
}

// On the no-preview tab print stays on (its button reaches the explanation) and mail is off,
// for a Word file and for a kind without any viewer.
TEST_F(PrintMail, OtherKindsGetTheExplanationAndPrintNothing) {
    add_document(s, 1, {}, 0, {{"pogodba.docx", QByteArray("PK\x03\x04 not really")}});
    add_document(s, 2, {}, 0, {{"arhiv.zip", QByteArray("PK\x05\x06")}});
    auto f = shown_frame();
    auto* button = f->findChild<QToolButton*>("btnTiskaj");
    ASSERT_TRUE(button);
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        // shown_frame() has already loaded row 0, so only the second row needs a move and a wait.
        if (row > 0) {
            // Both documents end on the same tab, so the tab can't tell when the new one has
            // arrived. The load counter and the id can.
            const int loads = f->document_loads();
            f->focus_document_row(row);
            ASSERT_TRUE(QTest::qWaitFor([&] { return f->document_loads() > loads && f->FId_Dok == 2; }, kWait));
        }
        ASSERT_EQ(f->active_tab_name(), "cxTabNoPreview");
        EXPECT_TRUE(f->action("actPrint")->isEnabled());
        EXPECT_FALSE(f->action("actSendMail")->isEnabled());
        ASSERT_TRUE(button->isEnabled());
        // Messages from loading or from the previous row would spoil the count of exactly one
        // below.
        s.ui().clear_messages();
        {
            zeter::test::EkranScript script;  // nothing is asked
            QTest::mousePress(button, Qt::LeftButton);
            QTest::mouseRelease(button, Qt::LeftButton);
            EXPECT_EQ(script.played(), 0);
        }
        ASSERT_EQ(s.ui().messages().size(), 1u);
        EXPECT_TRUE(
            s.ui().last_message().text.contains("Tiskate lahko samo datoteke končnice TIFF, JPEG, PDF in XML."))
            << s.ui().last_message().text.toStdString();
    }
    EXPECT_EQ(dialogs + previews, 0);
    EXPECT_TRUE(outputs.isEmpty());
}

TEST_F(PrintMail, ATextPagePrintsTheShownWebPage) {
    add_document(s, 1, {}, 0, {{"opis.txt", QByteArray("Besedilo za tisk")}});
    auto f = shown_frame();
    ASSERT_EQ(f->active_tab_name(), "cxTabXML");
    print_shown_document(*f, true);
    ASSERT_EQ(outputs.size(), 1);
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(outputs.last());
    ASSERT_TRUE(doc && doc->numPages() == 1);
    // Finding the text in the PDF shows that the page was printed as text and not as a picture of
    // it.
    EXPECT_TRUE(doc->page(0)->text({}).contains("Besedilo za tisk"));
}

// ---- mail ------------------------------------------------------------------------------

class MailDocuments : public PrintMail {
protected:
    void SetUp() override {
        // The base comes first, since it prepares the settings and folders used below. TearDown
        // undoes things in the reverse order.
        PrintMail::SetUp();
        current_company().user = "JANEZ";
        current_company().user_id = 3;
        current_company().direktorij = out.path() + '/';
        test::create_logdat_table(s);
        write_setting("Uporabniki", "HOST_SMTP", "127.0.0.1");
        write_setting("Uporabniki", "NASLOV_SMTP", "posiljatelj@example.com");
        write_setting("Uporabniki", "SSL_SMTP", 0);
        write_setting("Uporabniki", "AUTHENTICATION_SMTP", 0);
        write_setting(QString(), "EPOSTA_CAS_CAKANJA", 10);
        // The user presses "Pošlji" on the form as it comes.
        previous_form_ = set_send_email_form([this](const SendEmailRequest& r) {
            // The request is stored as the command made it, and the changes go into a copy, so
            // tests can check the original. The real compose form still runs with that copy.
            requests.push_back(r);
            SendEmailRequest o = r;
            o.direct = true;
            o.recipient = "prejemnik@example.com";
            o.no_signature = true;
            return show_compose_form(o);
        });
    }
    void TearDown() override {
        // The replacement captures this fixture and must not outlive it.
        set_send_email_form(std::move(previous_form_));
        PrintMail::TearDown();
    }
    std::vector<SendEmailRequest> requests;

private:
    SendEmailForm previous_form_;
};

TEST_F(MailDocuments, ABarcodeDocumentLeavesAsOneZipNamedByTheCode) {
    zeter::test::LoopbackSmtpServer smtp;
    write_setting("Uporabniki", "PORT_SMTP", smtp.port());
    // Two pages, so that the command has to ask which of them to send.
    add_document(s, 1, "X0000012", 1, {{"a.jpg", jpeg_bytes()}, {"b.jpg", jpeg_bytes()}});
    auto f = shown_frame();
    ASSERT_EQ(f->FCrtnaKoda, "X0000012");
    const QStringList before = temp_files();
    zeter::test::EkranScript script;
    script.then([](zeter::test::EkranDriver& d) {
        EXPECT_EQ(d.dialog().windowTitle(), "Pošiljanje po elektronski pošti");
        d.set_choice("VNOS_1", 1);  // all pages
        d.f9();
    });
    f->action("actSendMail")->trigger();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].add_data_folder);
    // The command hands the deletion of its files over to the mail side, which the last check of
    // this test confirms.
    EXPECT_TRUE(requests[0].delete_files);
    ASSERT_EQ(requests[0].attachments.size(), 1);
    const auto messages = smtp.messages();
    ASSERT_EQ(messages.size(), 1u) << s.ui().take_message_texts().join("|").toStdString();
    EXPECT_EQ(messages[0].subject, "Pošiljanje datoteke za kodo X0000012");
    ASSERT_EQ(messages[0].attachments.size(), 1u);
    EXPECT_EQ(messages[0].attachments[0].name, "X0000012.zip");
    const QString zip = out.filePath("prejeto.zip");
    QFile z(zip);
    ASSERT_TRUE(z.open(QIODevice::WriteOnly));
    z.write(messages[0].attachments[0].data);
    z.close();
    const QStringList names = zeter::test::zip_names(zip);
    // The two JPEG pages travel joined in one PDF, so the zip has a single entry.
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(names[0].endsWith(".pdf")) << names[0].toStdString();
    EXPECT_EQ(temp_files(), before);
}

TEST_F(MailDocuments, AServerThatIsDownLeavesNoFileBehind) {
    int port = 0;
    {
        // The server is started only to get a port number and is destroyed at the end of the
        // block, so that nothing listens there when the mail is sent.
        zeter::test::LoopbackSmtpServer gone;
        port = gone.port();
    }
    write_setting("Uporabniki", "PORT_SMTP", port);
    add_document(s, 1, "X0000013", 1, {{"a.jpg", jpeg_bytes()}, {"b.tif", test::tiff_bytes(2)}});
    auto f = shown_frame();
    const QStringList before = temp_files();
    zeter::test::EkranScript script;
    script.then([](zeter::test::EkranDriver& d) { d.f9(); });  // the current page
    f->action("actSendMail")->trigger();
    // The compose form was still reached, so the failure happens during sending, when the
    // attachment already exists.
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].attachments.size(), 1);
    EXPECT_TRUE(requests[0].attachments[0].endsWith(".pdf"));
    // The file named in the request must be gone although the mail never left.
    EXPECT_FALSE(QFileInfo::exists(requests[0].attachments[0]));
    EXPECT_EQ(temp_files(), before);
}

TEST_F(MailDocuments, SubjectAndZipNameWithoutABarcode) {
    add_document(s, 7, {}, 0, {{"pogodba.docx", QByteArray("PK\x03\x04 docx")}});
    auto f = shown_frame();
    ASSERT_TRUE(f->FCrtnaKoda.isEmpty());
    // Without a barcode both names come from the file: the subject takes the full file name, the
    // zip replaces its extension.
    MailNames n = mail_names(*f, "/tmp/x/pogodba_1.docx");
    EXPECT_EQ(n.subject, "Pošiljanje datoteke pogodba_1.docx");
    EXPECT_EQ(n.zip_file_name, "pogodba_1.zip");
    TVeza veza;
    veza.Tip = 101;
    veza.Stevilka = 5;
    QString asked;
    // Supplies a subject only for document 7, so the result also proves that the right id is
    // passed. The pattern is kept to check which setting it came from.
    veza.NastaviZadevoEmail = [&](int id, const QString& pattern) {
        asked = pattern;
        return id == 7 ? QStringLiteral("Račun 7") : QString();
    };
    f->NastaviPodatkiVeza(veza, true, false);
    n = mail_names(*f, "/tmp/x/pogodba_1.docx");
    // The link's subject takes precedence over the one built from the file name.
    EXPECT_EQ(n.subject, "Račun 7");
    EXPECT_EQ(asked, scanner_settings().EZadevaWyrn);

    // One page, one document: nothing is asked and the file travels as it is.
    zeter::test::LoopbackSmtpServer smtp;
    write_setting("Uporabniki", "PORT_SMTP", smtp.port());
    // An empty script, there to show that a single page of a single document is sent without a
    // question.
    zeter::test::EkranScript script;
    const QStringList before = temp_files();
    send_shown_document(*f);
    EXPECT_EQ(script.played(), 0);
    EXPECT_EQ(temp_files(), before);
    ASSERT_EQ(smtp.messages().size(), 1u);
    EXPECT_EQ(smtp.messages()[0].subject, "Račun 7");
    // The received attachment carries the zip name that mail_names() gave above.
    EXPECT_EQ(smtp.messages()[0].attachments[0].name, "pogodba_1.zip");
}

}  // namespace
}  // namespace zeter::scanning
