// Reading e-SLOG 2.0: small documents, each written for the rules it tests.

#include "einvoice/tests/test_support.h"

#include "einvoice/reader/eslog20_date.h"
#include "einvoice/xml/strict_null_conversion.h"

#include <gtest/gtest.h>

namespace zeter::einvoice {
namespace {

using test::date;
using test::Read;

// The default namespace on the root covers each unprefixed element the helpers below produce, so
// none of them has to name it. The message is pasted in as it stands, without escaping, and must
// already be well-formed XML.
QByteArray eslog20_document(const QString& message) {
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Invoice xmlns=\"urn:eslog:2.00\">"
                           "<M_INVOIC Id=\"data\">") +
            message + QStringLiteral("</M_INVOIC></Invoice>"))
        .toUtf8();
}

// One arg call fills both places in a single pass, so a percent sign in the first value cannot be
// taken for the place of the second. Values are not escaped: an ampersand or an opening angle
// bracket would make the document ill-formed.
QString bgm(const char* kind, const char* number) {
    return QStringLiteral("<S_BGM><C_C002><D_1001>%1</D_1001></C_C002><C_C106><D_1004>%2</D_1004></C_C106></S_BGM>")
        .arg(QLatin1String(kind), QLatin1String(number));
}

// The code decides which date the reader fills. The same segment serves directly under the message
// and inside a reference group, where 171 dates the order or delivery note named beside it.
QString dtm(const char* code, const char* text) {
    return QStringLiteral("<S_DTM><C_C507><D_2005>%1</D_2005><D_2380>%2</D_2380></C_C507></S_DTM>")
        .arg(QLatin1String(code), QLatin1String(text));
}

// A bare amount gets its meaning from the group around it as well as from its code: 125 among the
// totals gives ZnesekBrezDDV, but inside a VAT summary it gives the base of that rate.
QString moa(const char* code, const char* value) {
    return QStringLiteral("<S_MOA><C_C516><D_5025>%1</D_5025><D_5004>%2</D_5004></C_C516></S_MOA>")
        .arg(QLatin1String(code), QLatin1String(value));
}

// Each call makes a G_SG50 group of its own, so joining several calls gives repeated groups in
// call order. The tests on which amount wins depend on that order.
QString total(const char* code, const char* value) {
    return QStringLiteral("<G_SG50>") + moa(code, value) + QStringLiteral("</G_SG50>");
}

// The reference carries no group, because callers place it in different ones: G_SG1 for the
// header, G_SG3 for a party, G_SG30 for a line and G_SG51 under a total.
QString rff(const char* kind, const char* value) {
    return QStringLiteral("<S_RFF><C_C506><D_1153>%1</D_1153><D_1154>%2</D_1154></C_C506></S_RFF>")
        .arg(QLatin1String(kind), QLatin1String(value));
}

QString tax(const char* rate, const char* category) {
    return QStringLiteral("<S_TAX><D_5283>7</D_5283><C_C241><D_5153>VAT</D_5153></C_C241>"
                          "<C_C243><D_5278>%1</D_5278></C_C243><D_5305>%2</D_5305></S_TAX>")
        .arg(QLatin1String(rate), QLatin1String(category));
}

// The category is fixed to S for every rate, zero included. A test that needs another category has
// to call tax() itself.
QString vat(const char* rate, const QString& amounts) {
    return QStringLiteral("<G_SG52>") + tax(rate, "S") + amounts + QStringLiteral("</G_SG52>");
}

// Name and address are the same for each party, so tests tell parties apart by kind, references
// and account. The name is split over two elements to make the reader join them.
QString party(const char* kind, const QString& refs, const char* account = nullptr) {
    QString out = QStringLiteral("<G_SG2><S_NAD><D_3035>%1</D_3035><C_C080><D_3036>Podjetje</D_3036>"
                                 "<D_3036_2>d.o.o.</D_3036_2></C_C080><C_C059><D_3042>Glavna cesta 1</D_3042>"
                                 "</C_C059><D_3164>Ljubljana</D_3164><D_3251>1000</D_3251></S_NAD>")
                      .arg(QLatin1String(kind));
    // Without an account the whole S_FII segment is left out, not written empty. That is how the
    // buyer in typical() ends up with an empty TRR.
    if (account)
        out += QStringLiteral("<S_FII><D_3035>RB</D_3035><C_C078><D_3194>%1</D_3194></C_C078></S_FII>")
                   .arg(QLatin1String(account));
    return out + refs + QStringLiteral("</G_SG2>");
}

