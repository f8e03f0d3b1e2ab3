// The viewer's display commands over a real store: fitting and zooming, the OCR text and
// back, the searched word, the e-invoice view with its narrowest recipient group and its
// printout, the revision menu and the page buttons' right clicks.

#include "core/db/query.h"
#include "core/settings/settings.h"
#include "scanning/commands/print_documents.h"
#include "scanning/commands/shown_page_commands.h"
#include "scanning/commands/view_commands.h"
#include "scanning/settings/scanner_settings.h"
#include "scanning/store/store_sql.h"
#include "scanning/tests/viewer_fixture.h"
#include "scanning/pages/page_budget.h"
#include "scanning/viewer/image_pages.h"
#include "scanning/viewer/pdf_view.h"
#include "scanning/viewer/viewer_frame.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"
#include "testsupport/temp_tmpdir.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

using test::add_document;
using test::jpeg_bytes;

using test::kWait;

// A small UBL invoice with one line, 2 pieces at 50.00 making 100.00, and a payable amount of
// 122.00. The tests look for its number, R-2024-17, in the view and in the printed data, so a
// change here must be carried over to them.
QByteArray ubl_invoice() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Invoice xmlns=\"urn:oasis:names:tc:ubl:schema:xsd:Invoice-2\" "
           "xmlns:cac=\"urn:oasis:names:tc:ubl:schema:xsd:CommonAggregateComponents-2\" "
           "xmlns:cbc=\"urn:oasis:names:tc:ubl:schema:xsd:CommonBasicComponents-2\">"
           "<cbc:ID>R-2024-17</cbc:ID><cbc:IssueDate>2024-03-05</cbc:IssueDate>"
           "<cac:AccountingSupplierParty><cac:Party><cac:PartyName><cbc:Name>Dobavitelj d.o.o.</cbc:Name>"
           "</cac:PartyName></cac:Party></cac:AccountingSupplierParty>"
           "<cac:AccountingCustomerParty><cac:Party><cac:PartyName><cbc:Name>Kupec d.d.</cbc:Name></cac:PartyName>"
           "</cac:Party></cac:AccountingCustomerParty>"
           "<cac:LegalMonetaryTotal><cbc:PayableAmount currencyID=\"EUR\">122.00</cbc:PayableAmount>"
           "</cac:LegalMonetaryTotal>"
           "<cac:InvoiceLine><cbc:ID>1</cbc:ID><cbc:InvoicedQuantity unitCode=\"H87\">2</cbc:InvoicedQuantity>"
           "<cbc:LineExtensionAmount currencyID=\"EUR\">100.00</cbc:LineExtensionAmount>"
           "<cac:Item><cbc:Name>Svinčnik</cbc:Name></cac:Item>"
           "<cac:Price><cbc:PriceAmount currencyID=\"EUR\">50.00</cbc:PriceAmount></cac:Price></cac:InvoiceLine>"
           "</Invoice>";
}

// Gives each test its own temporary settings, store and host window. Members are destroyed in
// reverse order, so the host goes before the store and settings that its viewer works with.
class ViewCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The scanner settings are shared by the process, so each test starts again from the
        // defaults.
        scanner_settings() = TSkenerNastavitve();
        host.resize(1000, 700);
    }
    // Returns a viewer that has already loaded its first document. The frame is a child of host
    // but owned by the returned pointer; as a local of the test it is deleted before host, which
    // then no longer has it as a child.
    std::unique_ptr<TfrmSkenOgled2> shown_frame(int width = 1000) {
        auto f = std::make_unique<TfrmSkenOgled2>(&host);
        wire_shown_page_commands(*f);
        f->resize(width, 700);
        host.resize(width, 700);
        host.show();
        f->show();
        QString error;
        // The order by ID_DOK fixes the row numbers: focus_document_row(1) in the tests below
        // means the document with the second lowest id.
        auto q = store_query("select d.ID_DOK, d.OPOMBA, d.CRTNA_KODA from DOKUMENT d order by d.ID_DOK", {}, {}, &error);
        EXPECT_TRUE(q) << error.toStdString();
        f->PripraviPrikaz(q.get(), {.columns = {"ID_DOK", "OPOMBA"}, .best_fit = true});
        // Waits for both a counted load and open page rows, because the tests read memStrani
        // straight after this returns.
        EXPECT_TRUE(QTest::qWaitFor([&] { return f->document_loads() >= 1 && f->memStrani.active(); }, kWait));
        return f;
    }
    QString setting(const char* name) {
        // The fallback -1 keeps a zoom that was never stored apart from a stored 0, which the
        // fitting test expects.
        const QVariant fallback = QByteArray(name) == "SKEN_ZOOM" ? QVariant(-1) : QVariant(QString());
        return read_setting("Skeniranje", name, fallback, false, RegistryRoot::Default, true).toString();
    }

    zeter::test::TempTmpdir tmp;
    zeter::test::TempSettings settings;
    test::StoreDatabase s;
    QWidget host;
};

