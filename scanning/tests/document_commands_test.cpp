// The viewer's document commands over a real store, in a host that gives the frame a link
// record of type 101: the deletes and their refusals, moving documents, dropping surplus
// PDF pages, compressing a TIFF page and saving a page to disk.

#include "core/db/query.h"
#include "core/settings/settings.h"
#include "core/system/open_with_program.h"
#include "core/state/table_definitions.h"
#include "paramdialog/testing/ekran_script.h"
#include "scanning/commands/document_commands.h"
#include "scanning/commands/document_deletes.h"
#include "scanning/commands/file_commands.h"
#include "scanning/commands/move_documents.h"
#include "scanning/commands/tiff_compress.h"
#include "scanning/import/tiff_pages.h"
#include "scanning/mail/classified_mail.h"
#include "scanning/ocr_io/tiff_image.h"
#include "scanning/settings/scanner_settings.h"
#include "scanning/store/store_sql.h"
#include "scanning/tests/viewer_fixture.h"
#include "scanning/viewer/document_order.h"
#include "scanning/viewer/document_pages.h"
#include "scanning/viewer/pdf_view.h"
#include "scanning/viewer/viewer_frame.h"
#include "testsupport/faults/failing_calls.h"
#include "testsupport/file_bytes.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"
#include "testsupport/temp_tmpdir.h"

#include <QAction>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <poppler-qt6.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <cerrno>

