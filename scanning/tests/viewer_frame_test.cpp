// The viewer frame offscreen over a real store: the list a host hands over, its columns
// and order, the delayed loading of the focused document, the page displays by kind, the
// rights, the toolbar, the classification bar, the grid panel and the ruler.

#include "core/db/query.h"
#include "core/pdf/pdf_protect.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "paramdialog/testing/ekran_script.h"
#include "scanning/links/document_links.h"
#include "scanning/settings/scanner_settings.h"
#include "scanning/store/store_sql.h"
#include "scanning/tests/viewer_fixture.h"
#include "scanning/viewer/document_order.h"
#include "scanning/viewer/preview_content.h"
#include "scanning/viewer/viewer_frame.h"
#include "testsupport/temp_settings.h"
#include "testsupport/temp_tmpdir.h"

#include <QAction>
#include <QDir>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

using test::add_document;
using test::jpeg_bytes;

using test::kWait;

// The grid preview's query: the columns it shows, over the store.
std::unique_ptr<db::Query> host_query(const QString& where = {}) {
    QString error;
    // Rows come in ID_DOK order, so with ids 1..n row 0 is document 1. STEVILKA is made up from
    // the id: document 3 gives 30. The condition is pasted in as text and must use the alias d.
    auto q = store_query(
        "select d.ID_DOK, (select first 1 v.NAZIV_DATOTEKE from DOKUMENT_VSEBINA v where v.ID_DOK=d.ID_DOK order by "
        "v.STRAN) as DATOTEKA, d.OPOMBA, d.ID_DOK * 10 as STEVILKA, 2026 as LETO, d.DATUM_URA, d.CRTNA_KODA, "
        "d.RAZPOREJEN, d.ZAPOREDNA from DOKUMENT d" +
            (where.isEmpty() ? QString() : " where " + where) + " order by d.ID_DOK",
        {}, {}, &error);
    EXPECT_TRUE(q) << error.toStdString();
    return q;
}

// The columns the host asks for. The query also returns DATUM_URA, CRTNA_KODA, RAZPOREJEN and
// ZAPOREDNA, which are left out here on purpose of the checks on columns the frame adds by itself.
const QStringList kHostColumns = {"DATOTEKA", "OPOMBA", "ID_DOK", "STEVILKA", "LETO"};

// Gives each test a fresh store, settings and host window. The members are destroyed from the last
// to the first, so the host goes before the store, and the store before the temporary folders. A
// frame held by a test's local pointer goes before all of them.
class ViewerFrame : public ::testing::Test {
protected:
    // The scanner settings outlive a single test, so they are put back to defaults here. Without
    // this a caption set by one test would decide the fixed column in the next.
    void SetUp() override {
        scanner_settings() = TSkenerNastavitve();
        scanner_settings().GumbCaption = "#02";
        scanner_settings().SkenBrezKode = false;
        host.setObjectName("frmHost");
        host.resize(1000, 700);
    }
    // The frame is a child of the host but is owned by the returned pointer. That is sound as long
    // as the pointer dies first: a deleted child takes itself off its parent's list, whereas a
    // host deleted first would free the frame under the pointer.
    std::unique_ptr<TfrmSkenOgled2> make_frame() {
        auto f = std::make_unique<TfrmSkenOgled2>(&host);
        f->resize(1000, 700);
        host.show();
        f->show();
        return f;
    }
    // The query ends with this call, so whatever a test looks at afterwards comes from the frame's
    // own kbmPreview and not from the host's dataset.
    void show_list(TfrmSkenOgled2& f, const QString& where = {}) {
        auto q = host_query(where);
        f.PripraviPrikaz(q.get(), {.columns = kHostColumns, .best_fit = true});
    }
    // The number is the total since the frame was made, not the loads still to come. A test that
    // wants one more load must read document_loads() before it moves the focus and wait for that
    // value plus one; a total already reached returns at once.
    bool wait_loads(TfrmSkenOgled2& f, int n) {
        return QTest::qWaitFor([&] { return f.document_loads() >= n; }, kWait);
    }
    QStringList preview_files() {
        return QDir(preview_folder()).entryList({"Prw*"}, QDir::Files);
    }
    // The preview folder lies under TMPDIR: other test processes' previews stay out of it.
    zeter::test::TempTmpdir tmp;
    zeter::test::TempSettings settings;
    test::StoreDatabase s;
    QWidget host;
};

