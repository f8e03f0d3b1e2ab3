// Reading the DHL invoice document.

#include "einvoice/tests/test_support.h"

#include <gtest/gtest.h>

namespace zeter::einvoice {
namespace {

using test::date;
using test::Read;

// Only the marker goes through arg(); the body is joined on afterwards, so a percent sign in a
// test's XML stays as written. The default marker contains the text that format detection looks
// for, and without it the document would not be taken for a DHL invoice.
QByteArray dhl(const QString& body, const char* marker = "AccountisXML_Invoice_1.0") {
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Invoice schemaVersion=\"%1\">")
                .arg(QLatin1String(marker)) +
            body + QStringLiteral("</Invoice>"))
        .toUtf8();
}

// Fills the %1 inside SellerParty below. The two CompanyID values differ so that the test can tell
// which one wins, and the blanks around several values show what gets trimmed. Address parts are
// told apart by the name attribute of Line, not by their position.
const char* const k_party =
    "<Party><PartyTaxScheme><CompanyID>VAT: si 12345678</CompanyID></PartyTaxScheme>"
    "<PartyTaxScheme><CompanyID>  SI87654321 </CompanyID></PartyTaxScheme></Party>"
    "<Address><AddressLine><Line name=\"name1\"> DHL Express </Line><Line name=\"name2\">(Slovenija) d.o.o.</Line>"
    "<Line name=\"address1\">Letališka cesta 32</Line><Line name=\"postCode\"> 1000 </Line>"
    "<Line name=\"city\">Ljubljana</Line></AddressLine></Address>";

TEST(DhlReader, ReadsHeaderPartiesAndLines) {
    const Read r(dhl(QStringLiteral("<ID>INV-1</ID><IssueDate>05/03/21</IssueDate>"
                                    "<LegalTotal><TaxInclusiveTotalAmount>122.12345</TaxInclusiveTotalAmount></LegalTotal>"
                                    "<PaymentMeans><PaymentDays>30</PaymentDays></PaymentMeans>"
                                    "<SellerParty>%1</SellerParty>"
                                    "<BuyerParty><Party><PartyTaxScheme><CompanyID>HR12345678901</CompanyID>"
                                    "</PartyTaxScheme></Party><Address><AddressLine><Line name=\"name1\">Kupec</Line>"
                                    "</AddressLine></Address></BuyerParty>"
                                    "<InvoiceLine><Item><Description>Express</Description><SurchargeDesc>Fuel</SurchargeDesc>"
                                    "</Item><InvoicedQuantity>2</InvoicedQuantity>"
                                    "<LineExtensionAmount2>100.10</LineExtensionAmount2>"
                                    "<Delivery><ActualDeliveryDateTime>2021-03-02</ActualDeliveryDateTime></Delivery>"
                                    "</InvoiceLine>"
                                    "<InvoiceLine><InvoicedQuantity>1</InvoicedQuantity></InvoiceLine>")
                         .arg(QString::fromUtf8(k_party))));
    ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
    // The reader keeps 2 here, although VerzijaeRacuna with its DHL test switched on tells this
    // marker apart as 21.
    EXPECT_EQ(r.reader.XmlSlog, 2);
    EXPECT_EQ(r.h().StRacuna, "INV-1");
    // 05/03/21 is read with the day first and a two-digit year, so it means 5 March and not 3 May.
    EXPECT_EQ(date(r.h().DatDokumenta), QDate(2021, 3, 5));
    // The due date is computed: 5 March plus 30 days is 26 days to the end of March and 4 more,
    // which gives 4 April.
    EXPECT_EQ(date(r.h().DatValute), QDate(2021, 4, 4));
    EXPECT_DOUBLE_EQ(r.h().Znesek, 122.1235);  // a currency amount: four decimals
    EXPECT_EQ(r.h().Posiljatelj.Davcna, "87654321");  // the last CompanyID
    // name1 and name2 are each trimmed and then joined with nothing between them, hence no blank
    // before the bracket.
    EXPECT_EQ(r.h().Posiljatelj.Naziv, "DHL Express(Slovenija) d.o.o.");
    EXPECT_EQ(r.h().Posiljatelj.Naslov, QString::fromUtf8("Letališka cesta 32"));
    EXPECT_EQ(r.h().Posiljatelj.Posta, "1000");
    // Only the SI prefix is cut from a tax number; the seller's is gone above, while HR stays part
    // of the number.
    EXPECT_EQ(r.h().Prejemnik.Davcna, "HR12345678901");
    EXPECT_EQ(r.h().Prejemnik.Naziv, "Kupec");
    // The header has no service date of its own in this document; the value comes from the
    // delivery date of the first line, written in ISO form.
    EXPECT_EQ(date(r.h().DatOpStoritve), QDate(2021, 3, 2));
    // No period is given either, and the field ends up equal to the issue date.
    EXPECT_EQ(date(r.h().DatObdobja), QDate(2021, 3, 5));
    ASSERT_EQ(r.lines().size(), 2);
    EXPECT_EQ(r.lines()[0].Vrstica, 1);
    // The item has both a Description and a SurchargeDesc, and the surcharge text is the one that
    // ends up in Opis1.
    EXPECT_EQ(r.lines()[0].Artikel.Opis1, "Fuel");
    EXPECT_DOUBLE_EQ(r.lines()[0].Kolicina, 2);
    EXPECT_DOUBLE_EQ(r.lines()[0].Vrednost, 100.10);
    EXPECT_EQ(r.lines()[1].Vrstica, 0);  // a line without Item has no number
}