namespace zeter::scanning {
namespace {

using test::add_document;
using test::jpeg_bytes;

using test::kWait;

using test::pdf_texts;

// An uncompressed TIFF of a white page with black bars: large as stored, small in G4.
QByteArray raw_document_tiff(int w, int h) {
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    // The bars are 12 pixels high and differ in length: at width 600 the one at y=40 is 480 wide,
    // the one at y=70 is 450 wide. The compression test later samples pixel (45, 45), which lies
    // in the first bar.
    for (int y = 40; y < h - 40; y += 30) p.fillRect(40, y, w - 80 - (y % 90), 12, Qt::black);
    // The painter has to finish before the pixels are read below.
    p.end();
    QTemporaryDir dir;
    const QString path = dir.filePath("raw.tif");
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Without compression, 600 x 800 pixels take 1,440,000 bytes, which gives the compression test
    // a large starting size.
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // Rows are passed one at a time because QImage may pad each to a multiple of four bytes, while
    // a TIFF row here is exactly 3 * w bytes.
    for (int y = 0; y < h; ++y) TIFFWriteScanline(t, image.scanLine(y), uint32_t(y), 0);
    // Closing writes the TIFF directory, so the file can be read back only after this.
    TIFFClose(t);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Random black and white dots stored as CCITT group 4: a JPEG candidate is far larger and
// group 4 again is no smaller, so the page stays as it is.
QByteArray dots_g4_tiff() {
    QImage image(300, 300, QImage::Format_RGB888);
    // The fixed seed gives the same dots on each run.
    QRandomGenerator rng(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixelColor(x, y, rng.bounded(2) ? Qt::black : Qt::white);
    QTemporaryDir dir;
    EXPECT_TRUE(write_g4_tiff(image, dir.filePath("n.tif"), 0));
    QFile f(dir.filePath("n.tif"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The name of the dialog's one entry field (text rows come first).
QString integer_field(zeter::test::EkranDriver& d) {
    // Tries VNOS_1 to VNOS_19 and returns the first name whose control is a line edit; controls of
    // another kind fail the cast and are passed over.
    for (int n = 1; n < 20; ++n)
        if (qobject_cast<QLineEdit*>(d.dialog().control(QStringLiteral("VNOS_%1").arg(n))))
            return QStringLiteral("VNOS_%1").arg(n);
    // An empty name means that no line edit was found.
    return {};
}

// Gives each test its own store, settings and host window. A test adds its documents first and
// then calls frame(), which lists what the store holds at that moment; show_row() moves to another
// document, and order() and stored() read the database itself, so a test can compare it with what
// the frame holds in memory.
class DocumentCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The scanner settings are global, so values left by an earlier test are replaced by the
        // defaults.
        scanner_settings() = TSkenerNastavitve();
        scanner_settings().SkenBrezKode = false;
        host.setObjectName("frmHost");
        host.resize(1000, 700);
        // The same program name that the tests write to IME_PROGRAMA in their link rows.
        if (TDatoteke* defs = table_definitions()) defs->ime_programa = "TQ";
    }
    // Tests install dialog functions that capture their local variables by reference; these must
    // not stay installed after the test body has ended.
    void TearDown() override { document_command_dialogs() = DocumentCommandDialogs(); }
    // The frame of a host that links documents to its record (type 101).
    std::unique_ptr<TfrmSkenOgled2> frame(const QString& where = {}) {
        // The caller owns the frame. As a local of the test body it is destroyed before the
        // fixture's host, which it was built on.
        auto f = std::make_unique<TfrmSkenOgled2>(&host);
        wire_document_commands(*f);
        f->resize(1000, 700);
        host.show();
        f->show();
        TVeza veza;
        // Record 101/55/2026 is the frame's own record. Link rows with these values belong to it,
        // while a row with STEVILKA 56 belongs to another record.
        veza.Tip = 101;
        veza.Stevilka = 55;
        veza.Leto = 2026;
        veza.Opis = "Pogodba 55";
        f->NastaviPodatkiVeza(veza, true, false);
        QString error;
        // Sorting by ID_DOK makes list rows predictable: row 0 is the lowest ID_DOK in the store
        // or in the given condition.
        auto q = store_query("select d.ID_DOK, d.OPOMBA, d.CRTNA_KODA, d.RAZPOREJEN, d.ZAPOREDNA, d.DATUM_URA from "
                             "DOKUMENT d" +
                                 (where.isEmpty() ? QString() : " where " + where) + " order by d.ID_DOK",
                             {}, {}, &error);
        EXPECT_TRUE(q) << error.toStdString();
        f->PripraviPrikaz(q.get(), {.columns = {"ID_DOK", "OPOMBA", "ZAPOREDNA"}, .best_fit = true});
        // Pages load while events are processed, so the frame is handed out only after its first
        // load.
        EXPECT_TRUE(QTest::qWaitFor([&] { return f->document_loads() >= 1; }, kWait));
        return f;
    }
    // Focus a list row and wait until its pages are loaded.
    void show_row(TfrmSkenOgled2& f, int row) {
        // A row that is already focused and loaded would start no new load, and the wait below
        // would run into its time limit.
        if (f.focused_document_row() == row && f.FId_Dok == f.kbmPreview.field("ID_DOK").as_integer()) return;
        // Taken before the focus moves, so that a load that completes at once is counted too.
        const int loads = f.document_loads();
        f.focus_document_row(row);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.document_loads() > loads; }, kWait));
    }
    // The numbers come in ID_DOK order, not list order: {2, 1, 3, 4} means that document 1 has
    // number 2 and document 2 has number 1.
    QList<int> order() {
        QList<int> out;
        auto q = s.db().query("select ZAPOREDNA from DOKUMENT order by ID_DOK");
        for (; !q->eof(); q->next()) out << int(q->field("ZAPOREDNA").as_integer());
        return out;
    }
    // Reads the page from the database rather than from the frame's memStrani, which could hold a
    // different copy.
    QByteArray stored(int auto_id) {
        return s.db().query("select VSEBINA from DOKUMENT_VSEBINA where AUTO_ID=" + QString::number(auto_id))
            ->field("VSEBINA")
            .as_bytes();
    }
    // Members are built in this order and destroyed in reverse, so the host window goes before the
    // database, and the temporary folder goes last.
    zeter::test::TempTmpdir tmp;
    zeter::test::TempSettings settings;
    test::StoreDatabase s;
    QWidget host;
};

// Each document is set up to meet a different ground for refusal. The list is sorted by ID_DOK, so
// row n shows document n + 1.
TEST_F(DocumentCommands, RefusalsChangeNothing) {
    add_document(s, 1, "X0000011", 2, {{"a.jpg", jpeg_bytes()}});  // a later revision
    add_document(s, 2, {}, 0, {{"b.jpg", jpeg_bytes()}});
    s.exec("insert into DOKUMENT_VEZA (ID_DOK, IME_PROGRAMA, TIP, STEVILKA, LETO) values (2, 'TQ', 101, 55, 2026)");  // linked
    add_document(s, 3, {}, 0, {{"c.jpg", jpeg_bytes()}});  // unclassified
    add_document(s, 4, {}, 0, {{"d.jpg", jpeg_bytes()}});
    s.exec("insert into SKEN_POSTA (AUTO_ID, MAPA, ID_DOK) values (1, 4, 4)");  // only in a folder
    add_document(s, 5, {}, 0, {{"e.pdf", test::make_pdf({"Edina"})}});  // a one-page PDF
    auto f = frame();
    struct Case {
        int row;
        void (*command)(TfrmSkenOgled2&);
        const char* message;
    };
    const Case cases[] = {
        {0, actBrisiNerazDokExecute, "Dovoljeno brisanje samo prve revizije"},
        {0, actBrisiDokumentExecute, "Dovoljeno brisanje samo prve revizije"},
        {1, actBrisiNerazDokExecute,
         "Izbranega dokumenta ni dovoljeno brisati, ker je že razvrščen.\r\nNajprej pobrišite povezavo izbranega "
         "dokumenta."},
        {2, actBrisanjeVezeExecute, "Dokument še ni razvrščen!"},
        {3, actBrisanjeVezeExecute,
         "Dokument je dodan v mapo!\r\nBrisanje dokumentov iz map je dovoljeno samo na urejanju map."},
        {4, actBrisanjePdfStraniExecute, "PDF dokument ima samo eno stran."},
    };
    for (const Case& c : cases) {
        show_row(*f, c.row);
        // Drops messages from earlier steps, so the comparison below sees only what this command
        // shows.
        s.ui().take_message_texts();
        c.command(*f);
        // Comparing the whole list also proves that the refusal came without a confirmation
        // question, because questions are recorded as messages too.
        EXPECT_EQ(s.ui().take_message_texts(), QStringList{c.message}) << c.row;
    }
    EXPECT_EQ(s.count("DOKUMENT"), 5);
    EXPECT_EQ(s.count("DOKUMENT_VEZA"), 1);
    EXPECT_EQ(s.count("SKEN_POSTA"), 1);
    EXPECT_EQ(f->kbmPreview.record_count(), 5);
    // A refused delete leaves no entry in the log table either.
    EXPECT_EQ(s.count("SKEN_LOGDAT"), 0);
}

// Runs the same command three times: answered No, answered Yes, and on a document that has
// disappeared from the store while still listed.
TEST_F(DocumentCommands, FolderDocumentDeletesAfterTheWarningAndIsLogged) {
    add_document(s, 3, {}, 0, {{"c.jpg", jpeg_bytes()}});
    add_document(s, 4, {}, 0, {{"d.jpg", jpeg_bytes()}});
    s.exec("insert into SKEN_POSTA (AUTO_ID, MAPA, ID_DOK) values (1, 4, 4)");
    auto f = frame();
    // Row 1 is document 4, the one that lies in a folder.
    show_row(*f, 1);
    s.ui().answer_next(false);  // the question's No keeps it
    actBrisiNerazDokExecute(*f);
    ASSERT_EQ(s.ui().messages().size(), 1u);
    const zeter::test::RecordedMessage asked = s.ui().last_message();
    EXPECT_EQ(asked.kind, MessageKind::Confirmation);
    // The destructive answer is not the preselected one.
    EXPECT_FALSE(asked.default_yes);
    EXPECT_EQ(asked.caption, "Brisanje dokumenta");
    EXPECT_TRUE(asked.text.contains("Ali zares zbrišem trenutno izbrani dokument?  ID: 4, Naziv datoteke: d.jpg?"))
        << asked.text.toStdString();
    EXPECT_TRUE(asked.text.contains("OPOZORILO: Dokument je razporejen v mapo")) << asked.text.toStdString();
    EXPECT_EQ(s.count("DOKUMENT"), 2);
    EXPECT_FALSE(f->BrisanDOKZapis);

    s.ui().answer_next(true);
    actBrisiNerazDokExecute(*f);
    EXPECT_TRUE(f->BrisanDOKZapis);
    // Counts cannot be negative, so a sum of 0 means that both the document and its pages are
    // gone.
    EXPECT_EQ(s.count("DOKUMENT", "ID_DOK=4") + s.count("DOKUMENT_VSEBINA", "ID_DOK=4"), 0);
    EXPECT_EQ(f->kbmPreview.record_count(), 1);
    // The log row keeps the page count, here 1, and the file name, neither of which can be read
    // from the deleted rows any more.
    EXPECT_EQ(s.count("SKEN_LOGDAT", "OPRAVILO='003' and ID_DOK=4 and SHRANJENO_STRANI=1 and OPOMBA starting with "
                                     "'Brisanje dokumenta:  ID: 4, Naziv datoteke: d.jpg'"),
              1);

    // Another workstation deleted document 3 meanwhile: no question, the row goes.
    show_row(*f, 0);
    s.exec("delete from DOKUMENT_VSEBINA where ID_DOK=3");
    s.exec("delete from DOKUMENT where ID_DOK=3");
    s.ui().take_message_texts();
    actBrisiNerazDokExecute(*f);
    EXPECT_EQ(s.ui().take_message_texts(), QStringList{"Dokument z Id-Dok 3 ne obstaja več!"});
    EXPECT_EQ(f->kbmPreview.record_count(), 0);
}

// The document is classified and linked, which actBrisiNerazDokExecute refuses; this command
// deletes it together with its link after one Yes.
TEST_F(DocumentCommands, DeleteDocumentIsForcedAndLeavesTheBarcodeTable) {
    add_document(s, 6, {}, 0, {{"f.jpg", jpeg_bytes()}}, 1);
    s.exec("insert into DOKUMENT_VEZA (ID_DOK, IME_PROGRAMA, TIP, STEVILKA) values (6, 'TQ', 101, 55)");
    auto f = frame();
    // The barcode table starts without fields, so it gets the one column that is needed before it
    // is opened.
    f->FTblBAR.add_field("ID_DOK", db::FieldType::Integer);
    ASSERT_TRUE(f->FTblBAR.open());
    f->FTblBAR.append_record({6});
    // Document 7 is a control: removing 6 must leave this row alone.
    f->FTblBAR.append_record({7});
    s.ui().answer_next(true);
    actBrisiDokumentExecute(*f);
    EXPECT_EQ(s.count("DOKUMENT") + s.count("DOKUMENT_VEZA"), 0);
    EXPECT_EQ(f->FTblBAR.record_count(), 1);
    // The frame also collects the ID_DOK of the deleted document in BufBrisanVezaId.
    EXPECT_TRUE(f->BufBrisanVezaId.contains(6));
}

// Document 2 is linked to records 55 and 56 and the frame stands on record 55, so just the first
// link may go.
TEST_F(DocumentCommands, LinkDeleteRemovesOnlyTheRecordsLink) {
    add_document(s, 2, {}, 0, {{"b.jpg", jpeg_bytes()}}, 2);
    s.exec("insert into DOKUMENT_VEZA (ID_DOK, IME_PROGRAMA, TIP, STEVILKA, LETO) values (2, 'TQ', 101, 55, 2026)");
    s.exec("insert into DOKUMENT_VEZA (ID_DOK, IME_PROGRAMA, TIP, STEVILKA, LETO) values (2, 'TQ', 101, 56, 2026)");
    auto f = frame();
    s.ui().answer_next(false);
    actBrisanjeVezeExecute(*f);
    EXPECT_EQ(s.count("DOKUMENT_VEZA"), 2);
    // Yes is preselected here, unlike in the question about deleting a document.
    EXPECT_TRUE(s.ui().last_message().default_yes);
    s.ui().take_message_texts();
    s.ui().answer_next(true);
    actBrisanjeVezeExecute(*f);
    const QStringList shown = s.ui().take_message_texts();
    // One message means the question alone, with no error or notice after it.
    EXPECT_EQ(shown.size(), 1) << shown.join("|").toStdString();
    EXPECT_EQ(s.count("DOKUMENT_VEZA"), 1);
    EXPECT_EQ(s.count("DOKUMENT_VEZA", "STEVILKA=56"), 1);
    EXPECT_EQ(s.count("DOKUMENT"), 1);
    // The document stays in the store but leaves this record's list, as it is no longer linked to
    // the record.
    EXPECT_EQ(f->kbmPreview.record_count(), 0);
    EXPECT_EQ(f->BufBrisanVezaId, QList<int>{2});
}

// Documents 1, 2 and 3 are revisions 1, 2 and 3 of one barcode. Deleting revision 2 takes the
// barcode from document 2, removes the link and moves document 3 down to revision 2. The delete is
// first made to fail partway, then run through the frame.
TEST_F(DocumentCommands, RevisionDeleteIsOneUnit) {
    add_document(s, 1, "X0000011", 1, {{"a.jpg", jpeg_bytes()}}, 2);
    add_document(s, 2, "X0000011", 2, {{"b.jpg", jpeg_bytes()}, {"c.jpg", jpeg_bytes()}}, 2);
    add_document(s, 3, "X0000011", 3, {{"d.jpg", jpeg_bytes()}}, 2);
    s.exec("insert into DOKUMENT_VEZA (ID_DOK, CRTNA_KODA, IME_PROGRAMA, TIP, STEVILKA) values (2, 'X0000011', 'TQ', "
           "101, 55)");
    // A failing last statement leaves every row as it was.
    s.exec("create exception E_TEST 'ustavljeno'");
    // Fires just on the change of revision 3 to 2, the step that closes the gap, so the delete has
    // other work to undo when it fails.
    s.exec("create trigger T_STOP for DOKUMENT before update position 9 as begin if (new.REVIZIJA = 2 and "
           "old.REVIZIJA = 3) then exception E_TEST; end");
    QString error;
    // Called without the frame, to check the returned error text and the rollback on their own.
    EXPECT_FALSE(delete_document_revision(2, "X0000011", 2, &error));
    EXPECT_TRUE(error.contains("ustavljeno")) << error.toStdString();
    EXPECT_EQ(s.count("DOKUMENT", "CRTNA_KODA='X0000011'"), 3);
    EXPECT_EQ(s.count("DOKUMENT_VEZA", "CRTNA_KODA='X0000011'"), 1);
    // With the trigger still there, the delete below would fail in the same way.
    s.exec("drop trigger T_STOP");

    auto f = frame("d.ID_DOK=2");
    // The middle revision on show (the frame shows the newest; the revision menu picks another).
    PageRequest middle;
    middle.barcode = "X0000011";
    middle.revision = 2;
    ASSERT_TRUE(load_document_pages(f->memStrani, middle));
    // Lists all three revisions by hand, to go with the middle one loaded directly into memStrani.
    f->revision_items = {"1", "2", "3"};
    s.ui().answer_next(true);
    actBrisanjeRevizijeExecute(*f);
    EXPECT_TRUE(s.ui().last_message().text.contains("(IdDok: 2; Koda: X0000011; Revizija: 2)"))
        << s.ui().take_message_texts().join("|").toStdString();
    auto d = s.db().query("select CRTNA_KODA, REVIZIJA, RAZPOREJEN from DOKUMENT where ID_DOK=2");
    // Trimming makes a value padded with blanks count as empty too.
    EXPECT_EQ(d->field("CRTNA_KODA").as_string().trimmed(), "");
    EXPECT_EQ(d->field("REVIZIJA").as_integer(), 0);
    // Document 2 itself is kept: it ends up as an unclassified document with no barcode and
    // revision 0.
    EXPECT_EQ(d->field("RAZPOREJEN").as_integer(), 0);
    // Old revision 3 takes the freed number 2, while revision 1, below the gap, keeps its number.
    EXPECT_EQ(s.scalar("select REVIZIJA from DOKUMENT where ID_DOK=3").toInt(), 2);
    EXPECT_EQ(s.scalar("select REVIZIJA from DOKUMENT where ID_DOK=1").toInt(), 1);
    EXPECT_EQ(s.count("DOKUMENT_VEZA", "CRTNA_KODA='X0000011'"), 0);
    // The barcode's newest revision is shown.
    ASSERT_TRUE(f->memStrani.current_row());
    EXPECT_EQ(f->memStrani.field("ID_DOK").as_integer(), 3);
}

// The number entered is how many pages to keep, counted from the first. 0 is refused, 7 on a
// five-page PDF keeps all 5, and 3 keeps the first 3.
TEST_F(DocumentCommands, SurplusPdfPagesGoAndTheTextStays) {
    add_document(s, 1, {}, 0, {{"p.pdf", test::make_pdf({"Ena", "Dva", "Tri", "Stiri", "Pet"})}});
    const int auto_id = test::page_auto_id(s, 1, 1);
    auto f = frame();
    ASSERT_EQ(f->active_tab_name(), QString("cxTabPDF"));
    ASSERT_EQ(f->pdf_view()->page_count(), 5);
    {
        // The steps are queued before the command runs, because the dialog is worked while the
        // command is still executing.
        zeter::test::EkranScript script;
        script.then([](zeter::test::EkranDriver& d) {
            d.set_text(integer_field(d), "0");
            d.f9();  // refused: the dialog stays
        });
        script.then([](zeter::test::EkranDriver& d) { d.esc(); });
        actBrisanjePdfStraniExecute(*f);
        // Two played steps prove that the refused F9 left the dialog open for the Esc.
        EXPECT_EQ(script.played(), 2);
        EXPECT_EQ(s.ui().take_message_texts(), QStringList{"Nastavi število PDF strani!"});
        EXPECT_EQ(pdf_texts(stored(auto_id)).size(), 5);
    }
    // The order matters: 7 is tried while all five pages exist. After the cut to 3 pages it could
    // no longer show that a number that is too large keeps everything.
    for (const auto& [entered, kept] : {std::pair{"7", 5}, std::pair{"3", 3}}) {
        zeter::test::EkranScript script;
        script.then([entered = QString(entered)](zeter::test::EkranDriver& d) {
            d.set_text(integer_field(d), entered);
            d.f9();
        });
        actBrisanjePdfStraniExecute(*f);
        EXPECT_EQ(script.played(), 1);
        const QStringList texts = pdf_texts(stored(auto_id));
        EXPECT_EQ(texts, (QStringList{"Ena", "Dva", "Tri", "Stiri", "Pet"}.mid(0, kept))) << entered;
        // The frame's copy in memory has to change along with the stored page.
        EXPECT_EQ(pdf_texts(f->memStrani.field("VSEBINA").as_bytes()), texts);
    }
    // The view shows the shortened PDF without the document being opened again.
    EXPECT_EQ(f->pdf_view()->page_count(), 3);
}

TEST(DocumentMoveChanges, RenumbersInListOrderThenSwaps) {
    // Equal numbers get distinct ones; a manually ordered row keeps the mark.
    const QList<DocumentOrderRow> rows = {{10, 0, 1}, {11, 0, 0}, {12, 5, 1}};
    // Looking up an ID_DOK with no change gives number 0 and no mark. The numbers expected below
    // are all above 0, so a missing change fails the test.
    auto by_id = [](const QList<DocumentOrderChange>& changes) {
        QMap<int, QPair<int, bool>> m;
        for (const DocumentOrderChange& c : changes) m[c.id_dok] = {c.zaporedna, c.mark_manual};
        return m;
    };
    // The rows are first numbered 1, 2, 3 in list order, then row 0 changes places with row 1:
    // document 10 gets 2, document 11 gets 1 and document 12 keeps 3. The manual mark follows the
    // third value of each row, not the move, so document 11 gets none although it moved.
    auto down = by_id(document_move_changes(rows, 0, false, false));
    EXPECT_EQ(down[10], qMakePair(2, true));
    EXPECT_EQ(down[11], qMakePair(1, false));
    EXPECT_EQ(down[12], qMakePair(3, true));
    // Up means towards the lower number even when the list is shown backwards. Documents 10, 11
    // and 12 start with 3, 2 and 1, so moving row 1 swaps 11 and 12.
    auto up_desc = by_id(document_move_changes(rows, 1, true, true));  // shown backwards: 3, 2, 1
    EXPECT_EQ(up_desc[10], qMakePair(3, true));
    EXPECT_EQ(up_desc[11], qMakePair(1, false));
    EXPECT_EQ(up_desc[12], qMakePair(2, true));
    // An impossible move gives no changes at all, not even the renumbering of equal numbers.
    EXPECT_TRUE(document_move_changes(rows, 0, true, false).isEmpty());
}

TEST_F(DocumentCommands, MovesRenumberAndAFailureLeavesEveryNumber) {
    // All four documents start with the same number 7, so a swap alone would change nothing and
    // the move has to renumber first.
    for (int id = 1; id <= 4; ++id) add_document(s, id, {}, 0, {{"p.jpg", jpeg_bytes()}}, id == 2 ? 1 : 0, 7);
    auto f = frame();
    show_row(*f, 0);
    s.ui().take_message_texts();
    actDocMoveUpDownExecute(*f, true);
    EXPECT_EQ(s.ui().take_message_texts(), QStringList{"Prvega dokumenta ni moč premakniti navzgor!"});
    // The refused move does not renumber either.
    EXPECT_EQ(order(), (QList<int>{7, 7, 7, 7}));

    actDocMoveUpDownExecute(*f, false);
    // Numbering gives 1, 2, 3, 4, then document 1 swaps with document 2.
    EXPECT_EQ(order(), (QList<int>{2, 1, 3, 4}));
    // Document 2 was stored with 1 here; the move raises it to 2, the mark of a manually ordered
    // row.
    EXPECT_EQ(s.scalar("select RAZPOREJEN from DOKUMENT where ID_DOK=2").toInt(), 2);
    EXPECT_EQ(f->PremaknjenihDokumentov, 1);
    EXPECT_FALSE(f->NeNalagajPreview);
    EXPECT_EQ(f->kbmPreview.field("ID_DOK").as_integer(), 1);
    // The focus follows the moved document: positions count from 0, so document 1 is now second in
    // the list.
    EXPECT_EQ(f->kbmPreview.position(), 1);
    EXPECT_EQ(f->kbmPreview.field("ZAPOREDNA").as_integer(), 2);

    // The next statement fails halfway: the store and the list keep their numbers.
    s.exec("create exception E_TEST 'ustavljeno'");
    // The trigger stops the update of document 3, which changes places with document 4 in the move
    // below.
    s.exec("create trigger T_STOP for DOKUMENT before update position 9 as begin if (new.ID_DOK = 3) then "
           "exception E_TEST; end");
    f->kbmPreview.last();
    // Row 3 is the last one, document 4.
    f->focus_document_row(3);
    actDocMoveUpDownExecute(*f, true);
    EXPECT_EQ(order(), (QList<int>{2, 1, 3, 4}));
    EXPECT_TRUE(s.ui().take_message_texts().join("").contains("ustavljeno"));
    // These numbers come in list order, which is sorted on ZAPOREDNA, while order() goes by
    // ID_DOK. So 1, 2, 3, 4 here and 2, 1, 3, 4 there describe the same state.
    QList<int> listed;
    for (const db::Row& r : f->kbmPreview.rows()) listed << r[size_t(f->kbmPreview.field_index("ZAPOREDNA"))].toInt();
    EXPECT_EQ(listed, (QList<int>{1, 2, 3, 4}));
    // A failed move is not counted.
    EXPECT_EQ(f->PremaknjenihDokumentov, 1);
    // Both flags must be lowered on the failure path too, since they are kept on the frame and
    // would outlast this command.
    EXPECT_FALSE(f->NeNalagajPreview);
    EXPECT_FALSE(f->PremikamDokument);
    s.exec("drop trigger T_STOP");
    // The failed move left the focus on the last row, so moving down from there is refused.
    actDocMoveUpDownExecute(*f, false);
    EXPECT_EQ(s.ui().take_message_texts(), QStringList{"Zadnjega dokumenta ni moč premakniti navzdol!"});

    // The move left the list sorted on ZAPOREDNA, remembered; the reset forgets it.
    EXPECT_EQ(read_remembered_sort(f->owner_form_name()), "ZAPOREDNA");
    actBrisiUrejenostExecute(*f);
    EXPECT_EQ(read_remembered_sort(f->owner_form_name()), "");
}

// The arguments are the sizes of three candidates and the result is the number of the chosen one,
// or 0 when none is usable. Very small sizes do not count as usable: 100 loses to 2000, and so
// does 299. A tie between the first two goes to the second.
TEST(CompressedCandidate, SmallestUsableCandidateWins) {
    struct Case {
        qint64 c1, c2, c3;
        int chosen;
    };
    // The third candidate wins when it is the smallest, as 420000 against 450000, and loses at
    // 460000. A size of 0 is passed over.
    for (const Case& c : {Case{1000, 2000, 0, 1}, Case{2000, 1000, 0, 2}, Case{500000, 450000, 420000, 3},
                          Case{500000, 450000, 460000, 2}, Case{100, 2000, 0, 2}, Case{2000, 299, 0, 1},
                          Case{0, 0, 0, 0}, Case{1000, 1000, 0, 2}})
        EXPECT_EQ(choose_compressed_candidate(c.c1, c.c2, c.c3), c.chosen) << c.c1 << " " << c.c2 << " " << c.c3;
}

// Three cases: a raw page that shrinks a lot, a page that is already as small as it gets, and a
// TIFF with two pages, which is refused.
TEST_F(DocumentCommands, CompressionNeverEnlargesAPage) {
    const QByteArray raw = raw_document_tiff(600, 800);
    const QByteArray faint = dots_g4_tiff();
    add_document(s, 1, {}, 0, {{"raw.tif", raw}});
    add_document(s, 2, {}, 0, {{"faint.tif", faint}});
    add_document(s, 3, {}, 0, {{"more.tif", test::tiff_bytes(2)}});
    auto f = frame();
    ASSERT_FALSE(f->shown_image().isNull());
    s.ui().answer_next(true);
    actCompressFileExecute(*f);
    const QByteArray smaller = stored(test::page_auto_id(s, 1, 1));
    // The raw page holds 1,440,000 bytes of pixels, so the result has to stay below roughly
    // 144,000.
    EXPECT_LT(smaller.size(), raw.size() / 10);
    const std::vector<QImage> back = read_tiff_pages(smaller, 10);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].size(), QSize(600, 800));
    // A limit on lightness instead of exact black allows for small colour changes from lossy
    // compression.
    EXPECT_EQ(QColor(back[0].pixel(45, 45)).lightness() < 60, true);  // a bar stays black
    EXPECT_EQ(f->memStrani.field("VSEBINA").as_bytes(), smaller);