// Fitting to width stores type 1 and fitting to the page stores type 0. Either choice is checked
// on its action, and zooming by hand drops both the check mark and the ZoomPDF flag.
TEST_F(ViewCommands, FittingIsStoredAndAZoomEndsTheRefit) {
    add_document(s, 1, {}, 0, {{"a.pdf", test::make_pdf({"1", "2", "3"})}});
    auto f = shown_frame();
    ASSERT_EQ(f->active_tab_name(), "cxTabPDF");
    // Pages count from 0 here, so this is the last of the three. Starting away from the first page
    // lets the check below notice a jump back to the start.
    f->pdf_view()->go_to_page(2);
    f->action("actFitWidth")->trigger();
    EXPECT_EQ(setting("SKEN_ZOOM_TYPE"), "1");
    EXPECT_EQ(setting("SKEN_ZOOM"), "0");
    EXPECT_TRUE(f->action("actFitWidth")->isChecked());
    EXPECT_FALSE(f->action("actFitPage")->isChecked());
    EXPECT_TRUE(f->ZoomPDF);
    EXPECT_GT(f->pdf_view()->current_page(), 0);  // not on the first page: the view is not sent to the start
    f->action("actZoomIn")->trigger();
    EXPECT_FALSE(f->ZoomPDF);
    EXPECT_FALSE(f->action("actFitWidth")->isChecked());
    f->pdf_view()->go_to_page(0);
    f->action("actFitPage")->trigger();
    EXPECT_EQ(setting("SKEN_ZOOM_TYPE"), "0");
    EXPECT_TRUE(f->action("actFitPage")->isChecked());
    EXPECT_EQ(f->pdf_view()->current_page(), 0);
    // Without a page row nothing is fitted or stored.
    f->memStrani.close();
    // Fitting stores 0 or 1, so a 7 that survives shows that nothing was written.
    write_setting("Skeniranje", "SKEN_ZOOM_TYPE", "7", RegistryRoot::Default, true, true);
    f->action("actFitWidth")->trigger();
    EXPECT_EQ(setting("SKEN_ZOOM_TYPE"), "7");
    EXPECT_FALSE(f->action("actFitWidth")->isChecked());
}

// One action switches to the OCR text and back, and its tooltip names what the next trigger will
// show. The page buttons are then tried on a document of three pages.
TEST_F(ViewCommands, OcrTextAndSearchedWordAndPageButtons) {
    add_document(s, 1, {}, 0, {{"a.jpg", jpeg_bytes()}, {"b.jpg", jpeg_bytes()}, {"c.jpg", jpeg_bytes()}});
    auto f = shown_frame();
    ASSERT_EQ(f->active_tab_name(), "cxTabStran");
    QAction* ocr = f->action("actShowOCR");
    ocr->trigger();
    EXPECT_EQ(f->active_tab_name(), "cxTabTekst");
    EXPECT_EQ(ocr->toolTip(), "Prikaži izvirnik");
    ocr->trigger();
    EXPECT_EQ(f->active_tab_name(), "cxTabStran");
    EXPECT_EQ(ocr->toolTip(), "Prikaži OCR tekst oz. vizualizirane podatke eSlog");

    // Empties the recorder so that the count below covers this command alone.
    s.ui().clear_messages();
    f->action("actShowTextInTif")->trigger();
    ASSERT_EQ(s.ui().messages().size(), 1u);
    EXPECT_EQ(s.ui().last_message().text.trimmed(), "Iskana OCR beseda ni vpisana!");

    auto* next = f->findChild<QToolButton*>("btnNaslednjaStran");
    auto* previous = f->findChild<QToolButton*>("btnPrejsnjaStran");
    ASSERT_TRUE(next && previous);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(f->memStrani.field("STRAN").as_integer(), 2);
    // A right press goes to the end of the document in the button's direction, without waiting for
    // the release. After the left click has moved from page 1 to 2, it leads to 3, and the same
    // press on the previous button goes from 3 straight to 1, passing over 2.
    QTest::mousePress(next, Qt::RightButton);
    EXPECT_EQ(f->memStrani.field("STRAN").as_integer(), 3);
    QTest::mousePress(previous, Qt::RightButton);
    EXPECT_EQ(f->memStrani.field("STRAN").as_integer(), 1);
}