// The seller in the first test also has a scheme word, but a later CompanyID hides it. Here it is
// the only one, so cutting both "VAT:" and "SI" is really checked.
TEST(DhlReader, TaxNumberAfterASchemeWordAndColon) {
    const Read r(dhl("<SellerParty><Party><PartyTaxScheme><CompanyID>VAT:SI12345678</CompanyID></PartyTaxScheme>"
                     "</Party></SellerParty>"));
    EXPECT_EQ(r.h().Posiljatelj.Davcna, "12345678");
}

TEST(DhlReader, PaymentDaysCountFromTheDocumentDateWhereverItStands) {
    // The payment means come first; the due date is still 30 days after 5 March 2021.
    const Read r(dhl("<PaymentMeans><PaymentDays>30</PaymentDays></PaymentMeans><IssueDate>05/03/2021</IssueDate>"));
    ASSERT_TRUE(r.h().blnAssigned);
    EXPECT_EQ(date(r.h().DatValute), QDate(2021, 4, 4));

    // A due date given after the days replaces them; days given after a date replace it.
    const Read date_last(dhl("<IssueDate>05/03/2021</IssueDate><PaymentMeans><PaymentDays>30</PaymentDays>"
                             "<PaymentDueDate>2021-03-20</PaymentDueDate></PaymentMeans>"));
    EXPECT_EQ(date(date_last.h().DatValute), QDate(2021, 3, 20));
    const Read days_last(dhl("<PaymentMeans><PaymentDueDate>20/03/2021</PaymentDueDate><PaymentDays>10</PaymentDays>"
                             "</PaymentMeans><IssueDate>05/03/2021</IssueDate>"));
    // The 10 days count from 5 March even though IssueDate comes last in the text, so the sum has
    // to wait until the document date is known.
    EXPECT_EQ(date(days_last.h().DatValute), QDate(2021, 3, 15));

    // Without a document date no due date is made up from day 0.
    const Read no_date(dhl("<PaymentMeans><PaymentDays>30</PaymentDays></PaymentMeans>"));
    // DatValute is compared as the raw number, where 0 stands for no date; the days that could not
    // be used leave one warning.
    EXPECT_EQ(no_date.h().DatValute, 0);
    EXPECT_EQ(no_date.reader.warnings().size(), 1);
}

// All three elements write the same field in document order, so the last one read wins, even when
// it sits inside an InvoiceLine.
TEST(DhlReader, InvoiceNumberIsTheLastOfIdAndAccountIds) {
    const Read r(dhl("<ID>A</ID><BuyerParty><SellerAssignedAccountID>B</SellerAssignedAccountID></BuyerParty>"
                     "<InvoiceLine><BuyerParty><SellerAssignedAccountID>C</SellerAssignedAccountID></BuyerParty>"
                     "</InvoiceLine>"));
    EXPECT_EQ(r.h().StRacuna, "C");
    const Read id_last(dhl("<BuyerParty><SellerAssignedAccountID>B</SellerAssignedAccountID></BuyerParty><ID>A</ID>"));
    EXPECT_EQ(id_last.h().StRacuna, "A");
}

TEST(DhlReader, BothKindsOfDocumentAreRead) {
    const Read global(dhl("<ID>G-1</ID>", "AccountisXML_GRE_Global_Invoice_2"));
    EXPECT_TRUE(global.h().blnAssigned);
    EXPECT_EQ(global.h().StRacuna, "G-1");
}

// The letters Č, Ž and ž are single bytes in this encoding and would not decode as UTF-8, so the
// name is right only if the declaration is followed. The marker stands in an attribute other than
// schemaVersion, which shows that its place does not matter.
TEST(DhlReader, Windows1250Declaration) {
    const QByteArray xml = test::cp1250(QString::fromUtf8(
        "<?xml version=\"1.0\" encoding=\"windows-1250\"?><Invoice a=\"AccountisXML_Invoice_\"><SellerParty><Address>"
        "<AddressLine><Line name=\"name1\">Čebelarstvo Žužek</Line></AddressLine></Address></SellerParty></Invoice>"));
    const Read r(xml);
    ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
    EXPECT_EQ(r.h().Posiljatelj.Naziv, QString::fromUtf8("Čebelarstvo Žužek"));
}

// The ID stands before the unclosed element, so a reader that filled the header while parsing
// would leave "1" behind.
TEST(DhlReader, ParseErrorReadsNothing) {
    const Read r(dhl("<ID>1</ID><broken>"));
    EXPECT_FALSE(r.h().blnAssigned);
    EXPECT_TRUE(r.h().StRacuna.isEmpty());
    EXPECT_FALSE(r.reader.error_text().isEmpty());
}

}  // namespace
}  // namespace zeter::einvoice