    show_row(*f, 1);
    s.ui().answer_next(true);
    actCompressFileExecute(*f);
    // The stored bytes are identical: a page that would not get smaller is left alone, not written
    // again.
    EXPECT_EQ(stored(test::page_auto_id(s, 2, 1)), faint);

    show_row(*f, 2);
    s.ui().take_message_texts();
    s.ui().answer_next(true);
    actCompressFileExecute(*f);
    // Only the last message is compared, as the confirmation question may come before it.
    EXPECT_EQ(s.ui().take_message_texts().last(), "Slike z več stranmi ni mogoče stisniti!");
    EXPECT_EQ(tiff_page_count(stored(test::page_auto_id(s, 3, 1))), 2);
}

// A stored TIFF whose later pages are damaged still shows its first page; compressing that
// page in its place would lose the rest.
TEST_F(DocumentCommands, ADamagedTiffIsNotCompressed) {
    const QByteArray three = test::tiff_bytes(3);
    // Keeps the first 60 percent of the file, which cuts into the later pages and leaves the first
    // one readable.
    const QByteArray damaged = three.left(three.size() * 6 / 10);
    add_document(s, 1, {}, 0, {{"tri.tif", damaged}});
    auto f = frame();
    // The frame does show a picture, so having something on display does not prove that the file
    // is whole.
    ASSERT_FALSE(f->shown_image().isNull());
    s.ui().take_message_texts();
    s.ui().answer_next(true);
    actCompressFileExecute(*f);
    const QStringList said = s.ui().take_message_texts();
    // Reading the last message needs a list that is not empty.
    ASSERT_FALSE(said.isEmpty());
    EXPECT_TRUE(said.last().startsWith("Poškodovane slike ni mogoče stisniti!")) << said.last().toStdString();
    EXPECT_EQ(stored(test::page_auto_id(s, 1, 1)), damaged);
}

