// The e-invoice preview and its printout: e-SLOG 2.0 and UBL invoices, a credit note,
// an invoice embedded in a PDF, rejected texts and a cancelled output dialog.

#include "scanning/einvoice_view/invoice_lines_export.h"
#include "scanning/einvoice_view/invoice_preview.h"
#include "scanning/einvoice_view/invoice_visualisation.h"
#include "scanning/tests/store_fixture.h"

#include "core/system/open_with_program.h"
#include "einvoice/reader/e_invoice_reader.h"
#include "printing/register_printing.h"
#include "forms/interfaces/report_object.h"
#include "paramdialog/testing/ekran_script.h"

#include <QLabel>
#include <QUrl>
#include <zip.h>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace zeter::scanning {
namespace {

// Builds a UBL document with one line for either root. With "CreditNote" the line becomes
// CreditNoteLine and its quantity CreditedQuantity; other roots get the invoice names. The type
// element and the notes are inserted as raw markup, so an empty string simply leaves them out, and
// the number must contain no characters that XML would need escaped.
QByteArray ubl(const char* root, const QString& type_element, const QString& number, const QString& notes) {
    const QString r = QString::fromLatin1(root);
    const QString line = r == "CreditNote" ? "CreditNoteLine" : "InvoiceLine";
    const QString qty = r == "CreditNote" ? "CreditedQuantity" : "InvoicedQuantity";
    // One arg call fills both places of %1, the root's name and its namespace, so the two cannot
    // differ. It applies to the opening literal alone; the rest is joined with plus signs. The
    // amounts agree with each other: 2 pieces at 50.00 make 100.00, 22 percent of that is 22.00,
    // and 122.00 is payable.
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<%1 "
                           "xmlns=\"urn:oasis:names:tc:ubl:schema:xsd:%1-2\" "
                           "xmlns:cac=\"urn:oasis:names:tc:ubl:schema:xsd:CommonAggregateComponents-2\" "
                           "xmlns:cbc=\"urn:oasis:names:tc:ubl:schema:xsd:CommonBasicComponents-2\">")
                .arg(r) +
            "<cbc:ID>" + number + "</cbc:ID><cbc:IssueDate>2024-03-05</cbc:IssueDate>"
            "<cbc:DueDate>2024-04-04</cbc:DueDate>" + type_element + notes +
            "<cac:AccountingSupplierParty><cac:Party><cac:PartyName><cbc:Name>Dobavitelj d.o.o.</cbc:Name></cac:PartyName>"
            "<cac:PostalAddress><cbc:StreetName>Glavna 1</cbc:StreetName><cbc:CityName>Ljubljana</cbc:CityName>"
            "<cbc:PostalZone>1000</cbc:PostalZone><cac:Country><cbc:IdentificationCode>SI</cbc:IdentificationCode>"
            "</cac:Country></cac:PostalAddress><cac:PartyTaxScheme><cbc:CompanyID>SI12345678</cbc:CompanyID>"
            "<cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme></cac:Party>"
            "</cac:AccountingSupplierParty>"
            "<cac:AccountingCustomerParty><cac:Party><cac:PartyName><cbc:Name>Kupec d.d.</cbc:Name></cac:PartyName>"
            "<cac:PostalAddress><cbc:StreetName>Stranska 2</cbc:StreetName><cbc:CityName>Maribor</cbc:CityName>"
            "<cbc:PostalZone>2000</cbc:PostalZone></cac:PostalAddress><cac:PartyTaxScheme>"
            "<cbc:CompanyID>SI87654321</cbc:CompanyID><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme>"
            "</cac:PartyTaxScheme></cac:Party></cac:AccountingCustomerParty>"
            "<cac:TaxTotal><cbc:TaxAmount currencyID=\"EUR\">22.00</cbc:TaxAmount></cac:TaxTotal>"
            "<cac:LegalMonetaryTotal><cbc:PayableAmount currencyID=\"EUR\">122.00</cbc:PayableAmount>"
            "</cac:LegalMonetaryTotal>"
            "<cac:" + line + "><cbc:ID>1</cbc:ID><cbc:" + qty + " unitCode=\"H87\">2</cbc:" + qty + ">"
            "<cbc:LineExtensionAmount currencyID=\"EUR\">100.00</cbc:LineExtensionAmount>"
            "<cac:Item><cbc:Name>Svinčnik</cbc:Name><cac:SellersItemIdentification><cbc:ID>ART-7</cbc:ID>"
            "</cac:SellersItemIdentification><cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>22</cbc:Percent>"
            "<cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:ClassifiedTaxCategory></cac:Item>"
            "<cac:Price><cbc:PriceAmount currencyID=\"EUR\">50.00</cbc:PriceAmount></cac:Price></cac:" + line + ">"
            "</" + r + ">")
        .toUtf8();
}

