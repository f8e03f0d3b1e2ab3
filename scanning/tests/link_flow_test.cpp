// Attaching documents to the record of a host (type 101) over a real store: files added
// through the scripted open dialog, the marked links and their rollback, Id-Dok and
// barcode links with their refusals, and the link command on a barcode table.

#include "core/db/query.h"
#include "core/state/table_definitions.h"
#include "paramdialog/testing/ekran_script.h"
#include "scanning/commands/document_commands.h"
#include "scanning/links/document_links.h"
#include "scanning/linkflow/link_flow.h"
#include "scanning/settings/scanner_settings.h"
#include "scanning/store/store_sql.h"
#include "scanning/tests/viewer_fixture.h"
#include "scanning/viewer/viewer_frame.h"
#include "testsupport/parameter_store.h"
#include "testsupport/temp_settings.h"
#include "testsupport/temp_tmpdir.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

using test::add_document;
using test::jpeg_bytes;
using zeter::test::EkranDriver;
using zeter::test::EkranScript;

using test::kWait;

// Drags the files onto the control and drops them there.
void drop_files(QWidget& target, const QStringList& files) {
    // The data object lives on the stack and the events hold only its address. sendEvent delivers
    // before it returns, so it outlives both events; posting them instead would leave them with a
    // dead pointer.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& f : files) urls << QUrl::fromLocalFile(f);
    data.setUrls(urls);
    // The enter event has to go first: Qt hands a drop to the widget that accepted the drag. A
    // control that does not accept drops takes no enter, so the drop that follows has no effect on
    // it.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
}