// Every identifier stands in its own G_SG3, and the order of the calls becomes the order in the
// document, which decides between AHP and VA numbers.
QString party_ref(const char* kind, const char* value) {
    return QStringLiteral("<G_SG3>") + rff(kind, value) + QStringLiteral("</G_SG3>");
}

// Leaving out the second text still writes an empty D_4440_2 element, so the reader meets an
// element without content, not a missing one.
QString free_text(const char* kind, const char* first, const char* second = "") {
    return QStringLiteral("<S_FTX><D_4451>%1</D_4451><C_C108><D_4440>%2</D_4440><D_4440_2>%3</D_4440_2>"
                          "</C_C108></S_FTX>")
        .arg(QLatin1String(kind), QLatin1String(first), QLatin1String(second));
}

QString eslog20_line(const QString& body) { return QStringLiteral("<G_SG26>") + body + QStringLiteral("</G_SG26>"); }

// With the defaults the code and its kind are present but empty; the reader must then give no EAN
// code at all, not one empty entry.
QString lin(const char* number, const char* code = "", const char* kind = "") {
    return QStringLiteral("<S_LIN><D_1082>%1</D_1082><C_C212><D_7140>%2</D_7140><D_7143>%3</D_7143></C_C212></S_LIN>")
        .arg(QLatin1String(number), QLatin1String(code), QLatin1String(kind));
}

QString pia(const char* code, const char* kind) {
    return QStringLiteral("<S_PIA><D_4347>5</D_4347><C_C212><D_7140>%1</D_7140><D_7143>%2</D_7143></C_C212></S_PIA>")
        .arg(QLatin1String(code), QLatin1String(kind));
}

// The qualifier is fixed to 47. The unit is checked twice by the tests: as written in OrgEnota and
// translated in Enota, such as PCE to Kos.
QString qty(const char* value, const char* unit) {
    return QStringLiteral("<S_QTY><C_C186><D_6063>47</D_6063><D_6060>%1</D_6060><D_6411>%2</D_6411></C_C186></S_QTY>")
        .arg(QLatin1String(value), QLatin1String(unit));
}

QString price(const char* kind, const char* value) {
    return QStringLiteral("<G_SG29><S_PRI><C_C509><D_5125>%1</D_5125><D_5118>%2</D_5118></C_C509></S_PRI></G_SG29>")
        .arg(QLatin1String(kind), QLatin1String(value));
}

// A typical invoice: every field the reader fills, once.
QString typical() {
    // The figures agree with each other: 100.00 less 5 percent is 95.00, which is also 10 pieces
    // at 9.5; 22 percent of that is 20.90, and together they make 115.90. Change one and the
    // expectations in TypicalInvoice, and the others here, have to follow.
    return bgm("380", "2024-0042") + dtm("137", "2024-03-01") + dtm("35", "2024-02-28") +
           free_text("ALQ", "SUPP") + free_text("GEN", "  Hvala za nakup.  ", "Drugi del") +
           "<G_SG1>" + rff("PQ", "SI00 2024-0042") + "</G_SG1>" +
           "<G_SG1>" + rff("ON", "NAR-7") + dtm("171", "2024-02-20") + "</G_SG1>" +
           "<G_SG1>" + rff("AAK", "DOB-9") + dtm("171", "2024-02-27") + "</G_SG1>" +
           "<G_SG1>" + rff("AWE", " 42 ") + "</G_SG1>" +
           party("SE", party_ref("VA", "si12345678") + party_ref("0199", "1234567000"), "SI56 0201 0001 2345 678") +
           party("BY", party_ref("VA", "SI87654321")) +
           "<G_SG8><S_PAT><D_4279>1</D_4279></S_PAT>" + dtm("13", "2024-03-31") + "</G_SG8>" +
           eslog20_line(lin("1", "3830000000001", "0160") + pia("A-100", "SA") +
                "<S_IMD><D_7077>F</D_7077><C_C273><D_7008>Vijak M8</D_7008></C_C273></S_IMD>"
                "<S_IMD><D_7077>A</D_7077><C_C273><D_7008>pocinkan</D_7008></C_C273></S_IMD>" +
                qty("10", "PCE") + "<G_SG27>" + moa("203", "100.00") + "</G_SG27>" +
                "<G_SG27>" + moa("38", "95.00") + "</G_SG27>" + price("AAA", "10.1234567") +
                price("AAB", "9.5") + "<G_SG30>" + rff("AAK", "DOB-9") + dtm("171", "2024-02-27") + "</G_SG30>" +
                "<G_SG34>" + tax("22", "S") + moa("124", "20.90") + moa("125", "95.00") + "</G_SG34>" +
                "<G_SG39><S_ALC><D_5463>A</D_5463></S_ALC><G_SG41><S_PCD><C_C501><D_5245>1</D_5245>"
                "<D_5482>5</D_5482></C_C501></S_PCD></G_SG41></G_SG39>") +
           total("79", "115.90") + total("389", "95.00") + total("176", "20.90") + total("9", "115.90") +
           vat("22", moa("125", "95.00") + moa("124", "20.90"));
}