// A document with a header, two parties and a total, but no invoice lines. The preview test
// expects the SE party in the issuer's fields and the BY party in the recipient's, and type 380 to
// be labelled as an invoice.
QByteArray eslog20() {
    return QByteArray(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Invoice xmlns=\"urn:eslog:2.00\"><M_INVOIC Id=\"data\">"
        "<S_BGM><C_C002><D_1001>380</D_1001></C_C002><C_C106><D_1004>ES-2024-9</D_1004></C_C106></S_BGM>"
        "<S_DTM><C_C507><D_2005>137</D_2005><D_2380>2024-06-01</D_2380></C_C507></S_DTM>"
        "<G_SG2><S_NAD><D_3035>SE</D_3035><C_C080><D_3036>Izdajatelj eSlog</D_3036></C_C080><C_C059>"
        "<D_3042>Cesta 5</D_3042></C_C059><D_3164>Celje</D_3164><D_3251>3000</D_3251></S_NAD></G_SG2>"
        "<G_SG2><S_NAD><D_3035>BY</D_3035><C_C080><D_3036>Prejemnik eSlog</D_3036></C_C080><C_C059>"
        "<D_3042>Pot 3</D_3042></C_C059><D_3164>Kranj</D_3164><D_3251>4000</D_3251></S_NAD></G_SG2>"
        "<G_SG50><S_MOA><C_C516><D_5025>9</D_5025><D_5004>61.00</D_5004></C_C516></S_MOA></G_SG50>"
        "</M_INVOIC></Invoice>");
}

// Records the cells and lines of a printout.
class CellReport : public PForm {
public:
    // Both pointers are borrowed and must outlive the report. Since the results live outside the
    // object, a test can still read them after the printing code has destroyed its report.
    explicit CellReport(QStringList* lines, QString* title) : lines_(lines), title_(title) {}
    // Only the title is kept; returning true lets the printout go on.
    bool Init(int, int, const QString& title, const QString&, bool) override {
        *title_ = title;
        return true;
    }
    // A cell becomes text@position/width, with a final b for any weight other than zero.
    // "Izdajatelj:" at 10, 40 wide and bold, is recorded as "Izdajatelj:@10/40b".
    void AddLeftCell(const QString& text, int weight, double position, double width, double, const QString&, double,
                     int) override {
        current_ << QString("%1@%2/%3%4").arg(text).arg(position).arg(width).arg(weight ? "b" : "");
    }
    // The leading > is what tells a right-aligned cell from a left one in the expected texts.
    void AddRightCell(const QString& text, int weight, double position, double width, double, const QString&, double,
                      int) override {
        current_ << QString(">%1@%2/%3%4").arg(text).arg(position).arg(width).arg(weight ? "b" : "");
    }
    // Cells reach the result only here, joined into one entry per printed row. A new line without
    // cells before it adds no entry, so blank rows cannot be seen in the record.
    void NewLine(int) override {
        if (!current_.isEmpty()) *lines_ << current_.join(" | ");
        current_.clear();
    }
    // Rules go straight into the result and do not pass through the pending row. A rule drawn
    // before the row is ended would therefore stand ahead of that row's cells.
    void PrintRule(QChar c, const QString&, double position, double width, QChar, double, int, const QString&) override {
        *lines_ << QString("rule %1 %2/%3").arg(c).arg(position).arg(width);
    }
    void PrintWrappedText(const QString& text, QChar, double x, double, double width, double, int, const QString&) override {
        *lines_ << QString("wrap %1@%2/%3").arg(text).arg(x).arg(width);
    }
    void PrintLeftLine(const QString& text) override { *lines_ << text; }
    // The marker lets a test check that the printout was ended, and that nothing was recorded
    // after it.
    bool Finish() override { *lines_ << "finish"; return true; }
    void EndListing() override {}

private:
    QStringList* lines_;
    QString* title_;
    // The cells of the row not yet ended; without a closing NewLine they never show up in the
    // result.
    QStringList current_;
};