TEST_F(ViewerFrame, HostListColumnsAndFixedColumnBySetting) {
    add_document(s, 1, "X0000011", 1, {{"a.jpg", jpeg_bytes()}});
    add_document(s, 2, {}, 0, {{"b.jpg", jpeg_bytes()}});
    struct Case {
        const char* caption;
        const char* fixed;
    };
    // The caption is set before each frame is made. A caption of the user's own, "moje", gives the
    // same fixed column as "#02".
    for (const Case& c : {Case{"#01", "OPIS"}, Case{"#02", "DATUM_URA"}, Case{"#04", "DATOTEKA"}, Case{"moje", "DATUM_URA"}}) {
        scanner_settings().GumbCaption = c.caption;
        auto f = make_frame();
        show_list(*f);
        EXPECT_EQ(f->fixed_field(), QString(c.fixed)) << c.caption;
        const QStringList fields = f->column_fields();
        for (const QString& col : kHostColumns) EXPECT_TRUE(fields.contains(col)) << col.toStdString();
        // ZAPOREDNA is not among the host's columns, yet the frame has a column for it.
        EXPECT_TRUE(fields.contains("ZAPOREDNA"));
        EXPECT_EQ(f->kbmPreview.record_count(), 2);
        // Captions depend on the field name alone, since KE_DELAVEC and MOJE_POLJE are not in the
        // query. A known name has its own wording; an unknown one is shown with its underscore
        // turned into a space.
        EXPECT_EQ(f->ColumnCaption("STEVILKA"), QString("Številka"));
        EXPECT_EQ(f->ColumnCaption("ID_DOK"), QString("Id Dok."));
        EXPECT_EQ(f->ColumnCaption("KE_DELAVEC"), QString("Delavec"));
        EXPECT_EQ(f->ColumnCaption("MOJE_POLJE"), QString("MOJE POLJE"));
    }
}

TEST_F(ViewerFrame, FocusChangesLoadOnceAndAnnounceEachNewDocument) {
    // Two pages each, so that the end of the test has a second page to move to.
    for (int id = 1; id <= 3; ++id) add_document(s, id, {}, 0, {{"p.jpg", jpeg_bytes()}, {"q.jpg", jpeg_bytes()}});
    auto f = make_frame();
    QList<int> announced;
    f->OnDocumentChange = [&](int id) { announced << id; };
    show_list(*f);
    ASSERT_TRUE(wait_loads(*f, 1));
    EXPECT_EQ(f->FId_Dok, 1);
    EXPECT_EQ(announced, QList<int>{1});
    // The first document's announcement is dropped, so the checks below see only the changes made
    // by the loop and after it.
    announced.clear();
    const int loads = f->document_loads();
    // Twenty quick moves over rows 0, 1, 2 end on row 1, as 19 % 3 is 1. The events are processed
    // each time, so a load that did not wait for the focus to settle would show up in the count.
    for (int i = 0; i < 20; ++i) {
        f->focus_document_row(i % 3);
        QCoreApplication::processEvents();
    }
    f->focus_document_row(2);
    f->focus_document_row(2);  // the same row again announces nothing
    ASSERT_TRUE(wait_loads(*f, loads + 1));
    // The wait is satisfied by one load or more; this exact check is what catches a load for a row
    // that was only passed over.
    EXPECT_EQ(f->document_loads(), loads + 1);
    EXPECT_EQ(f->FId_Dok, 3);
    // Every change to another document is announced once; a repeat is not.
    for (int i = 1; i < announced.size(); ++i) EXPECT_NE(announced[i], announced[i - 1]);
    EXPECT_EQ(announced.last(), 3);
    EXPECT_EQ(f->active_tab_name(), QString("cxTabStran"));
    // Focusing the shown page again reloads nothing.
    const int displays = f->page_displays();
    // Three ways of arriving at page 1, which is already shown: the dataset's cursor, the page
    // number and the data change handler. None of them may display it again.
    f->memStrani.first();
    f->GoToStran(1);
    f->DS_StraniDataChange();
    EXPECT_EQ(f->page_displays(), displays);
    EXPECT_EQ(f->document_loads(), loads + 1);
    // The second page is a new display.
    f->memStrani.next();
    // Checked without a wait: a page change is displayed at once, unlike the delayed load of a
    // document.
    EXPECT_EQ(f->page_displays(), displays + 1);
}