// Fixture for the tests of the link flow. Each test gets its own store, temporary settings and
// host widget. The frame from frame() is a child of the host but is owned by the unique_ptr in the
// test body; that local goes out of scope before the host is destroyed, so the frame is deleted
// once. The callbacks of the record write into calls, which shows what was reported and in which
// order.
class LinkFlow : public ::testing::Test {
protected:
    void SetUp() override {
        // The scanner settings are one global object. Assigning a default value takes back what an
        // earlier test switched on, such as the PDF to TIFF conversion.
        scanner_settings() = TSkenerNastavitve();
        scanner_settings().SkenBrezKode = false;
        host.setObjectName("frmHost");
        host.resize(1000, 700);
        // This is the program name a link carries when the user chooses the program alone in the
        // visibility question; the PDF test reads it back as TQ.
        if (TDatoteke* defs = table_definitions()) defs->ime_programa = "TQ";
    }
    // The scripted open dialog is a lambda that refers to locals of the test body, so it must be
    // gone from the global object before another test could call it.
    void TearDown() override { document_command_dialogs() = DocumentCommandDialogs(); }
    // A host whose record is linked by the frame itself (provisionally, until confirmed),
    // with a barcode table unless it takes the links itself.
    std::unique_ptr<TfrmSkenOgled2> frame(bool barcode_table, bool frame_writes_links) {
        // Builds, wires and shows the frame, and then hands it the record. The number 55, kind 101
        // and year 2026 set here are the values the tests look for in the links and in the barcode
        // table.
        auto f = std::make_unique<TfrmSkenOgled2>(&host);
        wire_document_commands(*f);
        f->resize(1000, 700);
        host.show();
        f->show();
        TVeza veza;
        veza.Tip = 101;
        veza.Stevilka = 55;
        veza.Leto = 2026;
        veza.Opis = "Pogodba 55";
        veza.DodajDokumentVeza = frame_writes_links;
        // Both callbacks note their name and the document id in the same list, so comparing calls
        // checks the order as well: for an added file "nastavi" comes before "osvezi".
        veza.ProcNastavi = [this](int id) { calls << "nastavi " + QString::number(id); };
        veza.ProcOsvezi = [this](int id) { calls << "osvezi " + QString::number(id); };
        f->NastaviPodatkiVeza(veza, false, false);
        if (barcode_table) {
            // Taken by reference, because the columns must land in the frame's own table. They are
            // defined before open(); a test that needs further columns closes the table, adds them
            // and opens it again.
            memdata::MemDataset& bar = f->FTblBAR;
            bar.add_field("ID_DOK", db::FieldType::Integer);
            bar.add_field("CRTNA_KODA", db::FieldType::VarChar, 30);
            bar.add_field("OPIS", db::FieldType::VarChar, 250);
            bar.add_field("DATOTEKA", db::FieldType::VarChar, 80);
            bar.add_field("TIP", db::FieldType::Integer);
            bar.add_field("STEVILKA", db::FieldType::Integer);
            bar.add_field("LETO", db::FieldType::Integer);
            bar.add_field("DATUM_URA", db::FieldType::Timestamp);
            EXPECT_TRUE(bar.open());
        }
        return f;
    }
    // Fills the list from the store and waits until a document has been loaded. It returns void
    // because the ASSERT macros need that; a failed one leaves this helper, not the test that
    // called it. The wait is for the first load of the frame, so on a frame that has already
    // loaded a document it ends at once.
    void show_documents(TfrmSkenOgled2& f, const QString& where = {}) {
        QString error;
        // The order by ID_DOK makes row numbers predictable: with documents 1, 2 and 3 listed, row
        // 0 is document 1 and row 2 is document 3.
        auto q = store_query("select d.ID_DOK, d.OPOMBA, d.CRTNA_KODA, d.DATUM_URA from DOKUMENT d" +
                                 (where.isEmpty() ? QString() : " where " + where) + " order by d.ID_DOK",
                             {}, {}, &error);
        ASSERT_TRUE(q) << error.toStdString();
        f.PripraviPrikaz(q.get(), {.columns = {"ID_DOK", "OPOMBA"}, .best_fit = true});
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.document_loads() >= 1; }, kWait));
    }
    // "Vsem programom" or the program alone in "Povezava dokumenta".
    void answer_visibility(EkranScript& script, int choice) {
        // The step runs later, when the dialog opens, so choice is captured by value. Choice 0
        // ends as IME_PROGRAMA "SKUPNI" in the link, choice 1 as the name of the program, "TQ".
        script.then([choice](EkranDriver& d) {
            EXPECT_EQ(d.dialog().windowTitle(), "Povezava dokumenta");
            d.set_choice("VNOS_1", choice);
            d.f9();
        });
    }
    // Members are destroyed in reverse order, so the host and the store go before the temporary
    // settings and the temporary folder they were used with.
    zeter::test::TempTmpdir tmp;
    zeter::test::TempSettings settings;
    test::StoreDatabase s;
    QWidget host;
    QStringList calls;
};

