// Whole reads of UBL documents compared with recorded ones: every field of the header
// and of every line, the warnings and the error, for a generated invoice whose lines take
// every path of the line reader (codes that repeat and change, allowances of the line and
// of the price, line taxes, delivery references, missing names, prefixes declared below
// the root), its credit-note twin, the project's own documents and the public examples
// (where they are there), and an invoice shaped as the benchmark's. A difference names the first
// field that changed; a missing record is written beside it as ".new" for review.

#include "einvoice/reader/reader_input.h"
#include "einvoice/tests/test_support.h"
#include "einvoice/xml/xml_document.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace zeter::einvoice {
namespace {

// Fifteen significant digits keep the noise of the last bits out of the records: 0.1 + 0.2 is
// written as 0.3. A change smaller than that goes unnoticed.
QString num(double v) { return QString::number(v, 'g', 15); }

// The role goes in front of each field, so that a difference in the sender is not mistaken for the
// same field of the receiver.
void dump_party(QStringList& out, const char* who, const TvESPartner& p) {
    const QString w = QString::fromLatin1(who);
    out << w + ".Davcna=" + p.Davcna << w + ".Ident=" + p.Ident << w + ".Naziv=" + p.Naziv
        << w + ".Naslov=" + p.Naslov << w + ".Posta=" + p.Posta << w + ".TRR=" + p.TRR << w + ".Maticna=" + p.Maticna;
}

// Each entry becomes one line of a record, and records are compared by position. Adding, dropping
// or reordering an entry therefore makes the existing records differ, and a value with a line
// break in it would no longer match its own record.
QStringList dump(const TvESlog& r) {
    QStringList out;
    const TvESGlava& h = r.bufHeader;
    out << "XmlSlog=" + QString::number(r.XmlSlog) << "error=" + r.error_text()
        << "warnings=" + r.warnings().join(" | ") << "blnAssigned=" + QString::number(h.blnAssigned);
    // Dates are held as numbers, as the amounts are, and are written the same way, so a record
    // shows the raw number and not a calendar date.
    out << "Znesek=" + num(h.Znesek) << "ZnesekBrezDDV=" + num(h.ZnesekBrezDDV) << "ZnesekDDV=" + num(h.ZnesekDDV)
        << "ZnZaPlacilo=" + num(h.ZnZaPlacilo) << "Predplacilo=" + num(h.Predplacilo)
        << "DatDokumenta=" + num(h.DatDokumenta) << "DatValute=" + num(h.DatValute)
        << "DatPrejema=" + num(h.DatPrejema) << "DatOpStoritve=" + num(h.DatOpStoritve)
        << "DatObdobja=" + num(h.DatObdobja) << "DatObdobja2=" + num(h.DatObdobja2);
    dump_party(out, "Posiljatelj", h.Posiljatelj);
    dump_party(out, "Prejemnik", h.Prejemnik);
    out << "StRacuna=" + h.StRacuna << "Kraj=" + h.Kraj << "SklicZaPlacilo=" + h.SklicZaPlacilo
        << "VrstaRacuna=" + QString::number(h.VrstaRacuna) << "KodaNamena=" + h.KodaNamena;
    // The first arg fills only %1 and leaves "Davek0=%2 %3 %4". The second call replaces the other
    // three in one pass, so a percent sign inside a value is not taken for a placeholder.
    for (std::size_t i = 0; i < h.Davek.size(); ++i)
        out << QString("Davek%1=%2 %3 %4").arg(i).arg(num(h.Davek[i].Osnova), num(h.Davek[i].DDV), h.Davek[i].Kategorija);
    for (const TvESBesedilo& b : h.PoljubnoBesedilo) {
        QString t = "Besedilo=" + b.VrstaBesedila;
        // The brackets keep the pieces apart: two texts "a" and "b" are written differently from
        // the single text "a b".
        for (const QString& s : b.Tekst) t += " [" + s + "]";
        out << t;
    }
    out << "UjpTip=" + QString::number(h.UjpTip) << "StNarocila=" + h.StNarocila << "StDobavnice=" + h.StDobavnice
        << "DatNarocila=" + num(h.DatNarocila) << "DatDobavnice=" + num(h.DatDobavnice)
        << "StroskovnoMesto=" + QString::number(h.StroskovnoMesto) << "StroskMestoNaziv=" + h.StroskMestoNaziv;
    for (const TvESPostavka& e : r.bufPostavka) {
        // A whole line goes into one entry. The words EAN and Opis mark where the two lists of
        // varying length begin, so an empty list still shows its place.
        QString t = "Line " + QString::number(e.Vrstica) + ": " + e.Artikel.Sifra + " [" + e.Artikel.Opis1 + "] [" +
                    e.Artikel.Opis2 + "] EAN";
        for (const QString& ean : e.EANKoda) t += " " + ean;
        t += " Opis";
        for (const TvESOpisArtikla& o : e.OpisArtikla) t += " [" + o.OpisArtikla1 + "|" + o.OpisArtikla2 + "]";
        t += " " + num(e.Kolicina) + " " + e.OrgEnota + "/" + e.Enota + " x " + num(e.Cena) + " -" + num(e.Rabat) +
             "% = " + num(e.Vrednost) + " def " + num(e.CenaBrezDef) + " DDV " + num(e.DDV.Procent) + "% " +
             e.DDV.Kategorija + " " + num(e.DDV.Osnova) + " " + num(e.DDV.Znesek) + " dob " + e.StDobavnice + " " +
             num(e.DatDobavnice);
        out << t;
    }
    return out;
}

// This has to be a macro and not a constant, because the compiler joins it with the string
// literals next to it.
#define URN TEST_UBL_URN

// An invoice (or credit note) of `lines` lines; line i varies by i so that every few
// lines take another path. A flat one declares every namespace on its root; some of its
// lines instead use a prefix bound to nothing, names in other letter case, and another
// order of their children.
QByteArray varied(bool credit_note, int lines, bool flat = false) {
    // The two kinds differ in the names of the root, the line and the quantity, and in the root's
    // namespace. The rest of the header is the same text, the type code and the due date included.
    const QByteArray root = credit_note ? "CreditNote" : "Invoice";
    const QByteArray line_name = root + "Line";
    const QByteArray quantity = credit_note ? "CreditedQuantity" : "InvoicedQuantity";
    // The totals agree with each other: taxes of 22.00 and 9.50 make 31.50, with the 200.00 net
    // that gives 231.50, and less the 1.50 prepaid 230.00 is left. The supplier's first tax scheme
    // is GST and the second VAT, and the buyer reference has spaces around it.
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " xmlns=\"" URN + root +
                   "-2\" xmlns:cac=\"" URN "CommonAggregateComponents-2\" xmlns:cbc=\"" URN
                   "CommonBasicComponents-2\">\n"
                   "<cbc:ID>G-2024-7</cbc:ID><cbc:IssueDate>2024-03-05</cbc:IssueDate>"
                   "<cbc:DueDate>2024-04-04</cbc:DueDate><cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>"
                   "<cbc:Note>Prva opomba</cbc:Note><cbc:Note>OPOMIN zadnji</cbc:Note>"
                   "<cbc:BuyerReference> 42 </cbc:BuyerReference>"
                   "<cac:InvoicePeriod><cbc:StartDate>2024-02-01</cbc:StartDate><cbc:EndDate>2024-02-29</cbc:EndDate>"
                   "</cac:InvoicePeriod>"
                   "<cac:OrderReference><cbc:ID>NAR-9</cbc:ID><cbc:IssueDate>2024-01-15</cbc:IssueDate></cac:OrderReference>"
                   "<cac:DespatchDocumentReference><cbc:ID>DOB-1</cbc:ID></cac:DespatchDocumentReference>"
                   "<cac:AccountingSupplierParty><cac:Party><cbc:EndpointID>9999</cbc:EndpointID>"
                   "<cac:PartyName><cbc:Name>Dobavitelj d.o.o.</cbc:Name></cac:PartyName>"
                   "<cac:PostalAddress><cbc:StreetName>Glavna 1</cbc:StreetName>"
                   "<cbc:AdditionalStreetName>vhod B</cbc:AdditionalStreetName><cbc:CityName>Ljubljana</cbc:CityName>"
                   "<cbc:PostalZone>1000</cbc:PostalZone></cac:PostalAddress>"
                   "<cac:PartyTaxScheme><cbc:CompanyID>X1</cbc:CompanyID><cac:TaxScheme><cbc:ID>GST</cbc:ID>"
                   "</cac:TaxScheme></cac:PartyTaxScheme>"
                   "<cac:PartyTaxScheme><cbc:CompanyID>SI12345678</cbc:CompanyID><cac:TaxScheme><cbc:ID>VAT</cbc:ID>"
                   "</cac:TaxScheme></cac:PartyTaxScheme>"
                   "<cac:PartyLegalEntity><cbc:RegistrationName>Dobavitelj</cbc:RegistrationName>"
                   "<cbc:CompanyID>1234567000</cbc:CompanyID></cac:PartyLegalEntity></cac:Party>"
                   "</cac:AccountingSupplierParty>"
                   "<cac:AccountingCustomerParty><cac:Party><cac:PartyIdentification><cbc:ID>777</cbc:ID>"
                   "</cac:PartyIdentification><cac:PartyLegalEntity><cbc:RegistrationName>Kupec d.d.</cbc:RegistrationName>"
                   "</cac:PartyLegalEntity></cac:Party></cac:AccountingCustomerParty>"
                   "<cac:PaymentMeans><cbc:PaymentMeansCode>30</cbc:PaymentMeansCode><cbc:PaymentID>SI00 7</cbc:PaymentID>"
                   "<cac:PayeeFinancialAccount><cbc:ID>SI56 0201</cbc:ID></cac:PayeeFinancialAccount></cac:PaymentMeans>"
                   "<cac:TaxTotal><cbc:TaxAmount currencyID=\"EUR\">31.50</cbc:TaxAmount>"
                   "<cac:TaxSubtotal><cbc:TaxableAmount>100.00</cbc:TaxableAmount><cbc:TaxAmount>22.00</cbc:TaxAmount>"
                   "<cac:TaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>22</cbc:Percent></cac:TaxCategory></cac:TaxSubtotal>"
                   "<cac:TaxSubtotal><cbc:TaxableAmount>100.00</cbc:TaxableAmount><cbc:TaxAmount>9.50</cbc:TaxAmount>"
                   "<cac:TaxCategory><cbc:ID>AA</cbc:ID><cbc:Percent>9.5</cbc:Percent></cac:TaxCategory></cac:TaxSubtotal>"
                   "</cac:TaxTotal>"
                   "<cac:LegalMonetaryTotal><cbc:TaxExclusiveAmount>200.00</cbc:TaxExclusiveAmount>"
                   "<cbc:TaxInclusiveAmount>231.50</cbc:TaxInclusiveAmount><cbc:PrepaidAmount>1.50</cbc:PrepaidAmount>"
                   "<cbc:PayableAmount>230.00</cbc:PayableAmount></cac:LegalMonetaryTotal>\n";
    // Each variation hangs on a remainder of i, so a line's shape follows from its number alone
    // and the records can be repeated. Changing a remainder or its divisor changes the recorded
    // lines.
    for (int i = 1; i <= lines; ++i) {
        const QByteArray n = QByteArray::number(i);
        const bool redeclared = !flat && i % 11 == 5;
        // Some lines bind their own prefixes, to other names of the same namespaces.
        const QByteArray cac = redeclared ? "a:" : "cac:", cbc = redeclared ? "b:" : "cbc:";
        // An unbound prefix takes the namespace of the element around it.
        const QByteArray price = flat && i % 11 == 5 ? "q:Price" : cac + "Price";
        // Basic and single aggregate names match in any letter case, repeated ones exactly.
        const bool other_case = flat && i % 17 == 3;
        // Only these three names change case. The line's own name keeps its exact spelling,
        // because repeated aggregates are matched exactly and the line would otherwise be lost.
        const QByteArray description = other_case ? "description" : "Description";
        const QByteArray reference = other_case ? "documentReference" : "DocumentReference";
        const QByteArray item_name = other_case ? "ITEM" : "Item";
        const bool price_first = flat && i % 19 == 8;
        // The item and the price are built apart from x so that the end of the loop can put them
        // in either order.
        QByteArray item, price_part;
        x += "<" + cac + line_name;
        if (redeclared) x += " xmlns:a=\"" URN "CommonAggregateComponents-2\" xmlns:b=\"" URN "CommonBasicComponents-2\"";
        x += ">";
        if (i % 13 != 7) x += "<" + cbc + "ID>" + n + "</" + cbc + "ID>";
        x += "<" + cbc + quantity + " unitCode=\"" + (i % 4 == 0 ? "KGM" : (i % 9 == 0 ? "H87" : "C62")) + "\">" +
             QByteArray::number(i % 5 + 1) + "</" + cbc + quantity + ">";
        x += "<" + cbc + "LineExtensionAmount>" + QByteArray::number(10.0 * (i % 5 + 1), 'f', 2) + "</" + cbc +
             "LineExtensionAmount>";
        if (i % 6 == 1)
            x += "<" + cac + reference + "><" + cbc + "ID>REF-" + n + "</" + cbc + "ID><" + cbc +
                 "DocumentTypeCode>" + (i % 12 == 1 ? "130" : "50") + "</" + cbc + "DocumentTypeCode><" + cbc +
                 "IssueDate>2024-02-1" + QByteArray::number(i % 10) + "</" + cbc + "IssueDate></" + cac +
                 reference + ">";
        if (i % 7 == 3)
            x += "<" + cac + "AllowanceCharge><" + cbc + "ChargeIndicator>false</" + cbc + "ChargeIndicator><" + cbc +
                 "MultiplierFactorNumeric>" + (i % 2 ? "10" : "0.05") + "</" + cbc + "MultiplierFactorNumeric></" +
                 cac + "AllowanceCharge>";
        // These lines leave a remainder of 2 when divided by 4, so their item category further
        // down is S with 22. The line tax says AA with 9.5, and the record shows which of the two
        // was taken.
        if (i % 8 == 2)
            x += "<" + cac + "TaxTotal><" + cbc + "TaxAmount>2.10</" + cbc + "TaxAmount><" + cac + "TaxSubtotal><" +
                 cbc + "TaxableAmount>21.00</" + cbc + "TaxableAmount><" + cac + "TaxCategory><" + cbc + "ID>AA</" +
                 cbc + "ID><" + cbc + "Percent>9.5</" + cbc + "Percent></" + cac + "TaxCategory></" + cac +
                 "TaxSubtotal></" + cac + "TaxTotal>";
        item += "<" + cac + item_name + ">";
        item += "<" + cbc + description + ">Artikel z daljšim opisom, številka " + n + "</" + cbc + description + ">";
        if (i % 10 != 4) item += "<" + cbc + "Name>Artikel " + n + " &amp; drugo</" + cbc + "Name>";
        if (i % 3 != 2)
            item += "<" + cac + "SellersItemIdentification><" + cbc + "ID>A" + n + "</" + cbc + "ID></" + cac +
                 "SellersItemIdentification>";
        if (i % 3 != 0)
            item += "<" + cac + "BuyersItemIdentification><" + cbc + "ID>K" + n + "</" + cbc + "ID></" + cac +
                 "BuyersItemIdentification>";
        if (i % 5 != 3)
            item += "<" + cac + "StandardItemIdentification><" + cbc + "ID schemeID=\"0160\">383" +
                 QByteArray::number(100000 + i) + "</" + cbc + "ID></" + cac + "StandardItemIdentification>";
        item += "<" + cac + "ClassifiedTaxCategory><" + cbc + "ID>" + (i % 4 == 1 ? "AA" : "S") + "</" + cbc + "ID><" +
             cbc + "Percent>" + (i % 4 == 1 ? "9.5" : "22") + "</" + cbc + "Percent></" + cac +
             "ClassifiedTaxCategory>";
        item += "</" + cac + item_name + ">";
        // Prices go round through 11.00, 12.00 and 10.00. The closing tag further down must use
        // the same variable, since the prefix may be the unbound one.
        price_part += "<" + price + "><" + cbc + "PriceAmount>" + QByteArray::number(10 + i % 3) + ".00</" + cbc +
             "PriceAmount>";
        if (i % 9 == 4) price_part += "<" + cbc + "BaseQuantity>4</" + cbc + "BaseQuantity>";
        if (i % 7 == 6)
            price_part += "<" + cac + "AllowanceCharge><" + cbc + "ChargeIndicator>false</" + cbc + "ChargeIndicator><" + cbc +
                 "Amount>1.00</" + cbc + "Amount><" + cbc + "BaseAmount>" + QByteArray::number(10 + i % 3) +
                 ".00</" + cbc + "BaseAmount></" + cac + "AllowanceCharge>";
        price_part += "</" + price + ">";
        x += price_first ? price_part + item : item + price_part;
        x += "</" + cac + line_name + ">\n";
    }
    x += "</" + root + ">\n";
    return x;
}

// An invoice of `lines` lines shaped as the benchmark's: the same elements in every line,
// item texts with letters outside ASCII, and an article code and an EAN on each.
QByteArray uniform(int lines) {
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Invoice xmlns=\"" URN "Invoice-2\" xmlns:cac=\"" URN
                   "CommonAggregateComponents-2\" xmlns:cbc=\"" URN "CommonBasicComponents-2\">\n"
                   "<cbc:ID>2024-000123</cbc:ID><cbc:IssueDate>2024-03-05</cbc:IssueDate>"
                   "<cbc:DueDate>2024-04-04</cbc:DueDate><cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>"
                   "<cbc:Note>Benchmark invoice</cbc:Note><cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>"
                   "<cac:LegalMonetaryTotal><cbc:TaxExclusiveAmount currencyID=\"EUR\">100.00</cbc:TaxExclusiveAmount>"
                   "<cbc:PayableAmount currencyID=\"EUR\">122.00</cbc:PayableAmount></cac:LegalMonetaryTotal>\n";
    for (int i = 1; i <= lines; ++i) {
        const QByteArray n = QByteArray::number(i);
        // NotesOfALongDocumentComeInTheLinesOrder searches for the end of the ID, the line break,
        // the four spaces and the quantity exactly as written here. Changing this layout means
        // changing that test too.
        x += "  <cac:InvoiceLine>\n    <cbc:ID>" + n +
             "</cbc:ID>\n    <cbc:InvoicedQuantity unitCode=\"PCE\">3</cbc:InvoicedQuantity>\n"
             "    <cbc:LineExtensionAmount currencyID=\"EUR\">30.00</cbc:LineExtensionAmount>\n    <cac:Item>\n"
             "      <cbc:Description>Artikel z daljšim opisom, številka " + n + "</cbc:Description>\n"
             "      <cbc:Name>Artikel " + n + "</cbc:Name>\n"
             "      <cac:SellersItemIdentification><cbc:ID>A" + n + "</cbc:ID></cac:SellersItemIdentification>\n"
             "      <cac:StandardItemIdentification><cbc:ID schemeID=\"0160\">38312345" +
             QByteArray::number(10000 + i % 90000) + "</cbc:ID></cac:StandardItemIdentification>\n"
             "      <cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>22</cbc:Percent><cac:TaxScheme>"
             "<cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:ClassifiedTaxCategory>\n    </cac:Item>\n"
             "    <cac:Price><cbc:PriceAmount currencyID=\"EUR\">10.00</cbc:PriceAmount>"
             "<cbc:BaseQuantity unitCode=\"PCE\">1</cbc:BaseQuantity></cac:Price>\n  </cac:InvoiceLine>\n";
    }
    x += "</Invoice>\n";
    return x;
}

QString golden_folder() { return QStringLiteral(ZETER_EINVOICE_GOLDEN); }

void compare_with_record(const QString& name, const QStringList& got) {
    const QString path = golden_folder() + u'/' + name + ".txt";
    QFile f(path);
    // A missing record fails the test instead of passing quietly. What was read is written beside
    // it, and it counts as a record only once the ".new" is taken off its name.
    if (!f.open(QIODevice::ReadOnly)) {
        QFile out(path + ".new");
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write((got.join('\n') + '\n').toUtf8());
        ADD_FAILURE() << "no record " << path.toStdString() << "; this read is in " << out.fileName().toStdString();
        return;
    }
    // The file ends with a line break, so splitting "a\nb\n" gives a third, empty entry. Only that
    // one is dropped; empty entries before it count as recorded lines.
    QStringList want = QString::fromUtf8(f.readAll()).split('\n');
    if (!want.isEmpty() && want.last().isEmpty()) want.removeLast();
    for (qsizetype i = 0; i < std::min(want.size(), got.size()); ++i)
        if (want[i] != got[i]) {
            // Only the first difference is reported, because one extra entry would shift those
            // after it and bury the cause. The number starts at 1, as in an editor.
            ADD_FAILURE() << name.toStdString() << " line " << i + 1 << "\n  recorded: " << want[i].toStdString()
                          << "\n  read:     " << got[i].toStdString();
            return;
        }
    // This is reached when the common part agrees, so it catches entries missing or added at the
    // end.
    EXPECT_EQ(got.size(), want.size()) << name.toStdString();
}

TEST(UblFullRead, EveryFieldOfVariedDocumentsIsAsRecorded) {
    for (const bool credit_note : {false, true}) {
        const test::Read r(varied(credit_note, 160));
        // ASSERT leaves the whole test, so when the invoice cannot be read the credit note is not
        // tried, and no dump of a failed read is compared or written.
        ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
        ASSERT_EQ(r.lines().size(), 160);
        compare_with_record(credit_note ? "varied_credit_note" : "varied_invoice", dump(r.reader));
    }
}

// With every namespace declared on the root, the lines are read by names met before.
TEST(UblFullRead, EveryFieldOfFlatVariedDocumentsIsAsRecorded) {
    for (const bool credit_note : {false, true}) {
        // The flat documents hold other spellings and another order of children than the general
        // ones, so they need records of their own.
        const test::Read r(varied(credit_note, 160, true));
        ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
        ASSERT_EQ(r.lines().size(), 160);
        compare_with_record(credit_note ? "flat_varied_credit_note" : "flat_varied_invoice", dump(r.reader));
    }
}

// Lines enough that their texts fill several shared blocks and that the line list is
// reserved from the first two.
TEST(UblFullRead, EveryFieldOfAUniformInvoiceIsAsRecorded) {
    const test::Read r(uniform(300));
    ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
    ASSERT_EQ(r.lines().size(), 300);
    compare_with_record("uniform_invoice", dump(r.reader));
}

// In a document whose namespaces are all declared on its root, each line is read where
// the walk of the root meets it. Lines before, between and after the header's elements,
// repeated and missing elements, the aggregates in the default namespace and a child of
// the root whose prefix is bound to nothing (after lines were read) give what the same
// document gives with a declaration below the root, where the lines are read after the
// header; the header's delivery note reaches the lines before it, and the header's
// warnings come before those of the lines.
TEST(UblFullRead, LinesReadInTheWalkOfTheRootReadAsAfterTheHeader) {
    // The three switches choose whether the aggregates need no prefix, whether a child with an
    // unbound prefix is added, and whether the namespaces are all declared on the root. The third
    // changes only an unused declaration on the note, so the content stays the same.
    const auto document = [](bool cac_default, bool unbound_child, bool flat) {
        const QByteArray cac = cac_default ? "" : "cac:";
        const QByteArray root = cac_default ? "inv:Invoice" : "Invoice";
        const auto line = [&](const QByteArray& inner) { return "<" + cac + "InvoiceLine>" + inner + "</" + cac + "InvoiceLine>"; };
        QByteArray x = "<?xml version=\"1.0\"?>\n<" + root +
                       (cac_default ? " xmlns:inv=\"" URN "Invoice-2\" xmlns=\"" URN "CommonAggregateComponents-2\""
                                    : " xmlns=\"" URN "Invoice-2\" xmlns:cac=\"" URN "CommonAggregateComponents-2\"") +
                       " xmlns:cbc=\"" URN "CommonBasicComponents-2\">";
        // Two IDs and two items: the first of each counts; a quantity that is no number.
        x += line("<cbc:ID>7</cbc:ID><cbc:ID>8</cbc:ID><cbc:InvoicedQuantity unitCode=\"KGM\">x2</cbc:InvoicedQuantity>"
                  "<" + cac + "Item><cbc:Name>A</cbc:Name></" + cac + "Item><" + cac + "Item><cbc:Name>B</cbc:Name></" +
                  cac + "Item><" + cac + "Price><cbc:PriceAmount>1.5</cbc:PriceAmount></" + cac + "Price>");
        // No ID, no item; a price and a date that do not read; its own delivery note.
        x += line("<" + cac + "Price><cbc:PriceAmount>zz</cbc:PriceAmount></" + cac + "Price><" + cac +
                  "DocumentReference><cbc:ID>L2</cbc:ID><cbc:IssueDate>2024-02-30</cbc:IssueDate></" + cac +
                  "DocumentReference>");
        // The unbound prefix puts this ID in the root's namespace and not in the basic one, so the
        // document number stays R-1. It comes after two lines, when those have already been read
        // on the flat path.
        if (unbound_child) x += "<q:ID>Q</q:ID>";
        // The header's delivery note comes after two lines, so on the flat path they are read
        // before it is known and have to receive it afterwards.
        x += "<cbc:ID>R-1</cbc:ID><" + cac + "DespatchDocumentReference><cbc:ID>DOB-H</cbc:ID><cbc:IssueDate>2024-03-01"
             "</cbc:IssueDate></" + cac + "DespatchDocumentReference>";
        // This line has an amount with three decimals and neither quantity nor price; the value is
        // expected rounded to 3.33.
        x += line("<cbc:ID>9</cbc:ID><cbc:LineExtensionAmount>3.333</cbc:LineExtensionAmount>");
        // The amount that is no number comes after three of the lines, yet its warning must be the
        // first in the list.
        x += "<" + cac + "LegalMonetaryTotal><cbc:PayableAmount>abc</cbc:PayableAmount></" + cac +
             "LegalMonetaryTotal>";
        x += "<cbc:Note" + QByteArray(flat ? "" : " xmlns:zz=\"urn:zz\"") + ">Opomba</cbc:Note>";
        x += line("<cbc:ID>10</cbc:ID><cbc:InvoicedQuantity>y</cbc:InvoicedQuantity>");
        x += "</" + root + ">\n";
        return x;
    };
    for (const bool cac_default : {false, true})
        for (const bool unbound_child : {false, true}) {
            SCOPED_TRACE(QStringLiteral("cac default %1, unbound child %2").arg(cac_default).arg(unbound_child).toStdString());
            const QByteArray flat = document(cac_default, unbound_child, true);
            const QByteArray general = document(cac_default, unbound_child, false);
            // These two checks make sure that the documents really take different paths. Without
            // them the comparison below could compare one path with itself.
            ASSERT_TRUE(parse_xml_bytes(flat)->namespaces_declared_on_root_only);
            ASSERT_FALSE(parse_xml_bytes(general)->namespaces_declared_on_root_only);
            const test::Read r(flat);
            ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
            // The full dumps are compared, warnings and their order included. The checks that
            // follow fix the values themselves, since both paths could be wrong in the same way.
            EXPECT_EQ(dump(r.reader), dump(test::Read(general).reader));

            EXPECT_EQ(r.h().StRacuna, "R-1");
            ASSERT_EQ(r.lines().size(), 4);
            // The first of the two IDs counts, so the number is 7 and not 8, and in the same way
            // the name comes from item A.
            EXPECT_EQ(r.lines()[0].Vrstica, 7);
            EXPECT_EQ(r.lines()[0].Artikel.Opis1, "A");
            EXPECT_EQ(r.lines()[0].OrgEnota, "KGM");
            EXPECT_DOUBLE_EQ(r.lines()[0].Cena, 1.5);
            // The line has no ID, so it gets its position, 2. The line after it keeps its own
            // number, 9, and does not go on from there.
            EXPECT_EQ(r.lines()[1].Vrstica, 2);
            EXPECT_EQ(r.lines()[1].StDobavnice, "L2");
            EXPECT_EQ(r.lines()[2].Vrstica, 9);
            EXPECT_DOUBLE_EQ(r.lines()[2].Vrednost, 3.33);
            for (const int i : {0, 2, 3}) {
                EXPECT_EQ(r.lines()[i].StDobavnice, "DOB-H") << i;
                EXPECT_EQ(test::date(r.lines()[i].DatDobavnice), QDate(2024, 3, 1)) << i;
            }
            const QStringList& w = r.reader.warnings();
            // Five notes: one from the header, then one for the first line, two for the second and
            // one for the last. The count is an ASSERT because the entries are read by index next.
            ASSERT_EQ(w.size(), 5) << w.join(" | ").toStdString();
            EXPECT_TRUE(w[0].contains("abc")) << w[0].toStdString();
            EXPECT_TRUE(w[1].contains("x2")) << w[1].toStdString();
            EXPECT_TRUE(w[2].contains("zz")) << w[2].toStdString();
            EXPECT_TRUE(w[3].contains("2024-02-30")) << w[3].toStdString();
            // The quotation marks are part of what is searched for, as a bare y could also occur
            // in the wording of a warning.
            EXPECT_TRUE(w[4].contains("»y«")) << w[4].toStdString();
        }
}

// The notes on the lines of a long document come in the lines' order.
TEST(UblFullRead, NotesOfALongDocumentComeInTheLinesOrder) {
    QByteArray noted = uniform(1500);
    for (const int i : {1, 700, 1480, 1500}) {
        // The text reaches from the line's ID to its quantity, because the quantity alone is the
        // same in all the lines. The check for exactly one match proves that the replacement below
        // changes that line and no other.
        const QByteArray at = "<cbc:ID>" + QByteArray::number(i) + "</cbc:ID>\n    <cbc:InvoicedQuantity unitCode=\"PCE\">3";
        ASSERT_EQ(noted.count(at + "<"), 1) << i;
        noted.replace(at + "<", at + "x" + QByteArray::number(i) + "<");
    }
    const test::Read read(noted);
    const QStringList& w = read.reader.warnings();
    ASSERT_EQ(w.size(), 4) << w.join(" | ").toStdString();
    // The numbers repeat the list above in the same order, and the two must be changed together.
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(w[k].contains(QStringLiteral("»3x%1«").arg(std::array{1, 700, 1480, 1500}[std::size_t(k)])))
            << w[k].toStdString();
}

TEST(UblFullRead, EveryFieldOfTheProjectsDocumentsIsAsRecorded) {
    const QStringList files = QDir(test::documents_folder()).entryList({"*.xml"}, QDir::Files, QDir::Name);
    // An empty or misplaced folder would let the loop pass without reading anything, so a minimum
    // number of files is required.
    ASSERT_GE(files.size(), 3) << test::documents_folder().toStdString();
    for (const QString& file : files) {
        // The name goes through Latin-1, which turns letters outside it into question marks, so
        // document files need names within that set.
        const test::Read r(test::document(file.toLatin1().constData()));
        EXPECT_TRUE(r.h().blnAssigned) << file.toStdString();
        compare_with_record("document_" + QFileInfo(file).completeBaseName(), dump(r.reader));
    }
}

TEST(UblPublicExamples, EveryFieldIsAsRecorded) {
    // The samples may be absent, and then the test is skipped. Once the folder is there, fewer
    // than six files count as a failure.
    SKIP_WITHOUT_UBL_SAMPLES();
    const QStringList files = QDir(test::ubl_samples_folder()).entryList({"*.xml"}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 6) << test::ubl_samples_folder().toStdString();
    for (const QString& file : files) {
        const test::Read r(test::ubl_sample(file.toLatin1().constData()));
        EXPECT_TRUE(r.h().blnAssigned) << file.toStdString();
        // The prefix keeps these records apart from those of the project's documents, which share
        // the folder and could have the same base name.
        compare_with_record("sample_" + QFileInfo(file).completeBaseName(), dump(r.reader));
    }
}

}  // namespace
}  // namespace zeter::einvoice