TEST_F(ViewerFrame, JpegAndPdfShowTheFirstPdfPage) {
    add_document(s, 1, {}, 0, {{"a.jpg", jpeg_bytes()}, {"b.pdf", test::make_pdf({"1", "2", "3"})}});
    auto f = make_frame();
    show_list(*f);
    ASSERT_TRUE(wait_loads(*f, 1));
    // The PDF is the second page of the document, and the frame opens on it in preference to the
    // image before it.
    EXPECT_EQ(f->trenutna_stran, 2);
    EXPECT_EQ(f->active_tab_name(), QString("cxTabPDF"));
    EXPECT_EQ(f->pdf_caption(), QString("PDF: 1 od 3"));
    EXPECT_EQ(f->pdf_view()->page_count(), 3);
    // Fitted to the whole page: the first page lies inside the view.
    const QPoint bottom = f->pdf_view()->page_to_viewport(0, QPointF(595, 842));
    // 595 by 842 points is the size of an A4 page, so this is the corner farthest from the origin.
    // If it is within the viewport, the zoom was fitted to both width and height.
    EXPECT_LE(bottom.y(), f->pdf_view()->viewport()->height()) << f->pdf_view()->zoom();
    EXPECT_LE(bottom.x(), f->pdf_view()->viewport()->width());
    EXPECT_EQ(f->size_label_text(), QString("IdDok 1"));
    EXPECT_EQ(f->attachment_caption(), QString("Priloge: 2 od 2"));
    // Only the visible pages are rendered.
    EXPECT_LE(f->pdf_view()->rendered_page_count(), 3);
    f->pdf_view()->go_to_page(7);  // out of range: ignored
    f->pdf_view()->go_to_page(2);
    EXPECT_EQ(f->pdf_view()->current_page(), 2);
    // Pictures are saved only when the variable names a folder. The ruler is moved just for the
    // picture, after the checks are done.
    const QString shots = qEnvironmentVariable("SCANNING_SCREENSHOTS");
    if (!shots.isEmpty()) {
        f->move_ruler_to(250);
        f->grab().save(shots + "/viewer_pdf_ruler.png");
    }
}

TEST_F(ViewerFrame, TiffPagesGiveThumbnails) {
    add_document(s, 1000001, {}, 0, {{"scan.tif", test::tiff_bytes(4, 300, 420)}});
    auto f = make_frame();
    show_list(*f);
    ASSERT_TRUE(wait_loads(*f, 1));
    EXPECT_EQ(f->active_tab_name(), QString("cxTabStran"));
    // The size is that of the stored TIFF page, so the image is kept at full resolution whatever
    // the zoom.
    EXPECT_EQ(f->shown_image().size(), QSize(300, 420));
    // A seven-digit id goes with the shorter prefix "ID", while document 1 in the test above is
    // labelled "IdDok 1".
    EXPECT_EQ(f->size_label_text(), QString("ID 1000001"));
    const QString shots = qEnvironmentVariable("SCANNING_SCREENSHOTS");
    if (!shots.isEmpty()) f->grab().save(shots + "/viewer_tiff_page.png");
    f->activate_tab("cxTabPredogled");
    // The document has a single page row; the four thumbnails come from the four pages inside its
    // TIFF.
    EXPECT_EQ(f->thumbnail_count(), 4);
    if (!shots.isEmpty()) f->grab().save(shots + "/viewer_thumbnails.png");
}

TEST_F(ViewerFrame, PagesWithoutAViewerAndBadImages) {
    // The ids run from 1 to 6, so the row numbers used below are one less: row 3 is the broken
    // JPEG and row 5 the name with folders in it.
    add_document(s, 1, {}, 0, {{"pismo.docx", QByteArray("PK\x03\x04 not really")}});
    add_document(s, 2, {}, 0, {{"arhiv.zip", QByteArray("PK")}});
    add_document(s, 3, {}, 0, {{"brez", QByteArray("x")}});
    add_document(s, 4, {}, 0, {{"slika.jpg", QByteArray("no jpeg at all")}});
    add_document(s, 5, {}, 0, {{"slika.pcx", QByteArray("\x0a\x05\x01")}});
    add_document(s, 6, {}, 0, {{"../../etc/passwd", QByteArray("root")}});
    auto f = make_frame();
    show_list(*f);
    ASSERT_TRUE(wait_loads(*f, 1));
    EXPECT_EQ(f->active_tab_name(), QString("cxTabNoPreview"));
    EXPECT_EQ(f->no_preview_text(), QString("Predogled dokumentov Word in RTF na tem sistemu ni mogoč."));
    EXPECT_TRUE(f->open_with_button_visible());
    // Nothing is written to the preview folder for a page that cannot be shown, even though the
    // button to open it elsewhere is offered.
    EXPECT_TRUE(preview_files().isEmpty());
    const QString shots = qEnvironmentVariable("SCANNING_SCREENSHOTS");
    if (!shots.isEmpty()) f->grab().save(shots + "/viewer_no_preview.png");

    struct Case {
        int row;
        const char* text;
        bool button;
    };
    // With an extension the text names it in capitals and the button is there. The name "brez" has
    // no extension, so there is neither text nor button.
    for (const Case& c : {Case{1, "Ni predogleda za to vrsto datotek! (*.ZIP)", true}, Case{2, "", false}}) {
        const int loads = f->document_loads();
        f->focus_document_row(c.row);
        ASSERT_TRUE(wait_loads(*f, loads + 1));
        EXPECT_EQ(f->active_tab_name(), QString("cxTabNoPreview"));
        EXPECT_EQ(f->no_preview_text(), QString(c.text));
        EXPECT_EQ(f->open_with_button_visible(), c.button);
        EXPECT_TRUE(preview_files().isEmpty());
    }
    // Empties the message list so that the single box counted below can only come from the broken
    // image.
    s.ui().clear_messages();
    {
        const int loads = f->document_loads();
        f->focus_document_row(3);
        ASSERT_TRUE(wait_loads(*f, loads + 1));
        const QStringList boxes = s.ui().take_message_texts();
        ASSERT_EQ(boxes.size(), 1);
        // Only the beginning is compared, because the description that follows it is not fixed by
        // the test.
        EXPECT_TRUE(boxes[0].startsWith("Napačen format datoteke v funkciji NaloziImageEnDokument. Opis napake: "));
        EXPECT_TRUE(f->shown_image().isNull());
    }
    // A PCX page has no viewer here; a stored name with folders shows no extension.
    for (const Case& c : {Case{4, "Ni predogleda za to vrsto datotek! (*.PCX)", true}, Case{5, "", false}}) {
        const int loads = f->document_loads();
        f->focus_document_row(c.row);
        // The document still counts as loaded when its page has no viewer, so waiting for the
        // count works here as well.
        ASSERT_TRUE(wait_loads(*f, loads + 1));
        EXPECT_EQ(f->no_preview_text(), QString(c.text));
        EXPECT_TRUE(preview_files().isEmpty());
    }
}