// Runs the add-file command from the dialog to the rows in the store. Two paths are chosen but one
// exists, so one visibility question, one document and one link are expected.
TEST_F(LinkFlow, AddedFileIsImportedAndLinkedProvisionally) {
    auto f = frame(true, true);
    // The marker is read before anything is added. It has to turn up as TMP_FLAG in the new link,
    // and at the end it tells the rollback which links to drop.
    const QString marker = f->FTmpGuid;
    ASSERT_FALSE(marker.isEmpty());
    const QString file = s.write_file("racun.jpg", jpeg_bytes());
    QStringList asked;
    document_command_dialogs().open_files = [&](const QString& title, const QString&) {
        asked << title;
        // The second path is in the store's folder but no file was written there, which leads to
        // the message checked further down.
        return QStringList{file, s.folder() + "/ni.jpg"};
    };
    EkranScript script;
    answer_visibility(script, 0);
    actIzberiDatExecute(*f);
    EXPECT_EQ(asked, QStringList{"Dodaj datoteko"});
    EXPECT_EQ(script.played(), 1);
    ASSERT_EQ(s.count("DOKUMENT"), 1);
    // The store hands out the id, so it is read back and used for the comparisons that follow.
    const int id = s.scalar("select ID_DOK from DOKUMENT").toInt();
    EXPECT_EQ(s.count("DOKUMENT_VSEBINA", "ID_DOK=" + QString::number(id)), 1);
    auto v = s.db().query("select ID_DOK, TIP, STEVILKA, LETO, TMP_FLAG, IME_PROGRAMA, DATOTEKA, OPIS from DOKUMENT_VEZA");
    ASSERT_FALSE(v->is_empty());
    EXPECT_EQ(v->field("ID_DOK").as_integer(), id);
    EXPECT_EQ(v->field("TIP").as_integer(), 101);
    EXPECT_EQ(v->field("STEVILKA").as_integer(), 55);
    EXPECT_EQ(v->field("TMP_FLAG").as_string(), marker);
    // "SKUPNI" follows from choice 0 in the visibility question. The text is trimmed, so padding
    // of the column does not matter.
    EXPECT_EQ(v->field("IME_PROGRAMA").as_string().trimmed(), "SKUPNI");
    EXPECT_EQ(v->field("DATOTEKA").as_string().trimmed(), "racun.jpg");
    EXPECT_EQ(v->field("OPIS").as_string().trimmed(), "Pogodba 55");
    // The barcode table's row and the list on the new document.
    ASSERT_EQ(f->FTblBAR.record_count(), 1);
    f->FTblBAR.first();
    EXPECT_EQ(f->FTblBAR.field("ID_DOK").as_integer(), id);
    EXPECT_EQ(f->FTblBAR.field("DATOTEKA").as_string(), "racun.jpg");
    EXPECT_EQ(f->FTblBAR.field("TIP").as_integer(), 101);
    EXPECT_EQ(f->FTblBAR.field("DATUM_URA").as_date_time().date(), QDate::currentDate());
    EXPECT_EQ(f->kbmPreview.field("ID_DOK").as_integer(), id);
    // Comparing the whole list also proves that each callback ran exactly once and with the new
    // id.
    EXPECT_EQ(calls, (QStringList{"nastavi " + QString::number(id), "osvezi " + QString::number(id)}));
    EXPECT_EQ(f->DodanihDokumentov, 1);
    // The missing second file is reported; nothing else was stored.
    EXPECT_TRUE(s.ui().take_message_texts().join("|").contains("ni.jpg ne obstaja!"));

    // Closing without confirming drops the provisional link.
    ASSERT_TRUE(rollback_temporary_links(marker, false, 0, 0, 0, 0, 0));
    // The count was 1 before, so 0 shows that the marker alone was enough to find the link; the
    // record numbers passed to the rollback are all 0.
    EXPECT_EQ(s.count("DOKUMENT_VEZA"), 0);
}

TEST_F(LinkFlow, PdfStoredAsTiffIsLinkedUnderItsTiffName) {
    auto f = frame(true, true);
    // The conversion is switched on in two places here, in the global scanner settings and in the
    // frame itself.
    scanner_settings().SkenPDFvTIFF = true;
    f->KonvertirajPrilogeVTiff = true;
    const QString file = s.write_file("pogodba.pdf", test::make_pdf({"Ena", "Dva"}));
    EkranScript script;
    // Choice 1, unlike the other tests, so the link must carry "TQ" and not "SKUPNI".
    answer_visibility(script, 1);
    const int id = DodajDatotekoVSkeniranje(*f, file);
    // An id above 0 means the file was added. On a failure the messages shown to the user are
    // printed, as they tell the reason.
    ASSERT_GT(id, 0) << s.ui().take_message_texts().join("|").toStdString();
    EXPECT_EQ(s.scalar("select DATOTEKA from DOKUMENT_VEZA").toString().trimmed(), "pogodba.tiff");
    EXPECT_EQ(s.scalar("select IME_PROGRAMA from DOKUMENT_VEZA").toString().trimmed(), "TQ");
    // Compared in upper case and by the part "TIF", so both .tif and .tiff pass, in any case.
    EXPECT_TRUE(s.scalar("select NAZIV_DATOTEKE from DOKUMENT_VSEBINA where ID_DOK=" + QString::number(id))
                    .toString()
                    .toUpper()
                    .contains("TIF"));
}

