// The project's own UBL documents and the public UBL examples (where they are there),
// each read completely: the values below are taken from the documents by hand.

#include "einvoice/tests/test_support.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <vector>

namespace zeter::einvoice {
namespace {

using test::date;

// Checks that UBL e-invoices are read value for value. Hand-filled Expected records, each with two
// Party values, four VAT slots and a list of lines, come from expected_documents and
// expected_samples. expect_read_as_stated takes one document's bytes, checks the recognised
// version, reads the document through test::Read and compares header, parties, VAT, notes and
// lines with the record. A smaller check sums the line amounts on their own. Records share no
// state, and a value that a record leaves out is still compared, as zero, a null date or an empty
// text.
struct Party {
    QString davcna, ident, naziv, naslov, posta, trr, maticna;
};

// One expected invoice line, filled by position in the lists below. Neighbouring doubles such as
// cena and vrednost would swap without a compile error, so keep the order of the fields and add
// new ones at the end with a default, as rabat has.
struct Line {
    int vrstica;
    double kolicina;
    QString org_enota;
    double cena;
    double vrednost;
    QString opis1;
    QString sifra;
    QString ean;
    double procent;
    QString kategorija;
    double ddv;  // base times rate, to the cent
    // A percentage, not an amount: 10 where 3 x 10.00 comes to 27.00. Lines whose braces stop
    // before it expect 0.
    double rabat = 0;
};

// Expected base, VAT and category of one entry of the header's Davek array. The default value
// stands for a slot the document does not use, and it is compared too.
struct Slot {
    double osnova = 0, ddv = 0;
    QString kategorija;
};

// Everything expected of one document. The defaults matter: a field that is not set below must
// also come out of the reader as zero, empty or a null date, so leaving one out is a statement
// about the document.
struct Expected {
    const char* file;
    QString st_racuna;
    int vrsta = 0;
    QDate dokument, valuta, obdobje, obdobje2, storitev;
    QString sklic;
    QString st_narocila;
    QString strosek_naziv;
    Party posiljatelj, prejemnik;
    double brez_ddv = 0, znesek = 0, ddv = 0, predplacilo = 0, za_placilo = 0;
    // The index is the slot, not the order in the document. In the records below 9.5 % goes to
    // slot 0, 22 % and 25 % to slot 1, 5 % to slot 2 and exempt amounts to slot 3; other rates
    // appear only on their lines and in the total ddv.
    Slot vat[4];
    QStringList notes;
    std::vector<Line> lines;
};

// The invoice of example 1; the guide's example is the same invoice.
std::vector<Line> koksmaat_lines(const QString& line19) {
    // Fills in what the twenty lines have in common: unit EA, category S, no EAN and no discount.
    // The name is copied into a QString during the call, so the pointer into the temporary UTF-8
    // bytes of line19 need not live longer than that.
    const auto l = [](int n, double q, double c, double v, const char* name, const char* code, double rate,
                      double vat) {
        return Line{n, q, "EA", c, v, QString::fromUtf8(name), code, {}, rate, "S", vat};
    };
    return {
        l(1, 2, 9.95, 19.90, "PATAT FRITES 10MM 10KG", "166022", 6, 1.19),
        l(2, 1, 9.85, 9.85, "PKAAS 50PL. JONG BEL. 1KG", "661813", 6, 0.59),
        l(3, 1, 8.29, 8.29, "POT KETCHUP 3 LT", "438146", 6, 0.50),
        l(4, 2, 7.23, 14.46, "FRITESSAUS 3 LRR", "438103", 6, 0.87),
        l(5, 1, 35.00, 35.00, "KOFFIE BLIK 3,5KG SNELF ", "666955", 6, 2.10),
        l(6, 1, 35.00, 35.00, "KOFFIE 3.5 KG BLIK STAND ", "664871", 6, 2.10),
        l(7, 1, 10.65, 10.65, "SUIKERKLONT", "350257", 6, 0.64),
        l(8, 1, 1.55, 1.55, "1 KG UL BLOKJES ", "350258", 6, 0.09),
        l(9, 3, 4.79, 14.37, "BLOCKNOTE A5 ", "999998", 6, 0.86),
        l(10, 1, 8.29, 8.29, "CHIPS NAT KLEIN ZAKJES", "740810", 6, 0.50),
        l(11, 2, 8.29, 16.58, "CHIPS PAP KLEINE ZAKJES", "740829", 6, 0.99),
        l(12, 1, 9.95, 9.95, "TR KL PAKJES APPELSAP ", "740828", 6, 0.60),
        l(13, 2, 1.65, 3.30, "PK CHOCOLADEMEL", "740827", 6, 0.20),
        l(14, 1, 10.80, 10.80, "KRAT BIER ", "999996", 21, 2.27),
        l(15, 1, 3.90, 3.90, "STATIEGELD", "999995", 6, 0.23),
        l(16, 2, 3.80, 7.60, "BLEEK 3 X 750 ML ", "102172", 21, 1.60),
        l(17, 2, 4.67, 9.34, "WC PAPIER ", "999994", 21, 1.96),
        l(18, 1, 18.63, 18.63, "BALPENNEN 50 ST BLAUW ", "999993", 21, 3.91),
        l(19, 6, 17.02, 102.12, line19.toUtf8().constData(), "999992", 6, 6.13),
        l(20, 6, 18.33, -109.98, "FRITUUR VET 10 KG RETOUR ", "175137", 6, -6.60),
    };
}

Expected koksmaat(const char* file, const QString& line19) {
    Expected e;
    e.file = file;
    e.st_racuna = "12115118";
    e.vrsta = 380;
    e.dokument = e.valuta = e.obdobje = e.obdobje2 = e.storitev = QDate(2015, 1, 9);
    e.sklic = "Deb. 10202 / Fact. 12115118";
    e.posiljatelj = {"8200.98.395.B.01", "NL8200.98.395.B.01", "De Koksmaat", "Postbus 7l", "1950 AB Velsen-Noord",
                     "NL57 RABO 0107307510", "57151520"};
    e.prejemnik = {"10202", "", "ODIN 59", "POSTBUS 367", "1960 AJ HEEMSKERK", "", "10202"};
    e.brez_ddv = 229.60;
    // 229.60 and the VAT of 20.73 make 250.33; nothing is prepaid, so the amount to pay is the
    // same.
    e.znesek = e.za_placilo = 250.33;
    e.ddv = 20.73;
    e.predplacilo = 0;
    // 6 % and 21 % select no slot.
    e.notes = {QString::fromUtf8("Alle leveringen zijn franco. Alle prijzen zijn incl. BTW. Betalingstermijn: 14 dagen "
                                 "netto. Prijswijzigingen voorbehouden. Op al onze aanbiedingen, leveringen en "
                                 "overeenkomsten zijn van toepassing in de algemene verkoop en leveringsvoorwaarden. "
                                 "Gedeponeerd bij de K.v.K. te Amsterdam 25-04-'85##Delivery terms")};
    e.lines = koksmaat_lines(line19);
    return e;
}

// Records for the project's own documents. Each document gets a fresh Expected, so that no value
// of the one before it is carried over unnoticed.
std::vector<Expected> expected_documents() {
    std::vector<Expected> all;
    // Filled by position, and since the fields are all QStrings a swapped pair would compile. The
    // supplier's davcna is its ident without the two leading letters: SI12345678 gives 12345678.
    // For the customers in this test ident and trr are expected empty.
    const Party demo{"12345678", "SI12345678", "Demo d.o.o.", "Slovenska cesta 1", "1000 Ljubljana",
                     "SI56020100012345678", "1234567000"};

    Expected e;
    e.file = "racun_stopnje.xml";
    e.st_racuna = "2025-0147";
    e.vrsta = 380;
    e.dokument = QDate(2025, 3, 14);
    e.valuta = QDate(2025, 4, 13);
    e.obdobje = QDate(2025, 2, 1);
    e.obdobje2 = e.storitev = QDate(2025, 2, 28);
    e.sklic = "SI00 2025-0147";
    e.st_narocila = "NAR-2025-12";
    e.strosek_naziv = "Nabava";
    e.posiljatelj = demo;
    e.prejemnik = {"87654321", "", "Vzorec s.p.", "Glavni trg 5", "2000 Maribor", "", "7654321000"};
    // Lines 233.00, the allowance of 10.00 and the charge of 5.00 of the document.
    e.brez_ddv = 228.00;
    // The prepaid amount is already taken off in both totals: 228.00 + 33.32 = 261.32, less 20.00
    // is 241.32.
    e.znesek = e.za_placilo = 241.32;
    e.ddv = 33.32;
    e.predplacilo = 20.00;
    e.vat[0] = {25.00, 2.38, "S"};  // 20.00 and the charge, at 9.5 %
    e.vat[1] = {137.00, 30.14, "S"};
    e.vat[2] = {16.00, 0.80, "S"};
    e.vat[3] = {50.00, 0.00, "E"};
    e.notes = {QString::fromUtf8("Plačilo v 30 dneh po prejemu računa.")};
    e.lines = {
        {1, 10, "PCE", 12.00, 120.00, QString::fromUtf8("Pisarniški stol"), "ART-001", "3830000000017", 22, "S", 26.40},
        {2, 4, "KGM", 5.00, 20.00, "Kava v zrnu", "ART-002", "", 9.5, "S", 1.90},
        {3, 3, "H87", 10.00, 27.00, "Namizna svetilka", "ART-003", "", 22, "S", 5.94, 10},
        {4, 1, "C62", 50.00, 50.00, QString::fromUtf8("Izobraževanje"), "", "", 0, "E", 0},
        // The price's allowance of 0.80 from 8.80 is 9.09 %.
        {5, 2, "H87", 8.00, 16.00, "Knjiga", "ART-005", "", 5, "S", 0.80, 9.09},
    };
    all.push_back(e);

    // A credit note's amounts are expected positive, as the document states them; only vrsta tells
    // it from an invoice. No due date is set, so a null date is expected.
    Expected cn;
    cn.file = "dobropis.xml";
    cn.st_racuna = "D-2025-009";
    cn.vrsta = 381;
    // Without a period or delivery date, the document's date stands for them.
    cn.dokument = cn.obdobje = cn.obdobje2 = cn.storitev = QDate(2025, 3, 20);
    cn.sklic = "SI00 D-2025-009";
    cn.strosek_naziv = "Nabava";
    cn.posiljatelj = demo;
    // The customer's legal entity has no number.
    cn.prejemnik = {"87654321", "", "Vzorec s.p.", "Glavni trg 5", "2000 Maribor", "", ""};
    cn.brez_ddv = 29.00;
    cn.znesek = cn.za_placilo = 34.28;
    cn.ddv = 5.28;
    cn.vat[1] = {24.00, 5.28, "S"};
    cn.vat[3] = {5.00, 0.00, "E"};
    cn.notes = {QString::fromUtf8("Vračilo poškodovanih stolov in embalaže.")};
    cn.lines = {
        {1, 2, "H87", 12.00, 24.00, QString::fromUtf8("Pisarniški stol – poškodovan"), "ART-001", "", 22, "S", 5.28},
        {2, 1, "C62", 5.00, 5.00, QString::fromUtf8("Vračilo embalaže (palete, žični okvir)"), "", "", 0, "E", 0},
    };
    all.push_back(cn);

    // A sparse document: the parties have little more than names, and there is no payment
    // reference, order number or note. What is absent must be read as empty and must not cause a
    // warning.
    Expected p;
    p.file = "racun_predpone.xml";
    p.st_racuna = "2025-0200";
    p.vrsta = 380;
    p.dokument = p.obdobje = p.obdobje2 = p.storitev = QDate(2025, 5, 2);
    p.valuta = QDate(2025, 5, 17);
    p.posiljatelj = {"12345678", "SI12345678", "Demo d.o.o.", "", "", "", ""};
    p.prejemnik = {"", "", "Vzorec s.p.", "", "", "", ""};
    p.brez_ddv = 60.00;
    p.znesek = p.za_placilo = 73.20;
    p.ddv = 13.20;
    p.vat[1] = {60.00, 13.20, "S"};
    p.lines = {
        {1, 2, "H87", 20.00, 40.00, QString::fromUtf8("Tiskalniški papir"), "ART-010", "", 22, "S", 8.80},
        {2, 1, "H87", 20.00, 20.00, "Toner", "ART-011", "", 22, "S", 4.40},
    };
    all.push_back(p);
    return all;
}

// Records for the public examples. They bring in what the project's own documents lack: foreign
// VAT rates, negative lines, and line amounts that are not quantity times price.
std::vector<Expected> expected_samples() {
    std::vector<Expected> all;
    all.push_back(koksmaat("ubl-tc434-example1.xml", "EM FRITUURVET "));
    all.push_back(koksmaat("guide-example1.xml", QString::fromUtf8("EM FRITUURVETxºxxx ")));

    Expected e2;
    e2.file = "ubl-tc434-example2.xml";
    e2.st_racuna = "TOSL108";
    e2.vrsta = 380;
    e2.dokument = QDate(2013, 6, 30);
    e2.valuta = QDate(2013, 7, 20);
    e2.obdobje = QDate(2013, 6, 1);
    e2.obdobje2 = QDate(2013, 6, 30);
    e2.storitev = QDate(2013, 6, 15);
    e2.sklic = "0003434323213231";
    e2.st_narocila = "123";
    e2.posiljatelj = {"123456789MVA", "NO123456789MVA", "Salescompany ltd.", "Main street 34 Suite 123",
                      "303 Big city", "NO9386011117947", "123456789"};
    e2.prejemnik = {"987654321MVA", "", "The Buyercompany", "Anystreet 8 Back door", "101 Anytown", "", "987654321"};
    e2.brez_ddv = 1436.50;
    // 1436.50 + 365.28 = 1801.78, less the 1000.00 prepaid.
    e2.znesek = e2.za_placilo = 801.78;
    // More than the slots hold: 365.13 at 25 %, and 0.74 - 0.59 = 0.15 from the two lines at 15 %.
    e2.ddv = 365.28;
    e2.predplacilo = 1000.00;
    // 1273.00 + 187.50 = 1460.50, and 25 % of it is 365.125, rounded up to 365.13.
    e2.vat[1] = {1460.50, 365.13, "S"};  // 15 % selects no slot
    e2.vat[3] = {-25.00, 0.00, "E"};
    e2.notes = {"Ordered in our booth at the convention"};
    e2.lines = {
        {1, 2, "EA", 1273.00, 1273.00, "Laptop computer", "JB007", "1234567890128", 25, "S", 318.25},
        {2, -1, "EA", 3.96, -3.96, "Returned \"Advanced computing\" book", "JB008", "1234567890135", 15, "S", -0.59},
        // The line has no allowance of its own; its price's gives 0.27 of 2.70.
        {3, 2, "EA", 2.48, 4.96, "\"Computing for dummies\" book", "JB009", "1234567890135", 15, "S", 0.74, 10},
        {4, -1, "EA", 25.00, -25.00, "Returned IBM 5150 desktop", "JB010", "1234567890159", 0, "E", 0},
        // 187.50 x 25 % is 46.875: the half cent rounds up.
        {5, 250, "MTR", 0.75, 187.50, "Network cable", "JB011", "1234567890166", 25, "S", 46.88},
    };
    all.push_back(e2);

    Expected e3;
    e3.file = "ubl-tc434-example3.xml";
    e3.st_racuna = "TOSL108";
    e3.vrsta = 380;
    e3.dokument = QDate(2013, 4, 10);
    e3.valuta = QDate(2013, 5, 10);
    e3.obdobje = QDate(2013, 1, 1);
    e3.obdobje2 = e3.storitev = QDate(2013, 4, 1);
    e3.sklic = "Payref1";
    // The last field keeps its leading letters here, while davcna loses them: the two are compared
    // separately and need not agree.
    e3.posiljatelj = {"16356706", "DK16356706", "SubscriptionSeller", "Main street 2, Building 4", "54321 Big city",
                      "DK1212341234123412", "DK16356706"};
    e3.prejemnik = {"987654321MVA", "", "Buyercompany ltd", "Anystreet, Building 1", "101 Anytown", "", "987654321"};
    e3.brez_ddv = 1700.00;
    e3.znesek = e3.za_placilo = 2005.00;
    e3.ddv = 305.00;
    e3.predplacilo = 0;
    e3.vat[1] = {900.00, 225.00, "S"};
    e3.notes = {"Contract was established through our website"};
    e3.lines = {
        {1, 2, "EA", 800.00, 800.00, "Paper subscription", "", "", 25, "S", 200.00},
        {2, 2, "EA", 800.00, 800.00, "Paper subscription", "", "", 10, "S", 80.00},
    };
    all.push_back(e3);

    Expected e4;
    e4.file = "ubl-tc434-example4.xml";
    e4.st_racuna = "TOSL110";
    e4.vrsta = 380;
    e4.dokument = e4.obdobje = e4.obdobje2 = QDate(2013, 4, 10);
    e4.valuta = QDate(2013, 5, 10);
    // Differs from both period dates, which equal the document's date: a delivery date must not be
    // copied into the period.
    e4.storitev = QDate(2013, 4, 15);
    e4.sklic = "Payref1";
    e4.st_narocila = "123";
    e4.posiljatelj = {"16356706", "DK16356706", "SellerCompany", "Main street 2, Building 4", "54321 Big city",
                      "DK1212341234123412", "DK16356706"};
    // No tax scheme: the party identification stands for both numbers.
    e4.prejemnik = {"5790000436057", "", "Buyercompany ltd", "Anystreet, Building 1", "101 Anytown", "",
                    "5790000436057"};
    e4.brez_ddv = 4000.00;
    e4.znesek = e4.za_placilo = 4675.00;
    e4.ddv = 675.00;
    e4.predplacilo = 0;
    e4.vat[1] = {1500.00, 375.00, "S"};
    e4.notes = {"Ordered through our website"};
    e4.lines = {
        {1, 1000, "EA", 1.00, 1000.00, "Printing paper", "JB007", "", 25, "S", 250.00},
        {2, 100, "EA", 5.00, 500.00, "Parker Pen", "JB008", "", 25, "S", 125.00},
        {3, 500, "EA", 5.00, 2500.00, "American Cookies", "JB009", "", 12, "S", 300.00},
    };
    all.push_back(e4);

    Expected cn;
    cn.file = "ubl-tc434-creditnote1.xml";
    cn.st_racuna = "018304 / 28865";
    cn.vrsta = 381;
    cn.dokument = QDate(2019, 9, 23);
    cn.obdobje = QDate(2019, 2, 1);
    cn.obdobje2 = cn.storitev = QDate(2019, 2, 28);
    cn.sklic = "010676609538";
    cn.strosek_naziv = "018304 / 28865";
    cn.posiljatelj = {"0000000196", "BE0000000196", "My Supplier Company N.V.", "De Grote Meir 22", "2000 ANTWERPEN",
                      "BE91000000143476", "0000000196"};
    cn.prejemnik = {"0000000295", "", "My Customer Company S.A.", "Boulevard Sint Michel 53", "1000 BRUXELLES", "",
                    "0000000295"};
    // With no VAT and nothing prepaid the three totals are one amount.
    cn.brez_ddv = cn.znesek = cn.za_placilo = 100.11;
    cn.ddv = 0;
    cn.predplacilo = 0;
    cn.vat[3] = {100.11, 0.00, "E"};
    cn.lines = {{1, 1, "C62", 100.11, 100.11, QString::fromUtf8("Exonération du versement du PP"), "V55", "", 0, "E", 0}};
    all.push_back(cn);
    return all;
}

// Compares with EXPECT throughout, so that one wrong field does not hide the others. The messages
// do not say which party failed; the caller's trace does.
void expect_party(const TvESPartner& p, const Party& e) {
    EXPECT_EQ(p.Davcna, e.davcna);
    EXPECT_EQ(p.Ident, e.ident);
    EXPECT_EQ(p.Naziv, e.naziv);
    EXPECT_EQ(p.Naslov, e.naslov);
    EXPECT_EQ(p.Posta, e.posta);
    EXPECT_EQ(p.TRR, e.trr);
    EXPECT_EQ(p.Maticna, e.maticna);
}

// Checks one document against its record. A failed ASSERT leaves only this function, so the loop
// in the test goes on with the next document, and the trace names the file in each message.
void expect_read_as_stated(const QByteArray& xml, const Expected& e) {
    SCOPED_TRACE(e.file);
    ASSERT_FALSE(xml.isEmpty());
    TvESlog probe;
    // QBuffer works on a QByteArray it can write to and does not own it, so it gets a copy that
    // outlives it. The version is probed on an object of its own, which keeps the probe apart from
    // the full read below.
    QByteArray copy = xml;
    QBuffer buffer(&copy);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    EXPECT_EQ(probe.VerzijaeRacuna(&buffer, true), 3);

    const test::Read r(xml);
    // Nothing below is worth comparing if the read failed; the reader's own error text is then the
    // message.
    ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
    EXPECT_EQ(r.reader.XmlSlog, 3);
    EXPECT_TRUE(r.reader.warnings().isEmpty()) << r.reader.warnings().join('\n').toStdString();
    const TvESGlava& h = r.h();
    EXPECT_EQ(h.StRacuna, e.st_racuna);
    EXPECT_EQ(h.VrstaRacuna, e.vrsta);
    EXPECT_EQ(date(h.DatDokumenta), e.dokument);
    EXPECT_EQ(date(h.DatValute), e.valuta);
    EXPECT_EQ(date(h.DatObdobja), e.obdobje);
    EXPECT_EQ(date(h.DatObdobja2), e.obdobje2);
    EXPECT_EQ(date(h.DatOpStoritve), e.storitev);
    EXPECT_EQ(h.SklicZaPlacilo, e.sklic);
    EXPECT_EQ(h.StNarocila, e.st_narocila);
    EXPECT_EQ(h.StroskMestoNaziv, e.strosek_naziv);
    EXPECT_EQ(h.StroskovnoMesto, 0);
    {
        SCOPED_TRACE("supplier");
        expect_party(h.Posiljatelj, e.posiljatelj);
    }
    {
        SCOPED_TRACE("customer");
        expect_party(h.Prejemnik, e.prejemnik);
    }
    EXPECT_DOUBLE_EQ(h.ZnesekBrezDDV, e.brez_ddv);
    EXPECT_DOUBLE_EQ(h.Znesek, e.znesek);
    EXPECT_DOUBLE_EQ(h.ZnesekDDV, e.ddv);
    EXPECT_DOUBLE_EQ(h.Predplacilo, e.predplacilo);
    EXPECT_DOUBLE_EQ(h.ZnZaPlacilo, e.za_placilo);
    // All four slots are compared, so an amount at a rate without a slot, such as 6 %, is caught
    // if it lands in one.
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        EXPECT_DOUBLE_EQ(h.Davek[s].Osnova, e.vat[s].osnova);
        EXPECT_DOUBLE_EQ(h.Davek[s].DDV, e.vat[s].ddv);
        EXPECT_EQ(h.Davek[s].Kategorija, e.vat[s].kategorija);
    }
    // An ASSERT, since the loop indexes both lists with the same i.
    ASSERT_EQ(h.PoljubnoBesedilo.size(), e.notes.size());
    for (qsizetype i = 0; i < e.notes.size(); ++i) {
        EXPECT_EQ(h.PoljubnoBesedilo[i].VrstaBesedila, "GEN");
        EXPECT_EQ(h.PoljubnoBesedilo[i].Tekst[0], e.notes[i]);
    }
    EXPECT_EQ(h.UjpTip, 0);