TEST_F(ViewerFrame, SimplePdfTextGoesToTheShownPage) {
    // Just the text operators of a PDF, with no page tree or cross-reference table. The two Tj
    // strings should come out joined as "AB".
    const QByteArray simple = "%PDF-1.3\n1 0 obj\nBT\n10 700 Td\n(A)Tj\n(B)Tj\nET\n";
    add_document(s, 1, {}, 0, {{"a.jpg", jpeg_bytes()}, {"b.pdf", simple}});
    auto f = make_frame();
    show_list(*f);
    ASSERT_TRUE(wait_loads(*f, 1));
    // The text found while loading is written to the page's row in the store and also to the
    // frame's own page record, so both agree without a reload. The image page keeps a null.
    EXPECT_EQ(s.scalar("select OCRTEKST from DOKUMENT_VSEBINA where ID_DOK=1 and STRAN=2").toString(), QString("AB"));
    EXPECT_EQ(s.count("DOKUMENT_VSEBINA", "ID_DOK=1 and STRAN=1 and OCRTEKST is not null"), 0);
    EXPECT_EQ(f->memStrani.field("OCRTEKST").as_string(), QString("AB"));
}

TEST_F(ViewerFrame, PdfFontSwitchesToBrowserModeAndXmlStylesheet) {
    QByteArray cjk = test::make_pdf({"x"});
    // The font name is only put in a PDF comment behind a document that does not use the font. Its
    // presence in the bytes is enough to switch the display.
    cjk.append("\n% NotoSerifCJKjp-Regular-Identity-H\n");
    add_document(s, 1, {}, 0, {{"cjk.pdf", cjk}});
    add_document(s, 2, {}, 0,
                 {{"racun.xml", QByteArray("<?xml version=\"1.0\"?><?xml-stylesheet type=\"text/xsl\" href=\"x.xsl\"?>"
                                           "<Invoice xmlns=\"urn:oasis:names:tc:ubl:schema:xsd:Invoice-2\"/>")}});
    add_document(s, 3, {}, 0,
                 {{"stran.html", QByteArray("<html><body><script>document.write('ran')</script><p>Vsebina</p>"
                                            "<img src=\"http://127.0.0.1:9/x.png\"></body></html>")}});
    auto f = make_frame();
    show_list(*f);
    ASSERT_TRUE(wait_loads(*f, 1));
    // The switch is remembered in the page's row as ACROBAT=1, and the PDF appears on the tab
    // otherwise used for XML and HTML, which takes the caption "PDF".
    EXPECT_EQ(s.count("DOKUMENT_VSEBINA", "ID_DOK=1 and ACROBAT=1"), 1);
    EXPECT_EQ(f->active_tab_name(), QString("cxTabXML"));
    EXPECT_EQ(f->tab_caption("cxTabXML"), QString("PDF"));
    EXPECT_EQ(f->web_pdf_view()->page_count(), 1);
    f->focus_document_row(1);
    ASSERT_TRUE(wait_loads(*f, 2));
    EXPECT_EQ(f->tab_caption("cxTabXML"), QString("XML"));
    // The root element is a UBL invoice, but the file names its own stylesheet, and then the
    // invoice view is not asked for. The next test has the case in which it is.
    EXPECT_FALSE(f->e_invoice_requested());
    f->focus_document_row(2);
    ASSERT_TRUE(wait_loads(*f, 3));
    EXPECT_EQ(f->tab_caption("cxTabXML"), QString("HTML"));
    const QString text = f->web_browser()->toPlainText();
    EXPECT_TRUE(text.contains("Vsebina"));
    // The script would have written "ran" into the page, so its absence shows that scripts are not
    // run.
    EXPECT_FALSE(text.contains("ran"));
    // The image points to an address on the network; the browser must leave it unloaded and hold
    // no resource for it.
    EXPECT_FALSE(f->web_browser()->document()->resource(QTextDocument::ImageResource, QUrl("http://127.0.0.1:9/x.png")).isValid());
}