// Three rounds with the same frame: 0 is refused inside the dialog, 99 is refused because no such
// document exists, and 7 is linked.
TEST_F(LinkFlow, IdDokMustExistAndBePositive) {
    // The first page has a full Windows path as its name and the second a bare one. The link must
    // take the first page's name without the folder, 'prva.jpg'.
    add_document(s, 7, {}, 0, {{"C:\\skeni\\prva.jpg", jpeg_bytes()}, {"druga.jpg", jpeg_bytes()}});
    auto f = frame(false, true);
    show_documents(*f);
    {
        EkranScript script;
        script.then([](EkranDriver& d) {
            d.set_text("VNOS_1", "0");
            d.f9();
        });
        // After the refused 0 the dialog comes up again, so a second step is needed to leave it
        // with Esc.
        script.then([](EkranDriver& d) { d.esc(); });
        actDodajIdDokExecute(*f);
        EXPECT_EQ(script.played(), 2);
        // Taking the texts also empties the list; the exact comparison in the next round relies on
        // that.
        EXPECT_EQ(s.ui().take_message_texts(), QStringList{"Nastavi številko Id-Dok!"});
    }
    {
        EkranScript script;
        // 99 passes the check for a positive number and gets a different message. No visibility
        // question is scripted, since a refused id leads to no link.
        script.then([](EkranDriver& d) {
            d.set_text("VNOS_1", "99");
            d.f9();
        });
        actDodajIdDokExecute(*f);
        EXPECT_EQ(s.ui().take_message_texts(), QStringList{"Priloga s številko Id-Dok 99 ne obstaja!"});
    }
    // Checked before the round that succeeds: neither refusal may leave a link or call back into
    // the host.
    EXPECT_EQ(s.count("DOKUMENT_VEZA"), 0);
    EXPECT_TRUE(calls.isEmpty());
    {
        EkranScript script;
        script.then([](EkranDriver& d) {
            d.set_text("VNOS_1", "7");
            d.f9();
        });
        // The visibility question comes after the id was accepted, so its step must be queued
        // second; two steps played proves that both dialogs appeared.
        answer_visibility(script, 0);
        actDodajIdDokExecute(*f);
        EXPECT_EQ(script.played(), 2);
    }
    EXPECT_EQ(s.count("DOKUMENT_VEZA", "ID_DOK=7 and TIP=101 and STEVILKA=55 and DATOTEKA='prva.jpg'"), 1);
    EXPECT_EQ(calls, (QStringList{"nastavi 7", "osvezi 7"}));
}

// One command goes through four dialogs: an invalid code, an empty one, a good one, and the
// visibility question. The steps are queued up front and played in that order.
TEST_F(LinkFlow, BarcodeDialogChecksTheCodeAndLinksTheNewestDocument) {
    // Both documents carry the same code, so the code alone does not decide; the link has to go to
    // 4, the higher id.
    add_document(s, 3, "V000012", 1, {{"a.jpg", jpeg_bytes()}});
    add_document(s, 4, "V000012", 2, {{"b.jpg", jpeg_bytes()}});
    auto f = frame(false, true);
    show_documents(*f);
    EkranScript script;
    // Typing a code clears and disables the Id-Dok; an invalid one is refused on leaving.
    script.then([](EkranDriver& d) {
        // The id is filled first, so that its change from 5 to 0 when the code is typed can be
        // seen.
        d.set_text("VNOS_2", "5");
        d.set_text("VNOS_1", "X1111115");
        EXPECT_EQ(d.text("VNOS_2"), "0");
        EXPECT_FALSE(d.field("VNOS_2")->isEnabled());
        d.f9();
    });
    // Shown again with the checker's message and the focus on the code.
    script.then([](EkranDriver& d) {
        EXPECT_EQ(d.focused(), "VNOS_1");
        // Emptying the code gives the id field back to the user; the two fields exclude each
        // other.
        d.set_text("VNOS_1", "");
        EXPECT_TRUE(d.field("VNOS_2")->isEnabled());
        d.f9();
    });
    // No code and Id-Dok 0: shown again without a message.
    script.then([](EkranDriver& d) {
        EXPECT_EQ(d.focused(), "VNOS_1");
        // A short entry is completed on the way in: "v12" gets a capital letter and its number is
        // filled with zeros to six digits, "V000012".
        d.set_text("VNOS_1", "v12");
        EXPECT_EQ(d.text("VNOS_1"), "V000012");
        d.f9();
    });
    answer_visibility(script, 0);
    actPoveziBARExecute(*f);
    EXPECT_EQ(script.played(), 4);
    const QStringList shown = s.ui().take_message_texts();
    // Only the checker's message, on leaving the field and on OK; none for the empty code.
    EXPECT_FALSE(shown.isEmpty());
    // The number of times the one message occurs must equal the number of all messages. The check
    // for a non-empty list above is needed, as 0 would equal 0 too.
    EXPECT_EQ(shown.count("Napačna kontrolna številka."), shown.size()) << shown.join("|").toStdString();
    EXPECT_EQ(s.count("DOKUMENT_VEZA", "ID_DOK=4 and CRTNA_KODA='V000012' and TIP=101"), 1);
    // The two callbacks get different values for a barcode link: the first gets 0, the second the
    // id of the document found, 4.
    EXPECT_EQ(calls.value(0), "nastavi 0");
    EXPECT_EQ(calls.value(1), "osvezi 4");
}