TEST_F(DocumentCommands, SaveToDiskWritesThePageAndRemembersTheFolder) {
    const QByteArray bytes = jpeg_bytes();
    // The stored name carries a Windows path with a parent folder step. Only the bare file name
    // may be offered to the user, as asked[2] shows.
    add_document(s, 1, {}, 0, {{"C:\\skeni\\..\\račun.jpg", bytes}});
    auto f = frame();
    QTemporaryDir out;
    QStringList asked;
    // Takes the place of the save dialog: it records what the command offers and returns the path
    // the user would have picked.
    document_command_dialogs().save_file = [&](const QString& title, const QString& folder, const QString& name) {
        asked << title << folder << name;
        return out.filePath("shranjen.jpg");
    };
    actShraniNaDiskExecute(*f);
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[0], "Shrani datoteko");
    EXPECT_EQ(asked[2], "račun.jpg");
    QFile saved(out.filePath("shranjen.jpg"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), bytes);
    // The folder of a successful save is remembered for the next one.
    EXPECT_EQ(save_to_disk_folder(), out.path());

    // A cancelled dialog and a folder that cannot be written change nothing.
    document_command_dialogs().save_file = [](const QString&, const QString&, const QString&) { return QString(); };
    // An empty path stands for a cancelled dialog.
    actShraniNaDiskExecute(*f);
    document_command_dialogs().save_file = [](const QString&, const QString&, const QString&) {
        return QStringLiteral("/proc/ni/tukaj.jpg");
    };
    s.ui().take_message_texts();
    actShraniNaDiskExecute(*f);
    EXPECT_TRUE(s.ui().take_message_texts().value(0).startsWith("Datoteke /proc/ni/tukaj.jpg ni mogoče zapisati!"));
    // Neither the cancelled nor the failed save replaced the remembered folder.
    EXPECT_EQ(save_to_disk_folder(), out.path());

    // A disk that does not take the page (its sync fails) leaves the earlier file.
    document_command_dialogs().save_file = [&](const QString&, const QString&, const QString&) {
        return out.filePath("shranjen.jpg");
    };
    {
        // Puts known content in the target file, so that an overwrite would show; the block closes
        // the file before the save starts.
        QFile earlier(out.filePath("shranjen.jpg"));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("prej");
    }
    {
        zeter::test::FailingCalls calls;
        // Each file sync fails with an input/output error while calls exists, so the fault ends
        // with this block.
        calls.fail_sync("*", EIO);
        actShraniNaDiskExecute(*f);
        // Proves that the save really reached a sync; otherwise the checks below would say nothing
        // about this failure.
        EXPECT_GT(calls.failures(), 0);
    }
    // The message may be broken into lines around the long path, so it is joined again before
    // comparing.
    const QString said = zeter::test::unwrapped(s.ui().take_message_texts().value(0));
    EXPECT_TRUE(said.startsWith("Datoteke " + out.filePath("shranjen.jpg") + " ni mogoče zapisati!"))
        << said.toStdString();
    EXPECT_EQ(zeter::test::file_bytes(out.filePath("shranjen.jpg")), QByteArray("prej"));
    // Hidden files are listed too, so a temporary file left behind by the failed save would be
    // found.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"shranjen.jpg"});
}