TEST_F(ViewerFrame, EInvoiceXmlAsksForTheInvoiceViewAndTitleClickRule) {
    // The e-invoice tests' own UBL invoice.
    QFile sample(QStringLiteral(ZETER_EINVOICE_DOCUMENTS "/racun_stopnje.xml"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly)) << sample.fileName().toStdString();
    add_document(s, 1, {}, 0, {{"racun.xml", sample.readAll()}});
    auto f = make_frame();
    int asked = 0;
    // Attached before the list is shown, because the request is made while the document loads.
    f->wire_action("actMrkERac", [&] { ++asked; });
    show_list(*f);
    ASSERT_TRUE(wait_loads(*f, 1));
    EXPECT_EQ(f->tab_caption("cxTabXML"), QString("XML"));
    EXPECT_TRUE(f->e_invoice_requested());
    EXPECT_EQ(asked, 1);

    // A caption of the user's own is not switched by a click on the title.
    write_setting("Skeniranje", "SKEN_GUMB_CAPTION", "moje", RegistryRoot::Default, true);
    // The click gives one message and leaves the stored caption as it was.
    f->pnlTitleClick();
    EXPECT_EQ(s.ui().take_message_texts().size(), 1);
    EXPECT_EQ(read_setting("Skeniranje", "SKEN_GUMB_CAPTION", "", false, RegistryRoot::Default, true).toString(),
              QString("moje"));
    write_setting("Skeniranje", "SKEN_GUMB_CAPTION", "#02", RegistryRoot::Default, true);
    // With a built-in caption the click goes from "#02" to "#01", and the fixed column follows in
    // the same frame without the list being handed over again.
    f->pnlTitleClick();
    EXPECT_EQ(scanner_settings().GumbCaption, QString("#01"));
    EXPECT_EQ(f->fixed_field(), QString("OPIS"));
}

TEST_F(ViewerFrame, PdfPasswordRightWrongCancel) {
    const QString file = s.write_file("locked.pdf", test::make_pdf({"1", "2"}));
    QString error;
    // The file is encrypted in place, so its bytes are read only after this call.
    ASSERT_EQ(protect_pdf(file, pdf_aes_128, "skrivno", "lastnik", false, &error), protect_done) << error.toStdString();
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray locked = in.readAll();
    add_document(s, 1, {}, 0, {{"locked.pdf", locked}});
    add_document(s, 2, {}, 0, {{"locked.pdf", locked}});
    add_document(s, 3, {}, 0, {{"cut.pdf", locked.left(locked.size() / 3)}});
    auto f = make_frame();
    // The first document uses up both answers, the wrong one and the right one. The list is then
    // empty, and the prompt returns no value, which stands for cancelling.
    QStringList answers = {"narobe", "skrivno"};
    int asked = 0;
    f->set_pdf_password_prompt([&](bool) -> std::optional<QString> {
        ++asked;
        if (answers.isEmpty()) return std::nullopt;
        return answers.takeFirst();
    });
    show_list(*f);
    ASSERT_TRUE(wait_loads(*f, 1));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(f->pdf_view()->page_count(), 2);
    f->focus_document_row(1);
    ASSERT_TRUE(wait_loads(*f, 2));
    // The second document has the same bytes as the first, yet the password is asked for again:
    // the one that worked is not reused. The cancel is accepted after one question, which makes
    // three in all.
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(f->pdf_view()->loaded());
    f->focus_document_row(2);
    // A PDF cut to a third of its length ends as a finished load with nothing in the view, just
    // like the cancelled one.
    ASSERT_TRUE(wait_loads(*f, 3));
    EXPECT_FALSE(f->pdf_view()->loaded());
    // The password is kept nowhere: not in the settings file.
    EXPECT_FALSE(settings.contents().contains("skrivno"));
}

TEST_F(ViewerFrame, PdfPasswordThroughTheParameterDialog) {
    const QString file = s.write_file("locked.pdf", test::make_pdf({"1"}));
    ASSERT_EQ(protect_pdf(file, pdf_aes_128, "skrivno", "lastnik", false), protect_done);
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    add_document(s, 1, {}, 0, {{"locked.pdf", in.readAll()}});
    zeter::test::EkranScript script;
    QString caption;
    // The answers are queued before the list is shown, because the dialog comes up during the load
    // that wait_loads waits for.
    script.then([&](zeter::test::EkranDriver& d) {
        caption = d.dialog().windowTitle();
        d.set_text("VNOS_1", "skrivno");
        d.f9();
    });
    auto f = make_frame();
    show_list(*f);
    ASSERT_TRUE(wait_loads(*f, 1));
    // One play means that the right password was accepted the first time and the dialog did not
    // return.
    EXPECT_EQ(script.played(), 1);
    EXPECT_TRUE(caption.contains("Geslo za PDF dostop"));
    EXPECT_EQ(f->pdf_view()->page_count(), 1);
    EXPECT_FALSE(settings.contents().contains("skrivno"));
}