    // The sizes must agree before the lines are paired by position; the order of the lines is part
    // of the expectation.
    ASSERT_EQ(r.lines().size(), qsizetype(e.lines.size()));
    for (std::size_t i = 0; i < e.lines.size(); ++i) {
        const Line& x = e.lines[i];
        const TvESPostavka& p = r.lines()[qsizetype(i)];
        SCOPED_TRACE(x.vrstica);
        EXPECT_EQ(p.Vrstica, x.vrstica);
        EXPECT_DOUBLE_EQ(p.Kolicina, x.kolicina);
        EXPECT_EQ(p.OrgEnota, x.org_enota);
        // Only shows that the name belongs to the unit code, since both sides use the same lookup.
        // expect_lines_add_up compares with names written out.
        EXPECT_EQ(p.Enota, TvESlog::UnitOfMeasureName(x.org_enota));
        EXPECT_DOUBLE_EQ(p.Cena, x.cena);
        EXPECT_DOUBLE_EQ(p.Vrednost, x.vrednost);
        EXPECT_EQ(p.Artikel.Opis1, x.opis1);
        EXPECT_EQ(p.Artikel.Sifra, x.sifra);
        // A line without an EAN must give an empty list, not a list holding one empty string.
        EXPECT_EQ(p.EANKoda, x.ean.isEmpty() ? QList<QString>() : QList<QString>{x.ean});
        EXPECT_DOUBLE_EQ(p.DDV.Procent, x.procent);
        EXPECT_EQ(p.DDV.Kategorija, x.kategorija);
        EXPECT_DOUBLE_EQ(p.DDV.Osnova, x.vrednost);
        EXPECT_DOUBLE_EQ(p.DDV.Znesek, x.ddv);
        EXPECT_DOUBLE_EQ(p.Rabat, x.rabat);
    }
}

TEST(UblDocuments, EveryDocumentIsRecognisedAndReadAsItStatesIt) {
    for (const Expected& e : expected_documents()) expect_read_as_stated(test::document(e.file), e);
}

TEST(UblPublicExamples, EveryExampleIsRecognisedAndReadAsTheDocumentStatesIt) {
    SKIP_WITHOUT_UBL_SAMPLES();
    for (const Expected& e : expected_samples()) expect_read_as_stated(test::ubl_sample(e.file), e);
}

// Sums the amounts as read, apart from the records above, so that a mistake in copying a value by
// hand cannot hide here. The caller gives the line total of the document and the name of the first
// line's unit.
void expect_lines_add_up(const QByteArray& xml, double line_total, const char* first_unit) {
    ASSERT_FALSE(xml.isEmpty());
    const test::Read r(xml);
    // front() below needs at least one line.
    ASSERT_FALSE(r.lines().isEmpty()) << r.reader.error_text().toStdString();
    double sum = 0;
    for (const TvESPostavka& p : r.lines()) sum += p.Vrednost;
    // Adding decimal fractions as doubles leaves tiny errors, hence a tolerance far below one
    // cent.
    EXPECT_NEAR(sum, line_total, 1e-9);
    EXPECT_EQ(r.lines().front().Enota, QString::fromUtf8(first_unit));
    EXPECT_EQ(r.lines().front().OpisArtikla.size(), 1);
}

TEST(UblDocuments, LineAmountsAddUpToTheDocumentsLineTotal) {
    // The line total before the document's allowance and charge: 120.00 + 20.00 + 27.00 + 50.00 +
    // 16.00, not the net 228.00.
    expect_lines_add_up(test::document("racun_stopnje.xml"), 233.00, "Kos");
}

TEST(UblPublicExamples, LineAmountsAddUpToTheDocumentsLineTotal) {
    SKIP_WITHOUT_UBL_SAMPLES();
    expect_lines_add_up(test::ubl_sample("ubl-tc434-example1.xml"), 229.60, "Vsak");
}

}  // namespace
}  // namespace zeter::einvoice