// Calls AddTblBarRow directly and checks where each column comes from: the list row, the record,
// the text passed in, or today's date.
TEST_F(LinkFlow, BarcodeTableRowTakesTheListRowAndTheRecord) {
    add_document(s, 5, "X0000017", 1, {{"a.jpg", jpeg_bytes()}}, 0, 9);
    auto f = frame(true, false);
    // frame() has already opened the table, so it is closed before the two further columns are
    // added.
    f->FTblBAR.close();
    f->FTblBAR.add_field("OPOMBA", db::FieldType::VarChar, 250);
    f->FTblBAR.add_field("ZAPOREDNA", db::FieldType::Integer);
    ASSERT_TRUE(f->FTblBAR.open());
    show_documents(*f);
    zeter::test::ParameterStoreGuard parameters;
    struct Case {
        const char* text;
        bool from_file;
        int user_kind;
        const char* file;    // DATOTEKA
        const char* opis;
        int zaporedna;
        bool list_date;      // DATUM_URA of the list row, else today
    };
    // The text lands in OPIS in each case, but in DATOTEKA only when it comes from a file:
    // "C:/mapa/x.pdf" with from_file false leaves DATOTEKA empty. The two cases with user kind 35
    // keep the list row's ZAPOREDNA 9 and its date; the file case with kind 0 gets 0 and today.
    const Case cases[] = {
        {"", false, 35, "", "", 9, true},
        {"račun 5.pdf", true, 0, "račun 5.pdf", "račun 5.pdf", 0, false},
        {"C:/mapa/x.pdf", false, 35, "", "C:/mapa/x.pdf", 9, true},
    };
    for (const Case& c : cases) {
        parameters.store().values["WYR_UPORABNIK"] = c.user_kind;
        // Emptied for each case, so that a count of 1 means this call added exactly one row.
        f->FTblBAR.empty_table();
        AddTblBarRow(*f, 5, c.text, c.from_file);
        ASSERT_EQ(f->FTblBAR.record_count(), 1) << c.text;
        f->FTblBAR.first();
        EXPECT_EQ(f->FTblBAR.field("CRTNA_KODA").as_string(), "X0000017");
        EXPECT_EQ(f->FTblBAR.field("DATOTEKA").as_string(), QString(c.file)) << c.text;
        EXPECT_EQ(f->FTblBAR.field("OPIS").as_string(), QString(c.opis)) << c.text;
        EXPECT_EQ(f->FTblBAR.field("OPOMBA").as_string(), "Opomba 5");
        EXPECT_EQ(f->FTblBAR.field("ZAPOREDNA").as_integer(), c.zaporedna) << c.text;
        EXPECT_EQ(f->FTblBAR.field("LETO").as_integer(), 2026);
        EXPECT_EQ(f->FTblBAR.field("DATUM_URA").as_date_time().date(),
                  c.list_date ? QDate(2026, 3, 6) : QDate::currentDate())
            << c.text;
    }
    // The first flag stays set once a row was added; the second must be false again when the call
    // has returned.
    EXPECT_TRUE(f->DodanaPovezava);
    EXPECT_FALSE(f->DodajanjePovezavePoteka);
}