TEST_F(DocumentCommands, OpenWithProgramPutsStylesheetsBesideTheXml) {
    const QByteArray xml = "<?xml version=\"1.0\"?><?xml-stylesheet type=\"text/xsl\" href=\"slog.xsl\"?><r/>";
    // The XML page refers to slog.xsl by a relative name, so the second page has to be written
    // beside the XML copy under exactly that name.
    add_document(s, 1, {}, 0, {{"racun.xml", xml}, {"slog.xsl", "<xsl:stylesheet version=\"1.0\"/>"}});
    auto f = frame();
    QList<QUrl> opened;
    // Catches the request to open the file, so that no desktop program starts during the test.
    const DesktopOpener previous = set_desktop_opener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    // The command works on the current page, which has to be the XML and not the stylesheet.
    f->memStrani.first();
    actShellExeExecute(*f);
    // Restored before the first assertion, because a failed ASSERT leaves the test and the
    // function installed above refers to the local list opened.
    set_desktop_opener(previous);
    ASSERT_EQ(opened.size(), 1) << s.ui().take_message_texts().join("|").toStdString();
    const QFileInfo shown(opened[0].toLocalFile());
    EXPECT_EQ(shown.suffix(), "xml");
    QFile copy(shown.filePath());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), xml);
    // The written copy must not be executable for its owner or readable for other users.
    EXPECT_EQ(copy.permissions() & (QFileDevice::ExeOwner | QFileDevice::ReadOther), QFileDevice::Permissions{});
    EXPECT_TRUE(QFileInfo::exists(shown.dir().filePath("slog.xsl")));
    EXPECT_TRUE(f->Filter_Pripravljen);
    // The command leaves the page table on page 1, where it started.
    EXPECT_EQ(f->memStrani.field("STRAN").as_integer(), 1);
}