TEST(Eslog20Reader, TypicalInvoice) {
    const Read r(eslog20_document(typical()));
    // A failed load leaves the fields empty, so the test stops here and prints the reader's own
    // error instead of a long list of mismatches.
    ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
    EXPECT_EQ(r.reader.XmlSlog, 2);
    const TvESGlava& h = r.h();
    EXPECT_EQ(h.StRacuna, "2024-0042");
    EXPECT_EQ(h.VrstaRacuna, 380);
    EXPECT_EQ(h.KodaNamena, "SUPP");
    EXPECT_EQ(h.SklicZaPlacilo, "SI00 2024-0042");
    // The source text is " 42 ": the name is kept trimmed, and the same text also gives the
    // numeric cost centre on the next line.
    EXPECT_EQ(h.StroskMestoNaziv, "42");
    EXPECT_EQ(h.StroskovnoMesto, 42);
    EXPECT_EQ(h.StNarocila, "NAR-7");
    EXPECT_EQ(date(h.DatNarocila), QDate(2024, 2, 20));
    EXPECT_EQ(h.StDobavnice, "DOB-9");
    EXPECT_EQ(date(h.DatDobavnice), QDate(2024, 2, 27));
    EXPECT_EQ(date(h.DatDokumenta), QDate(2024, 3, 1));
    EXPECT_EQ(date(h.DatOpStoritve), QDate(2024, 2, 28));
    EXPECT_EQ(date(h.DatObdobja), QDate(2024, 3, 1));  // defaults to the document date
    EXPECT_EQ(date(h.DatObdobja2), QDate(2024, 3, 1));
    EXPECT_EQ(date(h.DatValute), QDate(2024, 3, 31));
    // Codes 79 and 9 carry the same 115.90 here, so this does not show which one was used;
    // AmountQualifiers separates them with different amounts.
    EXPECT_DOUBLE_EQ(h.Znesek, 115.90);
    EXPECT_DOUBLE_EQ(h.ZnZaPlacilo, 115.90);
    EXPECT_DOUBLE_EQ(h.ZnesekBrezDDV, 95.00);
    EXPECT_DOUBLE_EQ(h.ZnesekDDV, 20.90);
    // The index stands for a rate, not for the position in the document: 22 percent is slot 1 even
    // though it is the only summary. SeveralVatRatesAndSummariesOfOneRate covers the other slots.
    EXPECT_DOUBLE_EQ(h.Davek[1].Osnova, 95.00);
    EXPECT_DOUBLE_EQ(h.Davek[1].DDV, 20.90);
    EXPECT_EQ(h.Davek[1].Kategorija, "S");

    EXPECT_EQ(h.Posiljatelj.Naziv, "Podjetje d.o.o.");
    EXPECT_EQ(h.Posiljatelj.Naslov, "Glavna cesta 1");
    // The postcode is put before the town, although the segment gives the town first.
    EXPECT_EQ(h.Posiljatelj.Posta, "1000 Ljubljana");
    // The number was written as si12345678: the identifier is upper-cased with its prefix kept,
    // while Davcna below drops the SI.
    EXPECT_EQ(h.Posiljatelj.Ident, "SI12345678");
    EXPECT_EQ(h.Posiljatelj.Davcna, "12345678");
    EXPECT_EQ(h.Posiljatelj.Maticna, "1234567000");
    EXPECT_EQ(h.Posiljatelj.TRR, "SI56 0201 0001 2345 678");
    EXPECT_EQ(h.Prejemnik.Davcna, "87654321");
    EXPECT_EQ(h.Prejemnik.TRR, "");

    // Two free texts were given, but the ALQ one went to KodaNamena and must not show up in this
    // list as well.
    ASSERT_EQ(h.PoljubnoBesedilo.size(), 1);
    EXPECT_EQ(h.PoljubnoBesedilo[0].VrstaBesedila, "GEN");
    EXPECT_EQ(h.PoljubnoBesedilo[0].Tekst[0], "Hvala za nakup.");
    EXPECT_EQ(h.PoljubnoBesedilo[0].Tekst[1], "Drugi del");
    EXPECT_EQ(h.UjpTip, 0);

    ASSERT_EQ(r.lines().size(), 1);
    const TvESPostavka& e = r.lines()[0];
    EXPECT_EQ(e.Vrstica, 1);
    // The article code comes from the S_PIA segment of kind SA, while the code on the S_LIN
    // segment, of kind 0160, goes to the EAN list.
    EXPECT_EQ(e.Artikel.Sifra, "A-100");
    EXPECT_EQ(e.EANKoda, QList<QString>{"3830000000001"});
    EXPECT_EQ(e.Artikel.Opis1, "Vijak M8");
    EXPECT_EQ(e.Artikel.Opis2, "pocinkan");
    // The F and A descriptions are two segments but make one entry, with a field for each.
    ASSERT_EQ(e.OpisArtikla.size(), 1);
    EXPECT_EQ(e.OpisArtikla[0].OpisArtikla1, "Vijak M8");
    EXPECT_EQ(e.OpisArtikla[0].OpisArtikla2, "pocinkan");
    EXPECT_DOUBLE_EQ(e.Kolicina, 10);
    EXPECT_EQ(e.OrgEnota, "PCE");
    EXPECT_EQ(e.Enota, "Kos");
    EXPECT_DOUBLE_EQ(e.Cena, 9.5);  // AAB wins over the gross AAA price given before it
    EXPECT_DOUBLE_EQ(e.Rabat, 5);
    EXPECT_DOUBLE_EQ(e.Vrednost, 95.00);  // code 38, not the remembered 203
    EXPECT_DOUBLE_EQ(e.DDV.Procent, 22);
    EXPECT_DOUBLE_EQ(e.DDV.Znesek, 20.90);
    EXPECT_DOUBLE_EQ(e.DDV.Osnova, 95.00);
    EXPECT_EQ(e.DDV.Kategorija, "S");
    EXPECT_EQ(e.StDobavnice, "DOB-9");
    EXPECT_EQ(date(e.DatDobavnice), QDate(2024, 2, 27));
    // Nothing in a typical invoice may raise a warning, not even the price with seven decimals.
    EXPECT_TRUE(r.reader.warnings().isEmpty()) << r.reader.warnings().join('\n').toStdString();
    // The flag has to be true once reading is over. DocumentsThatDoNotLoad checks the same after a
    // failure, so a new early exit in the reader must keep to this too.
    EXPECT_TRUE(strict_null_conversion());
}