TEST_F(LinkFlow, AddScanShowsTheUnclassifiedOnTheLastDocument) {
    for (int id = 1; id <= 3; ++id) add_document(s, id, {}, 0, {{"p.jpg", jpeg_bytes()}, {"q.jpg", jpeg_bytes()}});
    auto f = frame(true, false);
    // The host's list is narrowed to one document, so the change to three rows and back to one can
    // be told apart.
    show_documents(*f, "d.ID_DOK=1");
    // Document 2 is at row 1, counted from 0. Position 1 within it leads to 2 in FStran_goto,
    // which its two pages allow.
    f->IdDokZadnji = 2;
    f->IdDokZadnjiPoz = 1;
    actNerazvrsceneExecute(*f);
    EXPECT_EQ(f->kbmPreview.record_count(), 3);
    EXPECT_EQ(f->kbmPreview.field("ID_DOK").as_integer(), 2);
    EXPECT_EQ(f->focused_document_row(), 1);
    EXPECT_EQ(f->FStran_goto, 2);
    // Switching classification off brings the host's list back; an unknown last document
    // gives the first row.
    f->action("actIzklopiRaz")->trigger();
    EXPECT_EQ(f->kbmPreview.record_count(), 1);
    // No document 9 exists, so there is no row to find: both the row and the page to go to end at
    // 0.
    f->IdDokZadnji = 9;
    actNerazvrsceneExecute(*f);
    EXPECT_EQ(f->focused_document_row(), 0);
    EXPECT_EQ(f->FStran_goto, 0);
}

TEST_F(LinkFlow, F12OnTheLastRowKeepsTheFocusOnTheNewLastRow) {
    for (int id = 1; id <= 3; ++id) add_document(s, id, {}, 0, {{"p.jpg", jpeg_bytes()}});
    auto f = frame(true, false);
    QList<int> linked;
    // Works on a copy of the frame's record, adds the linking callback and hands the record back.
    // The frame was made without writing links itself, so the callback is what receives the id.
    TVeza veza = f->link_record();
    veza.ProcPovezi = [&](int id) { linked << id; };
    f->NastaviPodatkiVeza(veza, false, false);
    show_documents(*f, "d.ID_DOK=1");
    // Classifying: the unclassified documents are listed, the host's list waits aside.
    f->ShowUnclassified(true, true);
    ASSERT_EQ(f->kbmPreview.record_count(), 3) << s.ui().take_message_texts().join("|").toStdString();
    // Row 2 is the last of three. When document 3 leaves the list that row is gone, and the focus
    // must move to row 1, document 2.
    f->focus_document_row(2);
    ASSERT_EQ(f->kbmPreview.field("ID_DOK").as_integer(), 3);
    // A disabled QAction ignores trigger(), so the action is enabled by hand first.
    f->action("actIzberi")->setEnabled(true);
    f->action("actIzberi")->trigger();
    EXPECT_EQ(linked, QList<int>{3});
    EXPECT_EQ(f->kbmPreview.record_count(), 2);
    EXPECT_EQ(f->focused_document_row(), 1);
    EXPECT_EQ(f->kbmPreview.field("ID_DOK").as_integer(), 2);
    ASSERT_EQ(f->FTblBAR.record_count(), 1);
    EXPECT_EQ(f->FTblBAR.field("ID_DOK").as_integer(), 3);
    EXPECT_EQ(f->FTblBAR.field("TIP").as_integer(), 101);
    EXPECT_EQ(f->kbmPreviewCp.record_count(), 1);  // the host's list is now its barcode table
    // The id is also remembered as classified, and the record it went to becomes the previous
    // link.
    EXPECT_TRUE(f->BufRazporejenId.contains(3));
    EXPECT_EQ(previous_link().Stevilka, 55);
    // The link windows stay off: the previous-link command does nothing.
    f->action("actPoveziPrevDok")->setEnabled(true);
    f->action("actPoveziPrevDok")->trigger();
    EXPECT_EQ(linked, QList<int>{3});
    EXPECT_EQ(f->kbmPreview.record_count(), 2);
}

