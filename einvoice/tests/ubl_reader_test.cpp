// Reading UBL: the rules of the reader on small documents.

#include "einvoice/binding/ubl_binding.h"
#include "einvoice/tests/test_support.h"

#include <gtest/gtest.h>

namespace zeter::einvoice {
namespace {

using test::date;
using test::Read;

// Wraps a fragment in a complete document, with the root's name used in the opening tag, the
// default namespace and the closing tag. The body is joined with + after arg() has run, so a
// percent sign in it is not taken for a place marker. Fragments can use cac and cbc freely, as
// both are declared here.
QByteArray ubl(const QString& body, const char* root = "Invoice") {
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<%1 "
                           "xmlns=\"" TEST_UBL_URN "%1-2\" "
                           "xmlns:cac=\"" TEST_UBL_URN "CommonAggregateComponents-2\" "
                           "xmlns:cbc=\"" TEST_UBL_URN "CommonBasicComponents-2\">")
                .arg(QLatin1String(root)) +
            body + QStringLiteral("</%1>").arg(QLatin1String(root)))
        .toUtf8();
}

// The result has no namespace declaration of its own, so it has meaning only inside a document,
// such as one made by ubl(), that declares cac.
QString invoice_line(const QString& inner) { return "<cac:InvoiceLine>" + inner + "</cac:InvoiceLine>"; }

// A missing, empty, non-numeric or zero code falls back to 380, while a usable one such as 386 is
// kept.
TEST(UblReader, DocumentTypeCode) {
    struct Case {
        const char* body;
        int expected;
    } cases[] = {
        {"<cbc:InvoiceTypeCode>386</cbc:InvoiceTypeCode>", 386},
        {"<cbc:InvoiceTypeCode></cbc:InvoiceTypeCode>", 380},
        {"<cbc:InvoiceTypeCode>0</cbc:InvoiceTypeCode>", 380},
        {"<cbc:InvoiceTypeCode>x</cbc:InvoiceTypeCode>", 380},
        {"", 380},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const Read r(ubl(QString::fromLatin1(c.body)));
        // The reader's error text goes into the message, since a bare false would not say why the
        // document was refused.
        ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
        EXPECT_EQ(r.h().VrstaRacuna, c.expected);
    }
}

// The root decides which elements count. Under CreditNote the InvoiceLine with ID 9 is passed
// over, and inside the CreditNoteLine the quantity is the credited 3, not the invoiced 99.
TEST(UblReader, CreditNote) {
    const Read r(ubl("<cbc:ID>CN-1</cbc:ID><cbc:DueDate>2024-05-01</cbc:DueDate>"
                     "<cac:CreditNoteLine><cbc:ID>4</cbc:ID><cbc:CreditedQuantity unitCode=\"HUR\">3</cbc:CreditedQuantity>"
                     "<cbc:InvoicedQuantity>99</cbc:InvoicedQuantity></cac:CreditNoteLine>"
                     "<cac:InvoiceLine><cbc:ID>9</cbc:ID></cac:InvoiceLine>",
                     "CreditNote"));
    ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
    EXPECT_EQ(r.reader.XmlSlog, 3);
    // The document has no type code at all, so 381 follows from the root, where an invoice would
    // get 380.
    EXPECT_EQ(r.h().VrstaRacuna, 381);
    EXPECT_EQ(r.h().DatValute, 0);  // a credit note has no due date
    ASSERT_EQ(r.lines().size(), 1);
    // The line keeps the ID written in the document, 4, although it is the first line read.
    EXPECT_EQ(r.lines()[0].Vrstica, 4);
    EXPECT_DOUBLE_EQ(r.lines()[0].Kolicina, 3);
    EXPECT_EQ(r.lines()[0].Enota, "Ura");
}