TEST_F(DocumentCommands, ConvertToPdfJoinsTheImagePages) {
    // The second picture has a size of its own, so the pages being joined are not all alike.
    add_document(s, 1, {}, 0, {{"a.jpg", jpeg_bytes()}, {"b.jpg", jpeg_bytes(200, 100)}});
    auto f = frame();
    QList<QUrl> opened;
    const DesktopOpener previous = set_desktop_opener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    actPdfExecute(*f);
    // Put back before the assertions, which may leave the test early.
    set_desktop_opener(previous);
    ASSERT_EQ(opened.size(), 1) << s.ui().take_message_texts().join("|").toStdString();
    QFile pdf(opened[0].toLocalFile());
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(pdf.readAll());
    ASSERT_TRUE(doc);
    // Each picture becomes one page of a single PDF.
    EXPECT_EQ(doc->numPages(), 2);
}

TEST_F(DocumentCommands, PdfDisplaySwitchFlipsTheStoredFlag) {
    add_document(s, 1, {}, 0, {{"p.pdf", test::make_pdf({"Ena"})}});
    const int auto_id = test::page_auto_id(s, 1, 1);
    auto f = frame();
    // The flag starts at 0, so the first call sets 1 and the second sets 0 again; store and page
    // table are compared after each.
    for (int expected : {1, 0}) {
        actVticnikExecute(*f);
        EXPECT_EQ(s.scalar("select ACROBAT from DOKUMENT_VSEBINA where AUTO_ID=" + QString::number(auto_id)).toInt(),
                  expected);
        EXPECT_EQ(f->memStrani.field("ACROBAT").as_integer(), expected);
    }
    // The page row is gone meanwhile: reported, the flag stays.
    s.exec("delete from DOKUMENT_VSEBINA");
    s.ui().take_message_texts();
    actVticnikExecute(*f);
    EXPECT_EQ(s.ui().take_message_texts(), QStringList{"Stran dokumenta ne obstaja več!"});
    // The flag in memory is not flipped when the store has no row to update.
    EXPECT_EQ(f->memStrani.field("ACROBAT").as_integer(), 0);
}