// A positive number is taken as the document type. Empty, non-numeric, zero and negative kinds all
// fall back to 380, so 381 and 386 are the cases that prove the kind is read.
TEST(Eslog20Reader, DocumentTypes) {
    struct Case {
        const char* kind;
        int expected;
    } cases[] = {{"381", 381}, {"386", 386}, {"380", 380}, {"", 380}, {"abc", 380}, {"0", 380}, {"-5", 380}};
    for (const Case& c : cases) {
        // The trace names the case in a failure message. It matters because a failed ASSERT leaves
        // the whole test, and the cases after it do not run.
        SCOPED_TRACE(c.kind);
        const Read r(eslog20_document(bgm(c.kind, "1")));
        ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
        EXPECT_EQ(r.h().VrstaRacuna, c.expected);
    }
}

TEST(Eslog20Reader, AmountQualifiers) {
    // The numbers follow the fields in order, and 0 means the amount must stay unset. In the
    // advance invoice 79 supplies the 50.00 since no 9, 86 or 388 is present, and 40.98 plus 9.02
    // makes up that sum. In the credit note -122.005 becomes -122.01, so a half cent is rounded
    // away from zero. Net comes from 125 in one case and from 389 in the other.
    struct Case {
        QString totals;
        double znesek, za_placilo, predplacilo, brez_ddv, ddv;
    } cases[] = {
        // 86 and 388 both set the amount: the later one stays.
        {total("388", "120.00") + total("86", "100.00"), 100, 0, 0, 0, 0},
        {total("86", "100.00") + total("388", "120.00"), 120, 0, 0, 0, 0},
        // The amount to pay wins wherever it stands.
        {total("9", "90.00") + total("388", "120.00"), 90, 90, 0, 0, 0},
        {total("388", "120.00") + total("9", "90.00"), 90, 90, 0, 0, 0},
        // Only the remembered amount; an advance invoice with its prepaid amount.
        {total("79", "50.00") + total("113", "50.00") + total("125", "40.98") + total("176", "9.02"), 50, 0, 50,
         40.98, 9.02},
        // Negative amounts (a credit note) are read as they stand; unknown codes passed over.
        {total("389", "-100.00") + total("176", "-22.00") + total("9", "-122.005") + total("12", "7"), -122.01,
         -122.01, 0, -100, -22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.totals.toStdString());
        const Read r(eslog20_document(bgm("380", "1") + c.totals));
        ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
        EXPECT_DOUBLE_EQ(r.h().Znesek, c.znesek);
        EXPECT_DOUBLE_EQ(r.h().ZnZaPlacilo, c.za_placilo);
        EXPECT_DOUBLE_EQ(r.h().Predplacilo, c.predplacilo);
        EXPECT_DOUBLE_EQ(r.h().ZnesekBrezDDV, c.brez_ddv);
        EXPECT_DOUBLE_EQ(r.h().ZnesekDDV, c.ddv);
    }
}