TEST_F(ViewerFrame, RememberedSortAndManualOrder) {
    // The ids, the dates and ZAPOREDNA give three different orders: by date downwards 3, 2, 1; by
    // ZAPOREDNA 2, 3, 1; as the host sent them 1, 2, 3. Each result below therefore tells which
    // rule was applied.
    add_document(s, 1, {}, 0, {{"a.jpg", jpeg_bytes()}}, 0, 3);
    add_document(s, 2, {}, 0, {{"b.jpg", jpeg_bytes()}}, 0, 1);
    add_document(s, 3, {}, 0, {{"c.jpg", jpeg_bytes()}}, 0, 2);
    auto ids = [](TfrmSkenOgled2& f) {
        QList<int> out;
        for (const db::Row& r : f.kbmPreview.rows()) out << r[std::size_t(f.kbmPreview.field_index("ID_DOK"))].toInt();
        return out;
    };
    {
        auto f = make_frame();
        // The sort is remembered under the name of the form that owns the frame and is read when a
        // list is handed over, so it must be written before show_list.
        ASSERT_TRUE(write_remembered_sort(f->owner_form_name(), "DATUM_URA;DESC"));
        show_list(*f);
        EXPECT_EQ(ids(*f), (QList<int>{3, 2, 1}));
        EXPECT_TRUE(f->ColumnDescOrder);
        // The list has no POVEZAN field, nor NI_POLJA further down. A remembered sort on a missing
        // field is passed over and the host's order stays, with or without DESC.
        ASSERT_TRUE(write_remembered_sort(f->owner_form_name(), "POVEZAN"));
        show_list(*f);
        EXPECT_EQ(ids(*f), (QList<int>{1, 2, 3}));
        ASSERT_TRUE(write_remembered_sort(f->owner_form_name(), "NI_POLJA;DESC"));
        show_list(*f);
        EXPECT_EQ(ids(*f), (QList<int>{1, 2, 3}));
    }
    // Documents 1 and 2 are now marked as ordered by hand and document 3 is not. Two marked rows
    // are enough for ZAPOREDNA to win over the remembered date order.
    s.exec("update DOKUMENT set RAZPOREJEN=2");
    s.exec("update DOKUMENT set RAZPOREJEN=0 where ID_DOK=3");
    auto f = make_frame();
    ASSERT_TRUE(write_remembered_sort(f->owner_form_name(), "DATUM_URA;DESC"));
    show_list(*f);
    EXPECT_EQ(ids(*f), (QList<int>{2, 3, 1}));  // ZAPOREDNA
    // A click on the manual order's own column keeps the marks.
    f->tvDokColumnHeaderClick("ZAPOREDNA");
    EXPECT_EQ(s.count("DOKUMENT", "RAZPOREJEN=2"), 2);
    f->focus_document_row(0);
    // Sorting by another column gives up the manual order: the rows with 2 go back to 1, while
    // document 3 keeps its 0 and does not become classified by the way.
    f->tvDokColumnHeaderClick("OPIS");
    EXPECT_EQ(s.count("DOKUMENT", "RAZPOREJEN=2"), 0);
    EXPECT_EQ(s.count("DOKUMENT", "RAZPOREJEN=1"), 2);
    EXPECT_EQ(s.count("DOKUMENT", "ID_DOK=3 and RAZPOREJEN=0"), 1);
    EXPECT_EQ(read_remembered_sort(f->owner_form_name()), QString("OPIS"));
    f->tvDokColumnHeaderClick("OPIS");
    // A second click on the same column turns the direction round, and that is remembered too.
    EXPECT_EQ(read_remembered_sort(f->owner_form_name()), QString("OPIS;DESC"));
}

TEST_F(ViewerFrame, NilEmptyAndOddLists) {
    add_document(s, 1, {}, 0, {{"a.jpg", jpeg_bytes()}});
    auto f = make_frame();
    // A host may hand over no list at all. The check accepts either a closed dataset or an open
    // one without rows.
    f->PripraviPrikaz(nullptr, {.best_fit = true});
    EXPECT_FALSE(f->kbmPreview.active() && f->kbmPreview.record_count() > 0);
    show_list(*f);
    EXPECT_EQ(f->kbmPreview.record_count(), 1);
    ASSERT_TRUE(wait_loads(*f, 1));
    // No id is below zero, so this is an open query with no rows, as distinct from the null list
    // above.
    auto empty = host_query("d.ID_DOK < 0");
    f->PripraviPrikaz(empty.get(), {.columns = kHostColumns, .best_fit = true});
    EXPECT_EQ(f->kbmPreview.record_count(), 0);
    EXPECT_EQ(f->active_tab_name(), QString("cxTabNoPreview"));
    EXPECT_EQ(f->no_preview_text(), QString("Ni dokumentov"));
    // A list with a row but without ID_DOK. The row is listed, but there is no document to load
    // for it, so the count stays at the one load made before.
    memdata::MemDataset no_id;
    no_id.add_field("OPIS", db::FieldType::VarChar, 20);
    no_id.open();
    no_id.append_record({"brez ID"});
    f->PripraviPrikaz(&no_id, {.best_fit = true});
    EXPECT_EQ(f->kbmPreview.record_count(), 1);
    EXPECT_EQ(f->document_loads(), 1);
}