QByteArray pdf_with_attachment(const QByteArray& pdf, const QString& name, const QByteArray& data) {
    QPDF q;
    // QPDF reads from this buffer without taking a copy, so the bytes have to live as long as q
    // does. The parameter outlives it.
    q.processMemoryFile("x.pdf", pdf.constData(), size_t(pdf.size()));
    QPDFEmbeddedFileDocumentHelper efdh(q);
    auto ef = QPDFEFStreamObjectHelper::createEFStream(q, data.toStdString());
    auto fs = QPDFFileSpecObjectHelper::createFileSpec(q, name.toStdString(), ef);
    // The key in the table of embedded files is the same name that the file specification carries.
    efdh.replaceEmbeddedFile(name.toStdString(), fs);
    QPDFWriter w(q);
    // The output target has to be set before write, and the buffer can be fetched only after it.
    w.setOutputMemory();
    w.write();
    auto b = w.getBufferSharedPointer();
    // The length is passed along because a PDF may contain zero bytes, and the bytes are copied
    // since b is released on return.
    return QByteArray(reinterpret_cast<const char*>(b->getBuffer()), qsizetype(b->getSize()));
}

// Each note starts with a code between two # signs, followed by the text meant for the reader.
const QString kNotes = "<cbc:Note>#AAI#Plačilo v 30 dneh</cbc:Note><cbc:Note>#ZZZ#Hvala za nakup</cbc:Note>";