// The thumbnail strip is bounded in pages (no more pixels than one page of the budget): a
// document of more pages than it holds shows as many and says that the rest are left out;
// one within the bound shows every page.
TEST_F(ViewCommands, TheThumbnailStripIsBoundedAndSaysSo) {
    // Each thumbnail takes 160 x 220 = 35200 pixels, and room is how many of them the strip may
    // hold. The assertions check that this is a useful number and that together they stay within
    // the pixel limit of one page.
    const int room = thumbnail_strip_pages(QSize(160, 220));
    ASSERT_GT(room, 100);
    ASSERT_LE(qint64(room) * 160 * 220, kMaxPagePixels);
    // Five pages more than the strip holds, each just 8 x 8 pixels to keep the file small.
    add_document(s, 1, {}, 0, {{"veliko.tif", test::tiff_bytes(room + 5, 8, 8)}});
    add_document(s, 2, {}, 0, {{"malo.tif", test::tiff_bytes(3, 8, 8)}});
    auto f = shown_frame();
    auto* tabs = f->findChild<QTabWidget*>("cxPageStrani");
    auto* strip = f->findChild<QListWidget*>("cxTabPredogled");
    ASSERT_TRUE(tabs && strip);
    ASSERT_EQ(strip->iconSize(), QSize(160, 220));
    tabs->setCurrentWidget(strip);
    // The extra item is the note about the pages left out. With items counted from 0, the last
    // thumbnail is at room - 1 and the note at room.
    ASSERT_EQ(strip->count(), room + 1);
    EXPECT_EQ(strip->item(room - 1)->text(), QString::number(room));
    EXPECT_EQ(strip->item(room)->text(), QStringLiteral("Prikazanih je prvih %1 strani.").arg(room));

    // Leaves the strip before the document changes, since selecting a tab that is already current
    // gives no change signal.
    tabs->setCurrentIndex(0);
    // The counter is read before the row changes, so the wait ends on the new load and not on the
    // earlier one.
    const int loads = f->document_loads();
    f->focus_document_row(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->document_loads() > loads; }, kWait));
    tabs->setCurrentWidget(strip);
    ASSERT_EQ(strip->count(), 3);
    EXPECT_EQ(strip->item(2)->text(), "3");
}

// The frame is just 420 pixels wide, so the recipient group has to hold its minimum width against
// a lack of space. The print and the switch to the XML tab then start from the e-invoice tab.
TEST_F(ViewCommands, EInvoiceViewKeepsTheRecipientReadableAndPrintsFromItsTab) {
    add_document(s, 1, {}, 0, {{"racun.xml", ubl_invoice()}});
    auto f = shown_frame(420);
    // An e-invoice page opens its view by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->active_tab_name() == "cxTabMrkPredogled"; }, kWait));
    auto* number = f->findChild<QLineEdit*>("pdStevilka");
    ASSERT_TRUE(number);
    EXPECT_EQ(number->text(), "R-2024-17");
    EXPECT_EQ(f->mtbPos.record_count(), 1);  // the lines, for their export
    QGroupBox* recipient = nullptr;
    for (QGroupBox* g : f->findChildren<QGroupBox*>())
        if (g->title() == "Prejemnik") recipient = g;
    ASSERT_TRUE(recipient);
    EXPECT_GE(recipient->width(), kRecipientMinWidth);

    int printed = 0;
    ViewerPrintPorts ports;
    // Counts a call only if the data holds the invoice number, since && stops before the increment
    // otherwise. A result of 1 therefore shows both that printing happened once and that it got
    // this invoice.
    ports.print_einvoice = [&](const QByteArray& xml) { return xml.contains("R-2024-17") && ++printed > 0; };
    ViewerPrintPorts previous = set_viewer_print_ports(ports);
    print_shown_document(*f, true);
    // The ports are shared and this lambda refers to locals of the test, so the previous ones are
    // put back before anything is checked.
    set_viewer_print_ports(previous);
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(f->active_tab_name(), "cxTabMrkPredogled");

    // Triggered while the e-invoice view is open, the action leads to the XML tab.
    f->action("actMrkERac")->trigger();
    EXPECT_EQ(f->active_tab_name(), "cxTabXML");
}