TEST_F(ViewerFrame, DocumentDeletedElsewhereWhileListed) {
    add_document(s, 1, {}, 0, {{"a.jpg", jpeg_bytes()}});
    add_document(s, 2, {}, 0, {{"b.jpg", jpeg_bytes()}});
    auto f = make_frame();
    show_list(*f);
    ASSERT_TRUE(wait_loads(*f, 1));
    s.exec("delete from DOKUMENT_VSEBINA where ID_DOK=2");
    s.exec("delete from DOKUMENT where ID_DOK=2");
    // The row is still in the frame's list although its document is gone from the store. Loading
    // it must give an empty page list and the tab without a preview, and no message.
    f->focus_document_row(1);
    ASSERT_TRUE(wait_loads(*f, 2));
    EXPECT_EQ(f->memStrani.record_count(), 0);
    EXPECT_EQ(f->active_tab_name(), QString("cxTabNoPreview"));
    EXPECT_TRUE(s.ui().take_message_texts().isEmpty());
}

TEST_F(ViewerFrame, UnclassifiedViewRestoresTheHostList) {
    // Stored with RAZPOREJEN 1, so at first the store holds nothing unclassified. The request then
    // only gives a message, and the host's rows and the green bar stay.
    add_document(s, 1, {}, 0, {{"a.jpg", jpeg_bytes()}}, 1);
    auto f = make_frame();
    show_list(*f);
    const std::vector<db::Row> before = f->kbmPreview.rows();
    f->ShowUnclassified(true, false);
    EXPECT_EQ(s.ui().take_message_texts(), QStringList{"Ni nerazvrščenih dokumentov"});
    EXPECT_EQ(f->kbmPreview.rows(), before);
    EXPECT_EQ(f->bar_colour(), QColor(170, 221, 170));
    add_document(s, 7, {}, 0, {{"n.jpg", jpeg_bytes()}}, 0);
    f->ShowUnclassified(true, false);
    EXPECT_EQ(f->bar_colour(), QColor(255, 128, 64));
    ASSERT_EQ(f->kbmPreview.record_count(), 1);
    EXPECT_EQ(f->kbmPreview.field("ID_DOK").as_integer(), 7);
    // Document 7 would now be in the host's query as well, as that has no condition. Getting
    // exactly the earlier rows back shows that the list was kept aside and not queried again.
    f->ShowUnclassified(false, false);
    EXPECT_EQ(f->kbmPreview.rows(), before);
}

TEST_F(ViewerFrame, RightsLinkRecordAndDestruction) {
    add_document(s, 1, {}, 0, {{"a.jpg", jpeg_bytes()}});
    // These values outlive the test, which is why they are put back at its end. The checks in
    // between are EXPECT and not ASSERT, so a failed one does not skip that.
    current_company().menuji_opombe = "*bsd;*REV;";
    current_company().user_id = 5;
    auto f = make_frame();
    // An empty handler is attached so that the command would otherwise be enabled; being visible
    // but disabled can then only come from the rights.
    f->wire_action("actBrisiNerazDok", [] {});
    f->InitPravice();
    EXPECT_TRUE(f->action("actBrisiNerazDok")->isVisible());
    EXPECT_FALSE(f->action("actBrisiNerazDok")->isEnabled());
    EXPECT_FALSE(f->revisions_panel_visible());
    EXPECT_FALSE(f->action("actBrisanjeRevizije")->isVisible());
    EXPECT_FALSE(f->action("actCompressFile")->isVisible());
    // Commands whose handlers live beside the frame stay off until attached.
    EXPECT_FALSE(f->action("actBrisiDokument")->isEnabled());
    EXPECT_FALSE(f->action("actPrint")->isEnabled());

    TVeza empty;
    // A link without a record behind it makes the frame view-only, but it still gets its temporary
    // mark in FTmpGuid.
    empty.DodajDokumentVeza = true;
    f->NastaviPodatkiVeza(empty, false, false);
    EXPECT_TRUE(f->view_only());
    EXPECT_FALSE(f->action("actIzberiDat")->isVisible());
    EXPECT_FALSE(f->FTmpGuid.isEmpty());
    TVeza record;
    record.Tip = 3;
    record.Stevilka = 44;
    f->NastaviPodatkiVeza(record, false, false);
    EXPECT_FALSE(f->view_only());
    EXPECT_TRUE(f->action("actIzberiDat")->isVisible());
    // This link carries the frame's temporary mark, as one not yet confirmed by the host would.
    s.exec("insert into DOKUMENT_VEZA (ID_DOK, IME_PROGRAMA, TIP, STEVILKA, TMP_FLAG) values (1, 'TQ', 3, 44, '" +
           f->FTmpGuid + "')");
    // Destroying the frame deletes the links that bear its mark. It is done here by hand, while
    // the store is still there to be asked.
    f.reset();
    EXPECT_EQ(s.count("DOKUMENT_VEZA", "TIP=3 and STEVILKA=44"), 0);
    current_company().menuji_opombe.clear();
    current_company().user_id = -1;
}