TEST(Eslog20Reader, NonNumericAmountGivesZeroAndIsReported) {
    // A decimal comma is not accepted: the amount becomes 0 and the text is quoted in a warning.
    // The empty 125 is also 0 but raises none, hence exactly one warning. The load itself still
    // succeeds.
    const Read r(eslog20_document(total("9", "12,50") + total("125", "")));
    ASSERT_TRUE(r.h().blnAssigned);
    EXPECT_DOUBLE_EQ(r.h().Znesek, 0);
    ASSERT_EQ(r.reader.warnings().size(), 1);
    EXPECT_TRUE(r.reader.warnings()[0].contains("12,50"));
}

TEST(Eslog20Reader, SeveralVatRatesAndSummariesOfOneRate) {
    // Rates are matched by value, so 22 and 22.0 share slot 1: bases 0.10 and 0.20 give 0.30, and
    // VAT 0.02 under code 124 plus 0.05 under 176 gives 0.07. Rates 9.5 and 8.5 share slot 0,
    // where 0.95 and 1.00 make 1.95. The 999.00 at 19 percent and the 7.00 under code 999 must
    // turn up in none of the sums checked.
    const Read r(eslog20_document(vat("22", moa("125", "0.10") + moa("124", "0.02")) +
                         vat("22.0", moa("125", "0.20") + moa("176", "0.05")) +
                         vat("9.5", moa("125", "10.00") + moa("124", "0.95")) + vat("5", moa("125", "20.00")) +
                         vat("0", moa("125", "3.00")) + vat("19", moa("125", "999.00")) +
                         vat("8.5", moa("124", "1.00") + moa("999", "7.00"))));
    ASSERT_TRUE(r.h().blnAssigned);
    const auto& d = r.h().Davek;
    EXPECT_DOUBLE_EQ(d[1].Osnova, 0.30);  // 0.1 + 0.2 without drift
    EXPECT_DOUBLE_EQ(d[1].DDV, 0.07);
    EXPECT_DOUBLE_EQ(d[0].Osnova, 10.00);
    EXPECT_DOUBLE_EQ(d[0].DDV, 1.95);
    EXPECT_DOUBLE_EQ(d[2].Osnova, 20.00);
    EXPECT_DOUBLE_EQ(d[3].Osnova, 3.00);
    EXPECT_EQ(d[3].Kategorija, "S");
}