// The eS key on a document without an invoice after one with it: no tab with the other
// document's data, a box that says why; the e-invoice tab's print without one says so too.
TEST_F(ViewCommands, EInvoiceViewNeverShowsAnotherDocumentsInvoice) {
    add_document(s, 1, {}, 0, {{"racun.xml", ubl_invoice()}});
    add_document(s, 2, {}, 0, {{"a.jpg", jpeg_bytes()}});
    auto f = shown_frame();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->active_tab_name() == "cxTabMrkPredogled"; }, kWait));
    auto* number = f->findChild<QLineEdit*>("pdStevilka");
    auto* issuer = f->findChild<QLineEdit*>("izdNaziv");
    ASSERT_TRUE(number && issuer);
    // Makes sure the first invoice really filled the fields; otherwise finding them empty later
    // would prove nothing.
    ASSERT_EQ(number->text(), "R-2024-17");

    const int loads = f->document_loads();
    f->focus_document_row(1);
    // Waits for the document id as well as the load count, so the checks below cannot run against
    // the first document.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->document_loads() > loads && f->FId_Dok == 2; }, kWait));
    // Remembers the tab chosen for the second document, because a refused e-invoice view must
    // leave it as it is.
    const QString tab = f->active_tab_name();
    ASSERT_NE(tab, "cxTabMrkPredogled");
    s.ui().clear_messages();
    f->action("actMrkERac")->trigger();
    EXPECT_EQ(f->active_tab_name(), tab);
    ASSERT_EQ(s.ui().messages().size(), 1u);
    EXPECT_TRUE(zeter::test::unwrapped(s.ui().last_message().text).contains(QString::fromUtf8("nima e-računa")))
        << s.ui().last_message().text.toStdString();
    EXPECT_EQ(number->text(), QString());
    EXPECT_EQ(issuer->text(), QString());
    EXPECT_EQ(f->mtbPos.record_count(), 0);  // nothing for the lines' export either

    // The tab shown by hand, empty: its print says that there is nothing to print.
    f->activate_tab("cxTabMrkPredogled");
    int printed = 0;
    ViewerPrintPorts ports;
    // Counts every call whatever data it gets, so 0 below means the print port was never reached.
    ports.print_einvoice = [&](const QByteArray&) { return ++printed > 0; };
    ViewerPrintPorts previous = set_viewer_print_ports(ports);
    s.ui().clear_messages();
    print_shown_document(*f, true);
    set_viewer_print_ports(previous);
    EXPECT_EQ(printed, 0);
    ASSERT_EQ(s.ui().messages().size(), 1u);
    EXPECT_TRUE(zeter::test::unwrapped(s.ui().last_message().text).contains(QString::fromUtf8("Ni e-računa za tiskanje")))
        << s.ui().last_message().text.toStdString();
}

// Two documents share one code as revisions 1 and 2. Their page counts differ, 3 against 1, so the
// number of page rows tells which revision is loaded.
TEST_F(ViewCommands, ARevisionOfTheMenuIsLoaded) {
    add_document(s, 1, "X0000021", 1, {{"a.jpg", jpeg_bytes()}, {"b.jpg", jpeg_bytes()}, {"c.jpg", jpeg_bytes()}});
    add_document(s, 2, "X0000021", 2, {{"d.jpg", jpeg_bytes()}});
    auto f = shown_frame();
    // The viewer opens on revision 2 with its single page, although document 1 comes first in the
    // query.
    ASSERT_EQ(f->memStrani.record_count(), 1);
    ASSERT_EQ(f->revision_items.size(), 2);
    // The revision is the leading number of the caption, with or without the & of a menu shortcut,
    // and may have more than one digit. An empty caption gives 0.
    EXPECT_EQ(revision_of_caption("&1 05.03.2024"), 1);
    EXPECT_EQ(revision_of_caption("12 05.03.2024"), 12);
    EXPECT_EQ(revision_of_caption(""), 0);
    QString first;
    // Looks the caption up by its revision, so the test does not depend on the order of the menu
    // items.
    for (const QString& c : f->revision_items)
        if (revision_of_caption(c) == 1) first = c;
    ASSERT_FALSE(first.isEmpty());
    // The & is put in front as in a menu caption, so the click handler has to cope with it.
    bcx_RevClick(*f, "&" + first);
    EXPECT_EQ(f->memStrani.record_count(), 3);
    EXPECT_EQ(f->memStrani.field("ID_DOK").as_integer(), 1);
    EXPECT_EQ(f->findChild<QLabel*>("LRev")->text(), "R1");
}

}  // namespace
}  // namespace zeter::scanning