TEST_F(DocumentCommands, EditPagesOpensTheEditorInPdfModeAndReloads) {
    add_document(s, 1, {}, 0, {{"p.pdf", test::make_pdf({"Ena", "Dva", "Tri"})}});
    add_document(s, 2, {}, 0, {{"a.jpg", jpeg_bytes()}, {"b.jpg", jpeg_bytes()}});
    auto f = frame();
    QList<QPair<int, bool>> opened;
    // Stands in for the page editor and returns true, as if the pages had been changed, which
    // makes the frame load them again.
    document_command_dialogs().edit_pages = [&](int id, bool pdf_mode) {
        opened << qMakePair(id, pdf_mode);
        return true;
    };
    QAction* edit = f->action("actUrediStrani");
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->isEnabled(); }, kWait));  // one row, three PDF pages
    // Triggering a disabled action does nothing, hence the wait for it to become enabled first.
    edit->trigger();
    show_row(*f, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->isEnabled(); }, kWait));  // two rows
    edit->trigger();
    // The document with one PDF is opened in PDF mode, the one with two picture rows is not.
    EXPECT_EQ(opened, (QList<QPair<int, bool>>{{1, true}, {2, false}}));
    EXPECT_EQ(f->memStrani.record_count(), 2);
    // A single page of one picture: nothing to edit.
    add_document(s, 3, {}, 0, {{"c.jpg", jpeg_bytes()}});
    auto single = frame("d.ID_DOK=3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return single->page_displays() > 0; }, kWait));
    // Lets pending events run after the page is displayed, so that the disabled state checked next
    // is the settled one and not just one from before the update.
    QCoreApplication::processEvents();
    EXPECT_FALSE(single->action("actUrediStrani")->isEnabled());
    // A direct call goes past the disabled action, so the command has to refuse on its own.
    actUrediStraniExecute(*single);
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(DocumentCommands, FilingIntoAFolderPicksTheFolderFirst) {
    add_document(s, 2, {}, 0, {{"b.jpg", jpeg_bytes()}});
    s.exec("insert into SKEN_MAPA (SIFRA, NAZIV) values (4, 'Pošta')");
    s.exec("insert into SKEN_MAPA (SIFRA, NAZIV) values (5, 'Arhiv')");
    s.exec("insert into SKEN_POSTA (AUTO_ID, MAPA, ID_DOK) values (1, 4, 2)");
    auto f = frame();
    int picked = -1;
    // The picker refers to picked itself, so assigning 5 later changes its answer without
    // installing it again. The initial -1 stands for a cancelled pick.
    const FolderPicker previous = set_folder_picker([&](int, const QString&) { return picked; });
    // A cancelled pick leaves the document in its folder.
    actDodajVMapoExecute(*f);
    EXPECT_EQ(s.count("SKEN_POSTA", "ID_DOK=2 and MAPA=4"), 1);
    // Cancelling is silent: neither a message nor a question follows.
    EXPECT_TRUE(s.ui().take_message_texts().isEmpty());
    picked = 5;
    {
        zeter::test::EkranScript script;
        // After the pick a dialog still has to be confirmed with F9.
        script.then([](zeter::test::EkranDriver& d) { d.f9(); });
        actDodajVMapoExecute(*f);
    }
    set_folder_picker(previous);
    EXPECT_EQ(s.count("SKEN_POSTA", "ID_DOK=2 and MAPA=5"), 1);
    // The document is moved, not added a second time: the old folder no longer holds it.
    EXPECT_EQ(s.count("SKEN_POSTA", "MAPA=4"), 0);
    EXPECT_EQ(s.ui().take_message_texts(), QStringList{"Dokument je uspešno dodan v mapo"});
}

TEST_F(DocumentCommands, WiringAttachesEveryDocumentAndLinkCommand) {
    add_document(s, 1, {}, 0, {{"a.jpg", jpeg_bytes()}});
    auto f = frame();
    for (const char* name :
         {"actBrisiNerazDok", "actBrisiDokument", "actBrisanjeVeze", "actBrisanjeRevizije", "actBrisanjePdfStrani",
          "actCompressFile", "actDocMoveUp", "actDocMoveDown", "actBrisiUrejenost", "actDodajVMapo", "actUrediStrani",
          "actShraniNaDisk", "actShellExe", "actPdf", "actVticnik", "actIzberiDat", "actDodajIdDok", "actPoveziBAR",
          "actIzberi", "actNerazvrscene", "actIzklopiRaz", "actNaprej", "actNazaj", "actPoveziPrevDok"})
        EXPECT_TRUE(f->action_wired(name)) << name;
    // A frame that did not go through wire_document_commands has no command attached, so the
    // result above comes from that call and not from the frame's constructor.
    TfrmSkenOgled2 bare;
    EXPECT_FALSE(bare.action_wired("actBrisiNerazDok"));
}

}  // namespace
}  // namespace zeter::scanning