TEST_F(ViewerFrame, ToolbarBarGridAndRuler) {
    add_document(s, 1, {}, 0, {{"a.jpg", jpeg_bytes(600, 800)}});
    add_document(s, 2, {}, 0, {{"b.jpg", jpeg_bytes()}});
    auto f = make_frame();
    show_list(*f);
    ASSERT_TRUE(wait_loads(*f, 1));
    EXPECT_FALSE(f->move_up_down_panel_visible());
    EXPECT_TRUE(f->toolbar_button_visible("actPrint"));
    // The groups are switched independently: hiding group 1 afterwards takes the print button away
    // but leaves the moving panel of group 16 shown and its action checked.
    f->ToggleToolbarGroup(16);
    EXPECT_TRUE(f->move_up_down_panel_visible());
    f->ToggleToolbarGroup(1);
    EXPECT_FALSE(f->toolbar_button_visible("actPrint"));
    EXPECT_TRUE(f->action("actPomikDokUpDown")->isChecked());
    // The host's list: light green, no buttons without a linking mode.
    EXPECT_EQ(f->bar_height(), 16);
    for (const char* b : {"actNazaj", "actNaprej", "actIzberi", "actIzklopiRaz", "actPoveziPrevDok"})
        EXPECT_FALSE(f->bar_button_shown(b)) << b;
    // A linking mode makes the bar taller, from 16 to 29, to hold the buttons, and places them at
    // fixed positions from the left.
    f->NastaviPnlRazvrscanje(1);
    EXPECT_EQ(f->bar_height(), 29);
    EXPECT_EQ(f->bar_button_left("actNazaj"), 4);
    EXPECT_EQ(f->bar_button_left("actNaprej"), 97);
    f->NastaviPnlRazvrscanje(2);

    // The grid slides open and closes again.
    const int narrow = f->grid_panel()->width();
    f->ExpandGridDok();
    // The panel slides, so its width is only meaningful at the end. The counter grows with each
    // finished slide: 1 after opening, 2 after closing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->grid_animations() >= 1; }, kWait));
    EXPECT_TRUE(f->GridDokExpanded);
    EXPECT_GT(f->grid_panel()->width(), narrow);
    const QString shots = qEnvironmentVariable("SCANNING_SCREENSHOTS");
    if (!shots.isEmpty()) f->grab().save(shots + "/viewer_grid_expanded.png");
    f->CollapseGridDok();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->grid_animations() >= 2; }, kWait));
    EXPECT_FALSE(f->GridDokExpanded);
    EXPECT_EQ(f->grid_panel()->width(), narrow);

    // The ruler stays above the classification bar.
    f->move_ruler_to(100000);
    // A position far below the frame is pulled back to the limit, and a negative one further down
    // becomes 0.
    EXPECT_LE(f->ruler()->y(), f->ruler_top_limit());
    EXPECT_LE(f->ruler()->y() + f->ruler()->height(), f->height() - f->bar_height());
    EXPECT_TRUE(f->ruler_line()->isVisible());
    f->move_ruler_to(-50);
    EXPECT_EQ(f->ruler()->y(), 0);

    // Zoom stops growing at 300 %, shrinking still works.
    for (int i = 0; i < 60; ++i) f->ZoomStep(10);
    // Sixty steps of 10 would add 600. The bound is 310 and not 300 because the last step may pass
    // the limit: from 295 it would end at 305.
    EXPECT_LT(f->image_zoom(), 310);
    const int top = f->image_zoom();
    f->ZoomStep(-10);
    EXPECT_EQ(f->image_zoom(), top - 10);
    // Clears earlier messages, so the text compared at the end is the only one and comes from the
    // step past the last document.
    s.ui().clear_messages();
    f->NaslednjiDokument(0);
    ASSERT_TRUE(wait_loads(*f, 2));
    EXPECT_EQ(f->FId_Dok, 2);
    // Document 2 is the last in the list, so this call moves nowhere and tells the user instead.
    f->NaslednjiDokument(1);
    EXPECT_EQ(s.ui().take_message_texts(), QStringList{"Ste na zadnjem dokumentu"});
}

}  // namespace
}  // namespace zeter::scanning