TEST(InvoicePreview, FillsFromUblAndESlogAndLabelsCreditNotes) {
    // The same preview is filled again and again, so every later check also shows that the values
    // of the document before were replaced.
    TInvoicePreview preview;
    ASSERT_TRUE(preview.FillInvoicePreview(ubl("Invoice", "<cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>", "R-15", kNotes)));
    EXPECT_EQ(preview.izdNaziv->text(), "Dobavitelj d.o.o.");
    EXPECT_EQ(preview.preNaziv->text(), "Kupec d.d.");
    EXPECT_EQ(preview.lblDok->text(), "Račun št.");
    EXPECT_EQ(preview.pdStevilka->text(), "R-15");
    // The ISO date 2024-03-05 of the document is shown with the day first.
    EXPECT_EQ(preview.pdDatumDok->text(), "05.03.2024");
    EXPECT_EQ(preview.pdDatumZapadlosti->text(), "04.04.2024");
    EXPECT_FALSE(preview.izdDS->text().isEmpty());
    // The document has SI87654321; the field shows the number without its country prefix.
    EXPECT_EQ(preview.preDS->text(), "87654321");
    ASSERT_EQ(preview.mtbPos.record_count(), 1);
    // Fields are read from the current record, so the table is set to its first one before the
    // reads.
    preview.mtbPos.first();
    EXPECT_EQ(preview.mtbPos.field("SIFRA_ARTIKLA").as_string(), "ART-7");
    EXPECT_EQ(preview.mtbPos.field("OPIS").as_string(), "Svinčnik");
    // This is the line's amount without tax, not the 122.00 payable.
    EXPECT_DOUBLE_EQ(preview.mtbPos.field("VREDNOST").value().toDouble(), 100.0);
    // Notes without a kind of their own go to the third memo.
    EXPECT_TRUE(preview.memoZZZ->toPlainText().contains("Hvala za nakup"));
    // The preview is never shown here, so isVisible would be false for both memos. isVisibleTo
    // asks instead whether the memo would appear once the preview does.
    EXPECT_FALSE(preview.memoAAI->isVisibleTo(&preview));
    EXPECT_TRUE(preview.memoZZZ->isVisibleTo(&preview));

    // No type code is given, so the root element alone has to lead to the credit note label.
    ASSERT_TRUE(preview.FillInvoicePreview(ubl("CreditNote", {}, "D-3", {})));
    EXPECT_EQ(preview.lblDok->text(), "Dobropis št.");
    EXPECT_EQ(preview.pdStevilka->text(), "D-3");

    ASSERT_TRUE(preview.FillInvoicePreview(eslog20()));
    EXPECT_EQ(preview.pdStevilka->text(), "ES-2024-9");
    EXPECT_EQ(preview.izdNaziv->text().trimmed(), "Izdajatelj eSlog");
    EXPECT_EQ(preview.preNaziv->text().trimmed(), "Prejemnik eSlog");
    // The label has to change back after the credit note.
    EXPECT_EQ(preview.lblDok->text(), "Račun št.");

    // A picture of the filled preview when screenshots are asked for.
    preview.FillInvoicePreview(ubl("Invoice", "<cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>", "R-15", kNotes));
    preview.resize(1100, 700);
    // grab paints the widget into a picture without a window being shown, and the check for a null
    // picture runs even when no screenshot is saved.
    const QImage shot = preview.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    if (const QString folder = qEnvironmentVariable("ZETER_SCREENSHOTS"); !folder.isEmpty())
        shot.save(folder + "/predogled_racuna.png");
    ASSERT_TRUE(preview.FillInvoicePreview(eslog20()));

    // A text the reader rejects leaves nothing of the document shown before.
    ASSERT_TRUE(preview.FillInvoicePreview(ubl("Invoice", {}, "R-16", kNotes)));
    // Makes sure there are lines to lose; otherwise the empty table expected below would prove
    // nothing.
    ASSERT_GT(preview.mtbPos.record_count(), 0);
    EXPECT_FALSE(preview.FillInvoicePreview("<nekaj>ni račun</nekaj>"));
    for (QLineEdit* e : {preview.pdStevilka, preview.izdNaziv, preview.preNaziv, preview.pdZnesek, preview.pdDatumDok})
        EXPECT_EQ(e->text(), QString()) << e->objectName().toStdString();
    EXPECT_EQ(preview.mtbPos.record_count(), 0);
    // The grid is checked apart from the table, as a cleared table could still leave old rows in
    // the view.
    EXPECT_EQ(preview.tvDat->model()->rowCount(), 0);
}

TEST(InvoicePreview, TheEmbeddedInvoiceWinsOverAnXmlPage) {
    // The two documents differ in their number, so comparing the bytes tells which source the
    // search took.
    const QByteArray embedded = ubl("Invoice", {}, "VGRAJEN", {});
    const QByteArray page_xml = ubl("Invoice", {}, "STRAN", {});
    const QByteArray pdf = pdf_with_attachment(test::make_pdf({"Račun"}), "RACUN.xml", embedded);
    const std::vector<InvoicePage> pages{{"racun.pdf", pdf}, {"racun.xml", page_xml}};
    EXPECT_EQ(find_e_invoice(pages, 0, true), embedded);
    EXPECT_EQ(find_e_invoice(pages, 0, false), page_xml);  // the printout does not look into the PDF
    // Being XML is not enough: "<x/>" is no invoice, and the search ends without a result.
    EXPECT_EQ(find_e_invoice({{"a.pdf", test::make_pdf({"x"})}, {"b.xml", "<x/>"}}, 0, true), std::nullopt);
    EXPECT_EQ(find_e_invoice({{"a.pdf", test::make_pdf({"x"})}}, 0, true), std::nullopt);
    // With no pages at all the start index 0 is already out of range, and the answer is still an
    // empty optional.
    EXPECT_EQ(find_e_invoice({}, 0, true), std::nullopt);
}