TEST(Eslog20Reader, Dates) {
    // A time or zone offset after the day is accepted and dropped, and surrounding blanks are
    // trimmed.
    EXPECT_EQ(date(eslog20_date("2024-03-01T10:15:00+01:00")), QDate(2024, 3, 1));
    EXPECT_EQ(date(eslog20_date("2024-03-01+01:00")), QDate(2024, 3, 1));
    EXPECT_EQ(date(eslog20_date("2024-03-01Z")), QDate(2024, 3, 1));
    EXPECT_EQ(date(eslog20_date(" 2024-03-01 ")), QDate(2024, 3, 1));
    // 0 stands for no date. It is returned for the compact form, for a day that does not exist
    // such as 30 February, and for plain text alike.
    EXPECT_EQ(eslog20_date("20240301"), 0);
    EXPECT_EQ(eslog20_date("2024-02-30"), 0);
    EXPECT_EQ(eslog20_date("garbage"), 0);

    // The latest 35 date stands in the middle, so neither taking the first nor taking the last
    // would pass. The second 137 is empty and must not clear the document date, and 167 comes
    // after the 263 pair and must not move the start of the period.
    const Read r(eslog20_document(dtm("137", "2024-03-01T10:15:00+01:00") + dtm("35", "2024-02-10") +
                         dtm("35", "2024-02-20Z") + dtm("35", "2024-02-15") + dtm("50", "20240305") +
                         dtm("263", "2024-02-01") + dtm("263", "2024-02-29") + dtm("167", "2023-01-01") +
                         dtm("137", "") + dtm("xx", "2020-01-01")));
    ASSERT_TRUE(r.h().blnAssigned);
    const TvESGlava& h = r.h();
    EXPECT_EQ(date(h.DatDokumenta), QDate(2024, 3, 1));
    EXPECT_EQ(date(h.DatOpStoritve), QDate(2024, 2, 20));  // the latest of the supply dates
    EXPECT_EQ(h.DatPrejema, 0);                             // a compact date gives no date
    EXPECT_EQ(date(h.DatObdobja), QDate(2024, 2, 1));
    EXPECT_EQ(date(h.DatObdobja2), QDate(2024, 2, 29));
    // One warning for the whole list, although it holds a compact date, an empty one and an
    // unknown code: not everything passed over is reported.
    EXPECT_EQ(r.reader.warnings().size(), 1);
}

TEST(Eslog20Reader, DateDefaultsWithoutSupplyDate) {
    // There is no 35 date here, so the supply date has to come from elsewhere: it takes the end of
    // the period, 31 January, and not the document date of 1 March. The second 168 is there to try
    // to overwrite that end.
    const Read r(eslog20_document(dtm("137", "2024-03-01") + dtm("167", "2024-01-01") + dtm("168", "2024-01-31") +
                         dtm("168", "2024-02-29")));
    ASSERT_TRUE(r.h().blnAssigned);
    EXPECT_EQ(date(r.h().DatObdobja2), QDate(2024, 1, 31));  // only while still 0
    EXPECT_EQ(date(r.h().DatOpStoritve), QDate(2024, 1, 31));
}