// The price is divided by its base quantity and rounded to six decimals: 10 / 100 gives 0.1 and 1
// / 3 gives 0.333333. A base quantity of 0 or an empty one leaves the price undivided. The last
// two rows stand on either side of the rounding limit: 0.00000049 drops to 0, 0.0000005 rises to
// 0.000001.
TEST(UblReader, PricePerBaseQuantity) {
    struct Case {
        const char* price;
        double cena;
    } cases[] = {
        {"<cbc:PriceAmount>10</cbc:PriceAmount><cbc:BaseQuantity>100</cbc:BaseQuantity>", 0.1},
        {"<cbc:PriceAmount>10</cbc:PriceAmount><cbc:BaseQuantity>0</cbc:BaseQuantity>", 10},
        {"<cbc:PriceAmount>10</cbc:PriceAmount><cbc:BaseQuantity></cbc:BaseQuantity>", 10},
        {"<cbc:PriceAmount>1</cbc:PriceAmount><cbc:BaseQuantity>3</cbc:BaseQuantity>", 0.333333},
        {"<cbc:PriceAmount>0.00000049</cbc:PriceAmount>", 0},
        {"<cbc:PriceAmount>0.0000005</cbc:PriceAmount>", 0.000001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        const Read r(ubl(invoice_line(QStringLiteral("<cac:Price>%1</cac:Price>").arg(QLatin1String(c.price)))));
        ASSERT_EQ(r.lines().size(), 1);
        // The comparison allows only a few units in the last binary place, so an unrounded third
        // would fail here.
        EXPECT_DOUBLE_EQ(r.lines()[0].Cena, c.cena);
    }
}

// The percentage comes first from the amounts, rounded to two decimals: 5 of 50 gives 10, and 1 of
// 3 gives 33.33. Without a usable base amount the factor decides: up to 1 it is a fraction, so
// 0.15 gives 15 and 1 gives 100, while above 1 it is already a percentage, so 2.5 stays 2.5. A
// charge gives 0, and so does an amount with neither base nor factor. "false", "FALSE" and "0" all
// mark an allowance.
TEST(UblReader, Discounts) {
    struct Case {
        // The content of a single InvoiceLine, so that an allowance can be placed on the line
        // itself or inside its price.
        const char* line;
        double rabat;
    } cases[] = {
        {"<cac:AllowanceCharge><cbc:ChargeIndicator>false</cbc:ChargeIndicator>"
         "<cbc:MultiplierFactorNumeric>0.15</cbc:MultiplierFactorNumeric></cac:AllowanceCharge>",
         15},
        {"<cac:AllowanceCharge><cbc:ChargeIndicator>FALSE</cbc:ChargeIndicator><cbc:Amount>5</cbc:Amount>"
         "<cbc:BaseAmount>50</cbc:BaseAmount></cac:AllowanceCharge>",
         10},
        {"<cac:AllowanceCharge><cbc:ChargeIndicator>0</cbc:ChargeIndicator><cbc:Amount>1</cbc:Amount>"
         "<cbc:BaseAmount>3</cbc:BaseAmount></cac:AllowanceCharge>",
         33.33},
        // EN 16931 writes the percentage as the factor, beside the amounts it comes from.
        {"<cac:AllowanceCharge><cbc:ChargeIndicator>false</cbc:ChargeIndicator>"
         "<cbc:AllowanceChargeReasonCode>95</cbc:AllowanceChargeReasonCode>"
         "<cbc:MultiplierFactorNumeric>10</cbc:MultiplierFactorNumeric>"
         "<cbc:Amount currencyID=\"EUR\">12.00</cbc:Amount><cbc:BaseAmount currencyID=\"EUR\">120.00</cbc:BaseAmount>"
         "</cac:AllowanceCharge>",
         10},
        // The amounts say it exactly whatever the factor.
        {"<cac:AllowanceCharge><cbc:ChargeIndicator>false</cbc:ChargeIndicator>"
         "<cbc:MultiplierFactorNumeric>0.15</cbc:MultiplierFactorNumeric>"
         "<cbc:Amount>5</cbc:Amount><cbc:BaseAmount>50</cbc:BaseAmount></cac:AllowanceCharge>",
         10},
        {"<cac:AllowanceCharge><cbc:ChargeIndicator>false</cbc:ChargeIndicator>"
         "<cbc:MultiplierFactorNumeric>10</cbc:MultiplierFactorNumeric></cac:AllowanceCharge>",
         10},
        {"<cac:AllowanceCharge><cbc:ChargeIndicator>false</cbc:ChargeIndicator>"
         "<cbc:MultiplierFactorNumeric>2.5</cbc:MultiplierFactorNumeric></cac:AllowanceCharge>",
         2.5},
        {"<cac:AllowanceCharge><cbc:ChargeIndicator>false</cbc:ChargeIndicator>"
         "<cbc:MultiplierFactorNumeric>1</cbc:MultiplierFactorNumeric></cac:AllowanceCharge>",
         100},
        // A base amount of 0 says nothing: the factor decides.
        {"<cac:AllowanceCharge><cbc:ChargeIndicator>false</cbc:ChargeIndicator>"
         "<cbc:MultiplierFactorNumeric>20</cbc:MultiplierFactorNumeric>"
         "<cbc:Amount>5</cbc:Amount><cbc:BaseAmount>0</cbc:BaseAmount></cac:AllowanceCharge>",
         20},
        {"<cac:AllowanceCharge><cbc:ChargeIndicator>true</cbc:ChargeIndicator>"
         "<cbc:MultiplierFactorNumeric>0.15</cbc:MultiplierFactorNumeric></cac:AllowanceCharge>",
         0},
        {"<cac:AllowanceCharge><cbc:ChargeIndicator>false</cbc:ChargeIndicator><cbc:Amount>5</cbc:Amount>"
         "</cac:AllowanceCharge>",
         0},
        // Without an allowance of its own the line takes the price's.
        {"<cac:Price><cbc:PriceAmount>10</cbc:PriceAmount><cac:AllowanceCharge><cbc:ChargeIndicator>false"
         "</cbc:ChargeIndicator><cbc:MultiplierFactorNumeric>0.2</cbc:MultiplierFactorNumeric></cac:AllowanceCharge>"
         "</cac:Price>",
         20},
        // The line's own allowance, a charge here, hides the price's.
        {"<cac:AllowanceCharge><cbc:ChargeIndicator>true</cbc:ChargeIndicator></cac:AllowanceCharge>"
         "<cac:Price><cac:AllowanceCharge><cbc:ChargeIndicator>false</cbc:ChargeIndicator>"
         "<cbc:MultiplierFactorNumeric>0.2</cbc:MultiplierFactorNumeric></cac:AllowanceCharge></cac:Price>",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Read r(ubl(invoice_line(QString::fromLatin1(c.line))));
        ASSERT_EQ(r.lines().size(), 1);
        EXPECT_DOUBLE_EQ(r.lines()[0].Rabat, c.rabat);
    }
}

// Among several tax schemes the first one marked VAT is taken, in capitals or not: "FRE" is passed
// over and "vat" wins over the later "VAT".
TEST(UblReader, VatIdentifierPrefersTheVatScheme) {
    const Read r(ubl("<cac:AccountingSupplierParty><cac:Party>"
                     "<cac:PartyTaxScheme><cbc:CompanyID>12345678901</cbc:CompanyID><cac:TaxScheme><cbc:ID>FRE</cbc:ID>"
                     "</cac:TaxScheme></cac:PartyTaxScheme>"
                     "<cac:PartyTaxScheme><cbc:CompanyID>HR12345678901</cbc:CompanyID><cac:TaxScheme><cbc:ID>vat</cbc:ID>"
                     "</cac:TaxScheme></cac:PartyTaxScheme>"
                     "<cac:PartyTaxScheme><cbc:CompanyID>SI99999999</cbc:CompanyID><cac:TaxScheme><cbc:ID>VAT</cbc:ID>"
                     "</cac:TaxScheme></cac:PartyTaxScheme></cac:Party></cac:AccountingSupplierParty>"
                     "<cac:AccountingCustomerParty><cac:Party><cbc:EndpointID schemeID=\"9949\">SI11111111</cbc:EndpointID>"
                     "<cac:PartyIdentification><cbc:ID>22</cbc:ID></cac:PartyIdentification></cac:Party>"
                     "</cac:AccountingCustomerParty>"));
    // This is the check that tells the first two schemes apart. Their numbers have the same
    // digits, so Davcna would be 12345678901 with either of them.
    EXPECT_EQ(r.h().Posiljatelj.Ident, "HR12345678901");
    // Ident keeps the identifier as written, while Davcna loses the country letters in front.
    EXPECT_EQ(r.h().Posiljatelj.Davcna, "12345678901");
    EXPECT_EQ(r.h().Prejemnik.Davcna, "11111111");  // from the endpoint
    // The endpoint stands in for the missing tax scheme in Davcna only; Ident is not filled from
    // it.
    EXPECT_EQ(r.h().Prejemnik.Ident, "");
    EXPECT_EQ(r.h().Prejemnik.Maticna, "22");
}

// Subtotals are gathered into slots by their rate. 13 and 9.5 share slot 0, 25 goes to slot 1 and
// 5.0 to slot 2. The amounts of the rate 7 show up in none of the sums checked.
TEST(UblReader, VatSlotsByRate) {
    const auto subtotal = [](const char* rate, const char* base, const char* tax) {
        // The three texts are put in together, by number, so the rate is %1 even though it stands
        // last in the fragment.
        return QStringLiteral("<cac:TaxSubtotal><cbc:TaxableAmount>%2</cbc:TaxableAmount><cbc:TaxAmount>%3</cbc:TaxAmount>"
                              "<cac:TaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>%1</cbc:Percent></cac:TaxCategory>"
                              "</cac:TaxSubtotal>")
            .arg(QLatin1String(rate), QLatin1String(base), QLatin1String(tax));
    };
    const Read r(ubl("<cac:TaxTotal><cbc:TaxAmount>1000</cbc:TaxAmount>" + subtotal("13", "100.00", "13.00") +
                     subtotal("9.5", "0.10", "0.01") + subtotal("25", "200.00", "50.00") + subtotal("7", "1", "0.07") +
                     subtotal("5.0", "10", "0.5") + "</cac:TaxTotal>"
                     "<cac:TaxTotal><cbc:TaxAmount>1</cbc:TaxAmount>" + subtotal("22", "1", "1") + "</cac:TaxTotal>"));
    ASSERT_TRUE(r.h().blnAssigned);
    // The subtotals add up to far less than 1000, so this is the total as written and not a sum of
    // the parts.
    EXPECT_DOUBLE_EQ(r.h().ZnesekDDV, 1000);  // the first tax total only
    // 100.00 from the rate 13 and 0.10 from the rate 9.5; the tax below is 13.00 + 0.01 in the
    // same way.
    EXPECT_DOUBLE_EQ(r.h().Davek[0].Osnova, 100.10);
    EXPECT_DOUBLE_EQ(r.h().Davek[0].DDV, 13.01);
    // The second tax total, with its base of 1 at the rate 22, adds nothing to the slots either,
    // so this stays at exactly 200.
    EXPECT_DOUBLE_EQ(r.h().Davek[1].Osnova, 200.00);
    EXPECT_DOUBLE_EQ(r.h().Davek[1].DDV, 50.00);
    EXPECT_EQ(r.h().Davek[1].Kategorija, "S");
    EXPECT_DOUBLE_EQ(r.h().Davek[2].DDV, 0.50);
    EXPECT_DOUBLE_EQ(r.h().Davek[3].Osnova, 0);
}

// A line without a tax total has its tax worked out from its net amount and the rate of its item.
// A line with one takes amount, base, rate and category from there, and the item's category no
// longer matters.
TEST(UblReader, LineTax) {
    const Read r(ubl(invoice_line("<cbc:LineExtensionAmount>33.33</cbc:LineExtensionAmount><cac:Item>"
                                  "<cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>22</cbc:Percent>"
                                  "</cac:ClassifiedTaxCategory></cac:Item>") +
                     invoice_line("<cbc:LineExtensionAmount>100</cbc:LineExtensionAmount><cac:TaxTotal>"
                                  "<cbc:TaxAmount>9.50</cbc:TaxAmount><cac:TaxSubtotal>"
                                  "<cbc:TaxableAmount>90</cbc:TaxableAmount><cac:TaxCategory><cbc:ID>AA</cbc:ID>"
                                  "<cbc:Percent>9.5</cbc:Percent></cac:TaxCategory></cac:TaxSubtotal></cac:TaxTotal>"
                                  "<cac:Item><cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>22</cbc:Percent>"
                                  "</cac:ClassifiedTaxCategory></cac:Item>")));
    ASSERT_EQ(r.lines().size(), 2);
    // 33.33 x 22 % = 7.3326
    EXPECT_DOUBLE_EQ(r.lines()[0].DDV.Znesek, 7.33);
    EXPECT_DOUBLE_EQ(r.lines()[0].DDV.Osnova, 33.33);
    EXPECT_DOUBLE_EQ(r.lines()[0].DDV.Procent, 22);
    // Taken as written: 9.5 % of 90 would be 8.55, so a calculated tax could not pass here.
    EXPECT_DOUBLE_EQ(r.lines()[1].DDV.Znesek, 9.50);
    // The base of the subtotal, 90, goes ahead of the line's net amount of 100.
    EXPECT_DOUBLE_EQ(r.lines()[1].DDV.Osnova, 90);
    EXPECT_DOUBLE_EQ(r.lines()[1].DDV.Procent, 9.5);
    EXPECT_EQ(r.lines()[1].DDV.Kategorija, "AA");
}

TEST(UblReader, NotesAndDocumentKind) {
    const Read open_items(ubl("<cbc:Note>  </cbc:Note><cbc:Note>IOP_IZPIS ODPRTIH POSTAVK na dan 31.12.2023</cbc:Note>"
                              "<cac:PaymentTerms><cbc:Note>Opomin</cbc:Note></cac:PaymentTerms>"));
    // Of three notes one is kept: the blank one is dropped, and the one inside the payment terms
    // is not a note of the document.
    ASSERT_EQ(open_items.h().PoljubnoBesedilo.size(), 1);
    // The kind comes from the start of the note. "Opomin" in the payment terms has no say, or the
    // result would be 5, as it is for the next document, whose lower-case "opomin" is recognised
    // too.
    EXPECT_EQ(open_items.h().UjpTip, 2);
    EXPECT_EQ(Read(ubl("<cbc:Note>opomin za plačilo</cbc:Note>")).h().UjpTip, 5);
    // A note in another namespace is not a note of the document.
    const Read foreign(ubl("<x:Note xmlns:x=\"urn:x\">OPOMIN</x:Note><Note>OPOMIN</Note>"));
    EXPECT_TRUE(foreign.h().PoljubnoBesedilo.isEmpty());
}

// A line prefers its reference of type 130, then one of type 50, and a line with no reference
// takes the number and date of the header.
TEST(UblReader, DeliveryNotesOfLinesAndHeader) {
    // Inside this lambda the parameter date hides test::date, which the checks further down use to
    // turn stored dates into QDate.
    const auto ref = [](const char* id, const char* type, const char* date) {
        return QStringLiteral("<cac:DocumentReference><cbc:ID>%1</cbc:ID><cbc:DocumentTypeCode>%2</cbc:DocumentTypeCode>"
                              "<cbc:IssueDate>%3</cbc:IssueDate></cac:DocumentReference>")
            .arg(QLatin1String(id), QLatin1String(type), QLatin1String(date));
    };
    const Read r(ubl("<cbc:IssueDate>2024-03-05</cbc:IssueDate>"
                     "<cac:Delivery><cbc:ActualDeliveryDate>2024-03-04</cbc:ActualDeliveryDate></cac:Delivery>"
                     "<cac:DespatchDocumentReference><cbc:ID>DOB-H</cbc:ID></cac:DespatchDocumentReference>" +
                     invoice_line(ref("A", "50", "2024-01-01") + ref("B", "130", "2024-01-02") + ref("C", "130", "")) +
                     invoice_line(ref("D", "50", "2024-01-03") + ref("E", "51", "2024-01-04")) + invoice_line("")));
    // Has to be an ASSERT, because the checks below index the list up to 2.
    ASSERT_EQ(r.lines().size(), 3);
    EXPECT_EQ(r.h().StDobavnice, "DOB-H");
    // The despatch reference carries no date of its own, and the value is the delivery's 4 March
    // rather than the invoice's issue date, 5 March.
    EXPECT_EQ(date(r.h().DatDobavnice), QDate(2024, 3, 4));  // the date of supply stands in
    // B wins over A, which comes earlier but is of type 50, and over C, which is also of type 130
    // but comes later.
    EXPECT_EQ(r.lines()[0].StDobavnice, "B");
    EXPECT_EQ(date(r.lines()[0].DatDobavnice), QDate(2024, 1, 2));
    // No reference of type 130 here, so D of type 50 is taken and E of type 51 is not.
    EXPECT_EQ(r.lines()[1].StDobavnice, "D");
    EXPECT_EQ(r.lines()[2].StDobavnice, "DOB-H");
    EXPECT_EQ(date(r.lines()[2].DatDobavnice), QDate(2024, 3, 4));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.lines()[i].Vrstica, i + 1);  // no ID: counted
}

// A value that cannot be read does not stop the document: it becomes 0 and leaves a warning that
// quotes it. A decimal comma, an exponent and NaN all count as unreadable amounts.
TEST(UblReader, DatesAndAmountsAsWritten) {
    const Read r(ubl("<cbc:IssueDate>2024-03-05+01:00</cbc:IssueDate><cbc:DueDate>2024-02-30</cbc:DueDate>"
                     "<cac:PaymentMeans><cbc:PaymentDueDate>2024-04-04</cbc:PaymentDueDate></cac:PaymentMeans>"
                     "<cac:LegalMonetaryTotal><cbc:TaxExclusiveAmount>1,5</cbc:TaxExclusiveAmount>"
                     "<cbc:TaxInclusiveAmount>1e3</cbc:TaxInclusiveAmount><cbc:PrepaidAmount>NaN</cbc:PrepaidAmount>"
                     "<cbc:PayableAmount></cbc:PayableAmount></cac:LegalMonetaryTotal>"));
    ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
    // The zone offset after the date is accepted and dropped, with no shift of the day.
    EXPECT_EQ(date(r.h().DatDokumenta), QDate(2024, 3, 5));
    // The impossible due date is 0, so the payment means' date takes its place.
    EXPECT_EQ(date(r.h().DatValute), QDate(2024, 4, 4));
    // Here the payable amount is empty, and the 1e3 beside it does not come through as 1000.
    EXPECT_DOUBLE_EQ(r.h().Znesek, 0);
    EXPECT_DOUBLE_EQ(r.h().ZnesekBrezDDV, 0);
    EXPECT_DOUBLE_EQ(r.h().Predplacilo, 0);
    const QString warnings = r.reader.warnings().join('\n');
    for (const char* bad : {"2024-02-30", "1,5", "1e3", "NaN"})
        EXPECT_TRUE(warnings.contains(QLatin1String(bad))) << bad << ": " << warnings.toStdString();
    // Four bad values, four warnings: the empty PayableAmount and the date with a zone offset are
    // not reported.
    EXPECT_EQ(r.reader.warnings().size(), 4);
}

// Elements are matched by namespace and local name. The root has the prefix i, the ID declares b
// on itself, and the party changes the default namespace twice, once for the aggregates and again
// for Name. ubl() is not used because it fixes the prefixes.
TEST(UblReader, AnyPrefixOrDefaultNamespaceReadsTheSame) {
    const QByteArray xml =
        "<i:Invoice xmlns:i=\"" TEST_UBL_URN "Invoice-2\">"
        "<b:ID xmlns:b=\"" TEST_UBL_URN "CommonBasicComponents-2\">P-1</b:ID>"
        "<AccountingSupplierParty xmlns=\"" TEST_UBL_URN "CommonAggregateComponents-2\">"
        "<Party><PartyName><Name xmlns=\"" TEST_UBL_URN "CommonBasicComponents-2\">"
        "Firma</Name></PartyName></Party></AccountingSupplierParty></i:Invoice>";
    const Read r(xml);
    ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
    EXPECT_EQ(r.h().StRacuna, "P-1");
    EXPECT_EQ(r.h().Posiljatelj.Naziv, "Firma");
}

TEST(UblReader, PrefixesRedeclaredBelowTheRootAreHonoured) {
    // Inside this party, cbc means another namespace; the name is the one in the basic
    // namespace under another prefix.
    const Read r(ubl("<cac:AccountingSupplierParty><cac:Party xmlns:cbc=\"urn:other\"><cac:PartyName>"
                     "<cbc:Name>wrong</cbc:Name>"
                     "<b:Name xmlns:b=\"" TEST_UBL_URN "CommonBasicComponents-2\">right"
                     "</b:Name></cac:PartyName></cac:Party></cac:AccountingSupplierParty>"
                     "<cac:AccountingCustomerParty><cac:Party><cac:PartyName><cbc:Name>buyer</cbc:Name></cac:PartyName>"
                     "</cac:Party></cac:AccountingCustomerParty>"));
    ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
    // Looking prefixes up once, on the root, would give "wrong" here, as cbc is bound to the basic
    // namespace there.
    EXPECT_EQ(r.h().Posiljatelj.Naziv, "right");
    // The other meaning of cbc ends with the supplier's Party element, so the buyer's name is read
    // through the root's declaration again.
    EXPECT_EQ(r.h().Prejemnik.Naziv, "buyer");
}

// The version element does not decide whether a document is read. The unknown FutureAggregate
// holds a cbc:ID of its own, which must not replace the document's number "V".
TEST(UblReader, OtherUblVersionsShareTheNamespaceAndAreRead) {
    for (const char* version : {"2.0", "2.2", "2.3"}) {
        SCOPED_TRACE(version);
        const Read r(ubl(QStringLiteral("<cbc:UBLVersionID>%1</cbc:UBLVersionID><cbc:ID>V</cbc:ID>"
                                        "<cac:FutureAggregate><cbc:ID>ignored</cbc:ID></cac:FutureAggregate>"
                                        "<cac:LegalMonetaryTotal><cbc:PayableAmount>12.30</cbc:PayableAmount>"
                                        "</cac:LegalMonetaryTotal>")
                             .arg(QLatin1String(version))));
        ASSERT_TRUE(r.h().blnAssigned);
        EXPECT_EQ(r.reader.XmlSlog, 3);
        EXPECT_EQ(r.h().StRacuna, "V");
        EXPECT_DOUBLE_EQ(r.h().Znesek, 12.30);
    }
}

// Lines full of names the reader does not know, more of them than it keeps apart: every
// line still reads in full, before and after.
TEST(UblReader, LinesWithManyUnknownNamesReadInFull) {
    QString body;
    for (int i = 1; i <= 12; ++i) {
        QString extra;
        // The names carry both the line and a counter, so none comes back in a later line: 12
        // lines with 9 names each make 108 different ones at each place where they are put in.
        for (int k = 0; k < 9; ++k) extra += QStringLiteral("<cbc:Extra%1x%2>x</cbc:Extra%1x%2>").arg(i).arg(k);
        // The unknown names go into three places, the line, its item and the seller's
        // identification, each time with a known element after them that still has to be found.
        body += invoice_line(QStringLiteral("<cbc:ID>%1</cbc:ID>%2<cbc:InvoicedQuantity unitCode=\"KGM\">%1"
                                            "</cbc:InvoicedQuantity><cac:Item>%2<cbc:Name>A%1</cbc:Name>"
                                            "<cac:SellersItemIdentification>%2<cbc:ID>S%1</cbc:ID>"
                                            "</cac:SellersItemIdentification></cac:Item><cac:Price>"
                                            "<cbc:PriceAmount>%1.50</cbc:PriceAmount></cac:Price>")
                                 .arg(i)
                                 .arg(extra));
    }
    const Read r(ubl(body));
    ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
    ASSERT_EQ(r.lines().size(), 12);
    for (int i = 1; i <= 12; ++i) {
        SCOPED_TRACE(i);
        const TvESPostavka& e = r.lines()[i - 1];
        EXPECT_EQ(e.Vrstica, i);
        EXPECT_DOUBLE_EQ(e.Kolicina, i);
        // The unit code is kept as written beside the name it is translated to.
        EXPECT_EQ(e.OrgEnota, "KGM");
        EXPECT_EQ(e.Enota, "Kilogram");
        EXPECT_EQ(e.Artikel.Opis1, QStringLiteral("A%1").arg(i));
        EXPECT_EQ(e.Artikel.Sifra, QStringLiteral("S%1").arg(i));
        EXPECT_DOUBLE_EQ(e.Cena, i + 0.5);
    }
}

// Names are told apart from those met before at their place that they begin with, and
// at the end of the document, closer to it than those are long, as anywhere else.
TEST(UblReader, NamesThatBeginLikeOthersAndNamesAtTheEnd) {
    // The unknown name grows from 9 to 98 characters. From the last line's cbc:Name to the end of
    // the document there are 60 characters, so from length 53 on the unknown name is longer than
    // all that is left there.
    for (int length = 1; length <= 90; ++length) {
        SCOPED_TRACE(length);
        const QString longer = "cbc:Name" + QString(length, u'X');
        const auto line = [](int id, const QString& item) {
            return invoice_line(QStringLiteral("<cbc:ID>%1</cbc:ID><cac:Item>%2</cac:Item>").arg(id).arg(item));
        };
        const QString unknown = "<" + longer + ">x</" + longer + ">";
        const Read r(ubl(line(1, "<cbc:Name>A</cbc:Name>") + line(2, unknown + "<cbc:Name>B</cbc:Name>") +
                         line(3, unknown + "<cbc:Name>C</cbc:Name>") + line(4, "<cbc:Name>D</cbc:Name>")));
        ASSERT_EQ(r.lines().size(), 4);
        // The letters follow the line order, A to D, so a name that was missed or mistaken for the
        // longer one shows up as the wrong text in its own line.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(r.lines()[i].Artikel.Opis1, QString(QChar(u'A' + i)));
    }
}

// One reader is used for both documents here, while the other tests make a new Read for each, so
// only this test would notice values carried over.
TEST(UblReader, ReadingEmptiesWhatAnEarlierReadLeft) {
    TvESlog reader;
    reader.ParsajXml(ubl(invoice_line("") + invoice_line("") + "<cbc:ID>1</cbc:ID>"));
    ASSERT_EQ(reader.bufPostavka.size(), 2);
    // This document has neither lines nor an ID, so whatever is found in those places could only
    // come from the first read.
    reader.ParsajXml(ubl("<cbc:Note>n</cbc:Note>"));
    EXPECT_TRUE(reader.bufPostavka.isEmpty());
    EXPECT_TRUE(reader.bufHeader.StRacuna.isEmpty());
    // The note shows that the second document was really read, and that the emptied fields are not
    // the result of a read that stopped early.
    EXPECT_EQ(reader.bufHeader.PoljubnoBesedilo.size(), 1);
}

}  // namespace
}  // namespace zeter::einvoice