TEST(InvoicePreview, EveryXmlPageIsTriedWithTheReader) {
    const QByteArray good = ubl("Invoice", {}, "DOBER", {});
    // Looks like an invoice (its markers are there), but the reader finds no header in it.
    const QByteArray broken = good.left(good.indexOf("<cbc:ID>"));
    // The cut falls at the first cbc:ID, the one with the document number, so what remains is the
    // XML declaration and an opened root element with its namespaces.
    ASSERT_FALSE(broken.isEmpty());
    QString why;
    // The rejected first page must not end the search.
    EXPECT_EQ(find_e_invoice({{"a.xml", broken}, {"b.xml", good}}, 0, true, &why), good);
    // The search starts at the picture in the middle, and the only readable invoice is the third
    // page.
    EXPECT_EQ(find_e_invoice({{"a.xml", broken}, {"b.jpg", "x"}, {"c.xml", good}}, 1, false), good);
    const QByteArray pdf_broken = pdf_with_attachment(test::make_pdf({"Račun"}), "racun.xml", broken);
    // Here the attachment has precedence but cannot be read, so the XML page after it is used.
    EXPECT_EQ(find_e_invoice({{"r.pdf", pdf_broken}, {"b.xml", good}}, 0, true), good);

    // None: the reason names what was tried.
    EXPECT_EQ(find_e_invoice({{"a.xml", broken}}, 0, true, &why), std::nullopt);
    EXPECT_TRUE(why.contains("a.xml")) << why.toStdString();
    // A page that is neither XML nor PDF gives another reason than a rejected XML, and an empty
    // document gives a third one.
    EXPECT_EQ(find_e_invoice({{"a.jpg", "x"}}, 0, true, &why), std::nullopt);
    EXPECT_TRUE(why.startsWith(QString::fromUtf8("Dokument nima e-računa"))) << why.toStdString();
    EXPECT_EQ(find_e_invoice({}, 0, true, &why), std::nullopt);
    EXPECT_EQ(why, "Dokument nima strani.");
}

TEST(InvoicePrintout, CellsRulesAndTotals) {
    einvoice::TvESlog reader;
    reader.ParsajXml(ubl("CreditNote", {}, "D-3", kNotes));
    // The printout below takes its data from this reader, so a failed parse stops the test here
    // with the reader's own message.
    ASSERT_TRUE(reader.bufHeader.blnAssigned) << reader.error_text().toStdString();
    QStringList lines;
    QString title;
    CellReport report(&lines, &title);
    ASSERT_TRUE(print_invoice_cells(reader, report));
    const QString all = lines.join('\n');
    EXPECT_TRUE(lines.contains("Izdajatelj:@10/40b")) << all.toStdString();
    EXPECT_TRUE(lines.contains("Dobavitelj d.o.o.@15/175"));
    // Both cells stand in one entry, which proves they were printed on the same row: the number on
    // the left, the date right-aligned from 120 with a width of 70.
    EXPECT_TRUE(all.contains("Dobropis: D-3@15/100 | >Datum: 05.03.2024@120/70")) << all.toStdString();
    EXPECT_TRUE(all.contains("ART-7@10/20 | Svinčnik@35/100"));
    EXPECT_TRUE(all.contains("Skupaj@10/20b"));
    EXPECT_EQ(lines.count("rule - 10/190"), 2);  // after the header and the one line
    // A credit note's number must not also be printed under the invoice caption.
    EXPECT_FALSE(all.contains("Račun: "));

    // Through the dialog: the chosen output, the title; a cancelled dialog prints nothing.
    auto previous = set_report_object_factory([&] { return std::make_unique<CellReport>(&lines, &title); });
    // The answers are queued before the printing calls because each call returns only once its
    // dialog has been answered. The first step accepts with F9, the second cancels with Esc.
    zeter::test::EkranScript script;
    script.then([](zeter::test::EkranDriver& d) {
        EXPECT_EQ(d.dialog().windowTitle(), "Izbira tiskalnika");
        d.f9();
    });
    script.then([](zeter::test::EkranDriver& d) { d.esc(); });
    // The reports made by the factory write into this same list, so the rows of the direct
    // printout have to go first.
    lines.clear();
    EXPECT_TRUE(PrintInvoiceVisualisation(ubl("Invoice", {}, "R-9", {})));
    EXPECT_EQ(title, "Izpis Merko vizualizacije Eslog računa R-9");
    EXPECT_EQ(lines.last(), "finish");
    lines.clear();
    EXPECT_FALSE(PrintInvoiceVisualisation(ubl("Invoice", {}, "R-9", {})));
    EXPECT_TRUE(lines.isEmpty());
    // The text is rejected before a dialog comes up: the script has no step left for one, and the
    // count below stays at two.
    EXPECT_FALSE(PrintInvoiceVisualisation("<ni>racun</ni>"));
    EXPECT_EQ(script.played(), 2);
    // The factory in use refers to the local list and title, so the one from before is put back
    // before they go out of scope.
    set_report_object_factory(std::move(previous));
}