TEST(Eslog20Reader, PartyIdentifiers) {
    struct Case {
        QString refs;
        const char *davcna, *ident, *maticna;
    } cases[] = {
        // AHP first, then VA: the tax number stays the AHP one, the identifier is the VA one.
        {party_ref("AHP", "SI11111111") + party_ref("VA", "SI22222222"), "11111111", "SI22222222", ""},
        // VA first, then AHP: AHP overwrites the tax number; the identifier stays.
        {party_ref("VA", "si22222222") + party_ref("AHP", "SI11111111"), "11111111", "SI22222222", ""},
        // AHP without SI: the whole identifier is the tax number, no identifier.
        {party_ref("AHP", "hr12345678901"), "HR12345678901", "", ""},
        {party_ref("0199", "5555555000") + party_ref("XX", "ignored"), "", "", "5555555000"},
        {QString(), "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refs.toStdString());
        // The DP party carries a valid VA number on purpose: if the reader took it for the seller
        // or the buyer, SI99999999 would show up in one of the checks below.
        const Read r(eslog20_document(party("SE", c.refs) + party("DP", party_ref("VA", "SI99999999"))));
        ASSERT_TRUE(r.h().blnAssigned);
        EXPECT_EQ(r.h().Posiljatelj.Davcna, c.davcna);
        EXPECT_EQ(r.h().Posiljatelj.Ident, c.ident);
        EXPECT_EQ(r.h().Posiljatelj.Maticna, c.maticna);
        EXPECT_EQ(r.h().Prejemnik.Davcna, "");  // DP is no party of the reader
    }
}

TEST(Eslog20Reader, PaymentReferenceFromTotalsWhenTheHeaderHasNone) {
    // The total holds a single closing tag, so the replacement puts exactly one G_SG51 with the
    // reference inside the group, just before its end.
    const QString with_totals = total("9", "10.00").replace(
        "</G_SG50>", "<G_SG51>" + rff("PQ", "SI12 77") + "</G_SG51></G_SG50>");
    EXPECT_EQ(Read(eslog20_document(with_totals)).h().SklicZaPlacilo, "SI12 77");
    // With both references present the header one stays, and the later one under the totals does
    // not overwrite it.
    EXPECT_EQ(Read(eslog20_document("<G_SG1>" + rff("PQ", "SI00 1") + "</G_SG1>" + with_totals)).h().SklicZaPlacilo, "SI00 1");
}

TEST(Eslog20Reader, RemindersAndStatements) {
    // The word is matched without regard to case and has to open the text: "3. opomin" gives 0,
    // "Opomin" followed by more gives 5. Either part of a GEN text can match, while other kinds
    // such as AAI are not looked at. The open items statement gives 2.
    struct Case {
        QString texts;
        int ujp;
    } cases[] = {
        {free_text("GEN", "3. opomin"), 0},
        {free_text("GEN", "Opomin št. 3"), 5},
        {free_text("GEN", "", "OPOMIN"), 5},
        {free_text("AAI", "OPOMIN"), 0},
        {free_text("GEN", "iop_izpis odprtih postavk 2024"), 2},
        {free_text("GEN", "IOP_IZPIS ODPRTIH POSTAVK", "opomin"), 2},  // the later test wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.toStdString());
        const Read r(eslog20_document(c.texts));
        ASSERT_TRUE(r.h().blnAssigned);
        EXPECT_EQ(r.h().UjpTip, c.ujp);
        // The type is set on the invoice header alone; the envelope keeps its 0 even when the
        // header has 5 or 2.
        EXPECT_EQ(r.reader.bufOvojnica.UjpTip, 0);
    }
}

TEST(Eslog20Reader, LineArticleCodesQuantitiesAndPrices) {
    // The first line repeats its segments: SA-2 wins from between two IN codes, and the later
    // quantity, 1.5 kgm, replaces 2 PCE. In the second line there is no AAB price and no 38
    // amount, so the gross price 4 and the 203 amount are used. The third gives AAB before AAA,
    // the reverse of typical(), and AAB still wins.
    const Read r(eslog20_document(
        eslog20_line(lin("7") + pia("IN-1", "IN") + pia("SA-2", "SA") + pia("IN-3", "IN") + qty("2", "PCE") +
             qty("1.5", "kgm") + price("XYZ", "3.1234565")) +
        eslog20_line(lin("8", "123", "ZZZ") + pia("IN-1", "IN") + pia("", "SA") + pia("IN-3", "BP") +
             price("AAA", "4") + "<G_SG27>" + moa("203", "8.00") + "</G_SG27>") +
        eslog20_line(lin("x") + price("AAB", "2") + price("AAA", "4"))));
    ASSERT_TRUE(r.h().blnAssigned);
    ASSERT_EQ(r.lines().size(), 3);
    const TvESPostavka& a = r.lines()[0];
    EXPECT_EQ(a.Vrstica, 7);
    EXPECT_EQ(a.Artikel.Sifra, "SA-2");
    EXPECT_DOUBLE_EQ(a.Kolicina, 1.5);
    EXPECT_EQ(a.OrgEnota, "kgm");
    // The unit was written in lower case and is still recognised, while OrgEnota keeps the
    // original spelling.
    EXPECT_EQ(a.Enota, "Kilogram");
    EXPECT_DOUBLE_EQ(a.Cena, 0);
    // A price of unknown kind does not become Cena but is kept apart, rounded to six decimals:
    // 3.1234565 gives 3.123457.
    EXPECT_DOUBLE_EQ(a.CenaBrezDef, 3.123457);
    EXPECT_TRUE(a.EANKoda.isEmpty());
    EXPECT_TRUE(a.OpisArtikla.isEmpty());
    const TvESPostavka& b = r.lines()[1];
    EXPECT_EQ(b.Artikel.Sifra, "IN-3");  // no non-empty SA code: the last code
    EXPECT_TRUE(b.EANKoda.isEmpty());    // the line's code kind is not an EAN kind
    EXPECT_DOUBLE_EQ(b.Cena, 4);
    EXPECT_DOUBLE_EQ(b.Vrednost, 8);
    const TvESPostavka& c = r.lines()[2];
    // The line number was "x", which gives 0 and does not drop the line.
    EXPECT_EQ(c.Vrstica, 0);
    EXPECT_DOUBLE_EQ(c.Cena, 2);
}

TEST(Eslog20Reader, LineWithoutLinSegmentAndNoLines) {
    // The group itself makes the line: without S_LIN it still counts, with number 0 and its
    // quantity and unit read.
    const Read r(eslog20_document(eslog20_line(qty("3", "HUR"))));
    ASSERT_TRUE(r.h().blnAssigned);
    ASSERT_EQ(r.lines().size(), 1);
    EXPECT_EQ(r.lines()[0].Vrstica, 0);
    EXPECT_EQ(r.lines()[0].Enota, "Ura");

    // An invoice with no lines is a successful load with an empty list, not an error.
    const Read none(eslog20_document(bgm("380", "9")));
    ASSERT_TRUE(none.h().blnAssigned);
    EXPECT_TRUE(none.lines().isEmpty());
    EXPECT_EQ(none.h().StRacuna, "9");
}

TEST(Eslog20Reader, TwoBeginningsOfMessageFirstWins) {
    // Number and kind must come from the same segment; a mix such as "first" with 380 would be
    // wrong.
    const Read r(eslog20_document(bgm("381", "first") + bgm("380", "second")));
    EXPECT_EQ(r.h().StRacuna, "first");
    EXPECT_EQ(r.h().VrstaRacuna, 381);
}

TEST(Eslog20Reader, ElementsInAForeignNamespaceAreNotRead) {
    // The local names match those the reader looks for and only the namespace differs. Such
    // elements are skipped silently: the load succeeds and the number stays empty.
    const QByteArray xml = "<Invoice xmlns=\"urn:eslog:2.00\" xmlns:x=\"urn:other\"><M_INVOIC>"
                           "<x:S_BGM><x:C_C106><x:D_1004>foreign</x:D_1004></x:C_C106></x:S_BGM>"
                           "</M_INVOIC></Invoice>";
    const Read r(xml);
    ASSERT_TRUE(r.h().blnAssigned);
    EXPECT_EQ(r.h().StRacuna, "");
}

TEST(Eslog20Reader, DocumentsThatDoNotLoad) {
    // Each document breaks one rule. The doctype is refused even though its entity is never used,
    // and a value element with a child fails the whole load instead of yielding the 1 before the
    // child.
    struct Case {
        QByteArray xml;
        const char* why;
    } cases[] = {
        {"<Invoice><M_INVOIC/></Invoice>", "no namespace"},
        {"<Invoice xmlns=\"urn:eslog:1.00\"><M_INVOIC/></Invoice>", "another namespace"},
        {"<Invoice xmlns=\"urn:eslog:2.00\"><M_INVOIC></Invoice>", "not well-formed"},
        {"<!DOCTYPE Invoice [<!ENTITY a \"b\">]><Invoice xmlns=\"urn:eslog:2.00\"/>", "doctype"},
        {"", "empty"},
        {"<Invoice xmlns=\"urn:eslog:2.00\"><M_INVOIC><S_BGM><C_C106><D_1004>1<b/></D_1004></C_C106></S_BGM>"
         "</M_INVOIC></Invoice>",
         "text with children"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Read r(c.xml);
        // A failed load must leave nothing half filled: no header, no number, no lines, but an
        // error text to show. This matters most for the last case, which is well-formed and fails
        // on its content.
        EXPECT_FALSE(r.h().blnAssigned);
        EXPECT_TRUE(r.h().StRacuna.isEmpty());
        EXPECT_TRUE(r.lines().isEmpty());
        EXPECT_FALSE(r.reader.error_text().isEmpty());
        EXPECT_TRUE(strict_null_conversion());
    }
}

TEST(Eslog20Reader, NamespaceURIDifferingInCaseIsRead) {
    // The prefix is declared on the root but not used inside, so M_INVOIC and its content are in
    // no namespace at all and must still be read. A foreign namespace is skipped, a missing one is
    // not, except on the root, where it stops the load.
    const Read r(QByteArray("<n0:Invoice xmlns:n0=\"URN:ESLOG:2.00\"><M_INVOIC>") + bgm("380", "7").toUtf8() +
                 "</M_INVOIC></n0:Invoice>");
    ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
    EXPECT_EQ(r.h().StRacuna, "7");
}

}  // namespace
}  // namespace zeter::einvoice