// Adding files follows the record: off without one (no control takes drops), on with one
// (the add-file button takes them and the last dropped file is added and linked), off again
// for viewing only.
TEST_F(LinkFlow, DropsReachTheAddFileButtonOnlyWhileAddingIsOn) {
    const QString first = s.write_file("prvi.jpg", jpeg_bytes());
    const QString second = s.write_file("drugi.jpg", jpeg_bytes());
    // This frame never gets a record, which is the state to check: wired commands alone must not
    // switch adding on.
    TfrmSkenOgled2 bare(&host);
    wire_document_commands(bare);
    auto* bare_button = bare.findChild<QToolButton*>("btnDatotekoDodaj");
    ASSERT_TRUE(bare_button);
    EXPECT_FALSE(bare.action("actIzberiDat")->isVisible());
    EXPECT_EQ(bare.drop_target_control(), nullptr);
    EXPECT_FALSE(bare_button->acceptDrops());
    drop_files(*bare_button, {first});
    EXPECT_EQ(s.count("DOKUMENT"), 0);

    auto f = frame(false, true);
    // The search starts at the new frame, so it finds that frame's button and not the one of the
    // bare frame under the same host.
    auto* button = f->findChild<QToolButton*>("btnDatotekoDodaj");
    ASSERT_TRUE(button);
    EXPECT_TRUE(f->action("actIzberiDat")->isVisible());
    EXPECT_EQ(f->drop_target_control(), button);
    EXPECT_TRUE(button->acceptDrops());
    {
        EkranScript script;
        answer_visibility(script, 0);
        // Two files are dropped, yet one question, one document and one link follow, for the
        // second file.
        drop_files(*button, {first, second});
        EXPECT_EQ(script.played(), 1);
    }
    ASSERT_EQ(s.count("DOKUMENT"), 1) << s.ui().take_message_texts().join("|").toStdString();
    EXPECT_EQ(s.scalar("select DATOTEKA from DOKUMENT_VEZA where TIP=101 and STEVILKA=55").toString().trimmed(),
              "drugi.jpg");

    // The same record is passed again and just the last argument changes to true, so the switch to
    // viewing alone turns adding off.
    f->NastaviPodatkiVeza(f->link_record(), false, true);
    EXPECT_FALSE(f->action("actIzberiDat")->isVisible());
    EXPECT_EQ(f->drop_target_control(), nullptr);
    EXPECT_FALSE(button->acceptDrops());
    drop_files(*button, {first});
    EXPECT_EQ(s.count("DOKUMENT"), 1);
}

// A record that asks for the add-file button alone gets no classification commands.
TEST_F(LinkFlow, AddFileButtonAloneLeavesTheClassificationCommandsOff) {
    // Each value gets a new frame and a new record, so nothing is carried over from the first
    // pass. The add-file button must work in both.
    for (bool alone : {false, true}) {
        SCOPED_TRACE(alone);
        auto f = std::make_unique<TfrmSkenOgled2>(&host);
        wire_document_commands(*f);
        TVeza veza;
        veza.Tip = 101;
        veza.Stevilka = 55;
        veza.GumbDodajDatoteko = alone;
        f->NastaviPodatkiVeza(veza, true, false);
        EXPECT_TRUE(f->action("actIzberiDat")->isVisible());
        EXPECT_EQ(f->drop_target_control(), f->findChild<QToolButton*>("btnDatotekoDodaj"));
        EXPECT_EQ(f->action("actNerazvrscene")->isVisible(), !alone);
        EXPECT_EQ(f->action("actPoveziBAR")->isVisible(), !alone);
        // This command is judged by whether it is enabled, the two above by whether they are
        // visible.
        EXPECT_EQ(f->action("actBrisanjeVeze")->isEnabled(), !alone);
    }
}

}  // namespace
}  // namespace zeter::scanning