// The texts of a workbook's sheet and shared strings.
QByteArray workbook_text(const QString& path) {
    // An xlsx file is a zip archive, and its XML is searched here as raw bytes. An archive that
    // cannot be opened gives an empty result, which then fails the caller's check for an expected
    // text.
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!z) return {};
    QByteArray out;
    // Cell texts may be stored in the shared strings or within the sheet itself, so both are
    // gathered, and a part that is absent is passed over.
    for (const char* name : {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"}) {
        zip_file_t* f = zip_fopen(z, name, 0);
        if (!f) continue;
        char buffer[4096];
        // zip_fread gives the number of bytes read, 0 at the end and a negative value on an error,
        // so the loop stops in either case.
        zip_int64_t n;
        while ((n = zip_fread(f, buffer, sizeof buffer)) > 0) out.append(buffer, qsizetype(n));
        zip_fclose(f);
    }
    zip_close(z);
    return out;
}

TEST(InvoiceLinesExport, PostavkeOrARandomNameBesideALockFile) {
    register_printing();
    QList<QUrl> opened;
    // Collects the addresses instead of opening them, and lets the test compare the opened file
    // with the one reported by the export.
    const DesktopOpener previous = set_desktop_opener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    QTemporaryDir folder;
    TInvoicePreview preview;
    // The preview has not been filled yet. The null pointer shows that the file name need not be
    // asked for.
    EXPECT_FALSE(export_invoice_lines(preview, nullptr, folder.path()));  // no lines: nothing
    ASSERT_TRUE(preview.FillInvoicePreview(ubl("Invoice", {}, "R-1", {})));
    QString file;
    ASSERT_TRUE(export_invoice_lines(preview, &file, folder.path()));
    EXPECT_EQ(file, folder.filePath("Postavke.xlsx"));
    const QByteArray text = workbook_text(file);
    EXPECT_TRUE(text.contains("ART-7")) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains("Svinčnik"));
    // Exactly one opening so far also confirms that the refused export of the empty preview opened
    // nothing.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toLocalFile(), file);

    QFile lock(folder.filePath(".~lock.Postavke.xlsx#"));
    // Creating the file is enough, as nothing is written into it. "Postavke.xlsx" itself is not
    // locked in this test.
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    QString second;
    ASSERT_TRUE(export_invoice_lines(preview, &second, folder.path()));
    EXPECT_NE(second, file);
    EXPECT_TRUE(QFileInfo(second).fileName().startsWith("Postavke ")) << second.toStdString();
    EXPECT_TRUE(second.endsWith(".xlsx"));
    // The file under the random name has to be a full workbook with the same lines, not just a
    // reserved name.
    EXPECT_TRUE(workbook_text(second).contains("ART-7"));
    set_desktop_opener(previous);
}

}  // namespace
}  // namespace zeter::scanning
