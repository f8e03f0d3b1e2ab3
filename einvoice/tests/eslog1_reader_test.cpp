// Reading e-SLOG 1.x: small documents written for the rules they test.

#include "einvoice/tests/test_support.h"

#include "einvoice/xml/strict_null_conversion.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

namespace zeter::einvoice {
namespace {

using test::date;
using test::Read;

// Builds small e-SLOG 1.x documents from string fragments, runs them through the reader and
// compares the header and line buffers it fills. The helper functions return XML fragments; a test
// joins them in the order it wants to examine, and eslog() puts the result inside a single Racun
// element as UTF-8 bytes. A Read made from those bytes gives the header through h(), the invoice
// lines through lines(), and the error text and warnings through its reader member. The order of
// fragments matters, because several rules depend on which of two like elements comes first. The
// strict null conversion switch lives outside the reader, and two tests check that a read leaves
// it as it was.
QByteArray eslog(const QString& racun) {
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<IzdaniRacunEnostavni><Racun Id=\"data\">") +
            racun + QStringLiteral("</Racun></IzdaniRacunEnostavni>"))
        .toUtf8();
}

// Each call makes its own PovzetekZneskovRacuna, so two amounts become two sibling summaries. The
// value is text and not a number, which lets a test pass "1,5" or an empty string. The first arg()
// puts in an integer, which cannot contain a place marker, so the second one still finds %2.
QString amount(int code, const char* value) {
    return QStringLiteral("<PovzetekZneskovRacuna><ZneskiRacuna><VrstaZneska>%1</VrstaZneska>"
                          "<ZnesekRacuna>%2</ZnesekRacuna></ZneskiRacuna></PovzetekZneskovRacuna>")
        .arg(code)
        .arg(QLatin1String(value));
}

// One VAT summary holds a single rate and then the amounts in the order given. The rate is text so
// that "9.5" and "9.50" reach the reader as two spellings of the same rate.
QString vat(const char* rate, std::initializer_list<std::pair<int, const char*>> amounts) {
    QString out = QStringLiteral("<PovzetekDavkovRacuna><DavkiRacuna><VrstaDavka>VAT</VrstaDavka>"
                                 "<OdstotekDavka>%1</OdstotekDavka></DavkiRacuna>")
                      .arg(QLatin1String(rate));
    // For example, vat("22", {{124, "0.10"}, {125, "0.70"}}) gives the rate 22 followed by two
    // ZneskiDavkov elements, with codes 124 and 125, inside the same PovzetekDavkovRacuna.
    for (const auto& [code, value] : amounts)
        out += QStringLiteral("<ZneskiDavkov><VrstaZneskaDavka>%1</VrstaZneskaDavka><ZnesekDavka>%2</ZnesekDavka>"
                              "</ZneskiDavkov>")
                   .arg(code)
                   .arg(QLatin1String(value));
    return out + QStringLiteral("</PovzetekDavkovRacuna>");
}

// The text goes in unchecked, so a test can pass a date with a time, a day that does not exist, or
// nothing.
QString dated(int code, const char* text) {
    return QStringLiteral("<DatumiRacuna><VrstaDatuma>%1</VrstaDatuma><DatumRacuna>%2</DatumRacuna></DatumiRacuna>")
        .arg(code)
        .arg(QLatin1String(text));
}

// The body is inserted as it stands and must consist of complete elements. One call makes one
// invoice line, so the number of calls is the size a test expects of lines().
QString eslog1_line(const QString& body) { return QStringLiteral("<PostavkeRacuna>") + body + QStringLiteral("</PostavkeRacuna>"); }

// Here name and refs are ready-made XML, while kind and account are plain text. The street is
// split into "Glavna " and "cesta 1", so a reader that took only one part would not give the
// "Glavna cesta 1" that Parties expects.
QString company(const char* kind, const QString& name, const QString& refs, const char* account = nullptr) {
    QString out = QStringLiteral("<PodatkiPodjetja><NazivNaslovPodjetja><VrstaPartnerja>%1</VrstaPartnerja>"
                                 "<NazivPartnerja>%2</NazivPartnerja><Ulica><Ulica1>Glavna </Ulica1>"
                                 "<Ulica2>cesta 1</Ulica2></Ulica><Kraj>Ljubljana</Kraj>"
                                 "<PostnaStevilka>1000</PostnaStevilka></NazivNaslovPodjetja>")
                      .arg(QLatin1String(kind), name);
    // Without an account the whole FinancniPodatkiPodjetja branch is absent, which is not the same
    // input as an empty account number.
    if (account)
        out += QStringLiteral("<FinancniPodatkiPodjetja><BancniRacun><StevilkaBancnegaRacuna>%1"
                              "</StevilkaBancnegaRacuna></BancniRacun></FinancniPodatkiPodjetja>")
                   .arg(QLatin1String(account));
    return out + refs + QStringLiteral("</PodatkiPodjetja>");
}

// In Parties, kind VA carries the VAT identifier and GN the registration number; a kind such as XX
// must have no effect.
QString reference(const char* kind, const char* value) {
    return QStringLiteral("<ReferencniPodatkiPodjetja><VrstaPodatkaPodjetja>%1</VrstaPodatkaPodjetja>"
                          "<PodatekPodjetja>%2</PodatekPodjetja></ReferencniPodatkiPodjetja>")
        .arg(QLatin1String(kind), QLatin1String(value));
}

// The invoice number is given three times, twice in the first GlavaRacuna and once in a second
// one. Only the very first may be taken: neither a repeated element nor a repeated header
// overwrites it.
TEST(Eslog1Reader, HeaderFields) {
    const Read r(eslog("<GlavaRacuna><VrstaRacuna>381</VrstaRacuna><StevilkaRacuna>2024-0042</StevilkaRacuna>"
                       "<StevilkaRacuna>second</StevilkaRacuna><KodaNamena>SUPP</KodaNamena>"
                       "<StroskovnoMesto>17</StroskovnoMesto></GlavaRacuna>"
                       "<GlavaRacuna><StevilkaRacuna>ignored</StevilkaRacuna></GlavaRacuna>"));
    // ASSERT ends the test here, because a failed read leaves the buffers empty and the checks
    // below would only repeat that one failure with less to go on than the error text.
    ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
    EXPECT_EQ(r.reader.XmlSlog, 1);
    EXPECT_EQ(r.h().StRacuna, "2024-0042");
    EXPECT_EQ(r.h().VrstaRacuna, 381);
    EXPECT_EQ(r.h().KodaNamena, "SUPP");
    EXPECT_EQ(r.h().StroskovnoMesto, 17);
}

// The 380 depends on a header being present and is not the initial value of the buffer. With a
// GlavaRacuna, an unreadable, empty or absent VrstaRacuna gives 380; without one the field stays
// 0.
TEST(Eslog1Reader, DocumentTypeDefaults) {
    struct Case {
        const char* glava;
        int expected;
    } cases[] = {
        {"<GlavaRacuna><VrstaRacuna>abc</VrstaRacuna></GlavaRacuna>", 380},
        {"<GlavaRacuna><VrstaRacuna></VrstaRacuna></GlavaRacuna>", 380},  // null, read leniently
        {"<GlavaRacuna><StevilkaRacuna>1</StevilkaRacuna></GlavaRacuna>", 380},
        {"", 0},  // no header at all
        {"<GlavaRacuna><StroskovnoMesto>A1</StroskovnoMesto></GlavaRacuna>", 380},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.glava);
        const Read r(eslog(QString::fromLatin1(c.glava)));
        ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
        EXPECT_EQ(r.h().VrstaRacuna, c.expected);
        // This matters for the last case, where "A1" cannot be read as a whole number and must
        // give 0 without failing the read. The other cases have no StroskovnoMesto.
        EXPECT_EQ(r.h().StroskovnoMesto, 0);
    }
}

// Code 9 fills both Znesek and ZnZaPlacilo. Codes 86 and 79 are only remembered: they reach Znesek
// when there is no code 9, and ZnZaPlacilo then stays 0. Code 125 fills ZnesekBrezDDV and code 176
// ZnesekDDV. With 86 = 100.00 before 79 = 50.00 the result is 100, so a later 79 does not replace
// a remembered 86.
TEST(Eslog1Reader, AmountQualifiers) {
    struct Case {
        QString summaries;
        double znesek, za_placilo, brez_ddv, ddv;
    } cases[] = {
        // The amount to pay wins over the invoice amount, in either order.
        {amount(86, "100.00") + amount(9, "80.00"), 80, 80, 0, 0},
        {amount(9, "80.00") + amount(86, "100.00"), 80, 80, 0, 0},
        // Only the remembered amount.
        {amount(79, "50.00"), 50, 0, 0, 0},
        {amount(86, "100.00") + amount(79, "50.00"), 100, 0, 0, 0},
        {amount(125, "100.00") + amount(176, "22.00") + amount(9, "122.00"), 122, 122, 100, 22},
        // Unknown codes are passed over; amounts round half a cent away from zero.
        {amount(12, "999.00") + amount(9, "10.005") + amount(125, "-0.125"), 10.01, 10.01, -0.13, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summaries.toStdString());
        const Read r(eslog(c.summaries));
        ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
        EXPECT_DOUBLE_EQ(r.h().Znesek, c.znesek);
        EXPECT_DOUBLE_EQ(r.h().ZnZaPlacilo, c.za_placilo);
        // The value -0.125 can be held exactly in binary, so it is a true tie: rounding half to
        // even would give -0.12, where -0.13 is expected.
        EXPECT_DOUBLE_EQ(r.h().ZnesekBrezDDV, c.brez_ddv);
        EXPECT_DOUBLE_EQ(r.h().ZnesekDDV, c.ddv);
    }
}

// Common C number parsing would take "1e3" as 1000 and "NaN" as a value, and would stop quietly at
// the comma of "1,5" or the blank of "12 EUR". These cases fix that the reader accepts the whole
// text as a plain decimal number or does not use it.
TEST(Eslog1Reader, UnreadableAmountsGiveZeroAndAreReported) {
    for (const char* bad : {"1,5", "1e3", "NaN", "12 EUR"}) {
        SCOPED_TRACE(bad);
        const Read r(eslog(amount(9, bad) + amount(125, "")));
        // An unreadable amount costs only that amount; the document still counts as read.
        ASSERT_TRUE(r.h().blnAssigned);
        EXPECT_DOUBLE_EQ(r.h().Znesek, 0);
        // The exact count shows that the empty amount of code 125 adds no second warning, and
        // ASSERT protects the access to the first element below.
        ASSERT_EQ(r.reader.warnings().size(), 1);  // the empty amount is merely not given
        EXPECT_TRUE(r.reader.warnings()[0].contains(QLatin1String(bad)));
    }
}

// The kind "pq" is accepted in lower case. The second summary has the right kind but an empty
// number, which must not wipe out the first, and the third has another kind and is passed over. So
// "SI00 111" survives both.
TEST(Eslog1Reader, PaymentReference) {
    const Read r(eslog("<PovzetekZneskovRacuna><SklicZaPlacilo><SklicPlacila>pq</SklicPlacila>"
                       "<StevilkaSklica>SI00 111</StevilkaSklica></SklicZaPlacilo></PovzetekZneskovRacuna>"
                       "<PovzetekZneskovRacuna><SklicZaPlacilo><SklicPlacila>PQ</SklicPlacila>"
                       "<StevilkaSklica></StevilkaSklica></SklicZaPlacilo></PovzetekZneskovRacuna>"
                       "<PovzetekZneskovRacuna><SklicZaPlacilo><SklicPlacila>XX</SklicPlacila>"
                       "<StevilkaSklica>other</StevilkaSklica></SklicZaPlacilo></PovzetekZneskovRacuna>"));
    EXPECT_EQ(r.h().SklicZaPlacilo, "SI00 111");
}

// Slot 0 takes 9.50 + 0.95 = 10.45 of tax on 100.00 + 10.00 = 110.00, since "9.5" and "9.50" are
// equal rates. Slot 1 takes 22.00 by code 176 and 2.00 by code 124, so both codes count as tax.
// Slot 2 holds the 5 % rate, where the base comes before the tax, and slot 3 the 0 % rate. Rate 13
// belongs to no slot, so its amounts appear nowhere, and rate 8.5 has only code 12, which adds
// nothing.
TEST(Eslog1Reader, VatSummariesFillTheirRateGroup) {
    const Read r(eslog(vat("9.5", {{124, "9.50"}, {125, "100.00"}}) + vat("9.50", {{124, "0.95"}, {125, "10.00"}}) +
                       vat("22", {{176, "22.00"}, {125, "100.00"}}) + vat("20.0", {{124, "2.00"}}) +
                       vat("5", {{125, "40.00"}, {124, "2.00"}}) + vat("0", {{125, "7.00"}}) +
                       vat("13", {{124, "13.00"}, {125, "100.00"}}) + vat("8.5", {{12, "99"}})));
    ASSERT_TRUE(r.h().blnAssigned);
    const auto& d = r.h().Davek;
    EXPECT_DOUBLE_EQ(d[0].DDV, 10.45);
    EXPECT_DOUBLE_EQ(d[0].Osnova, 110.00);
    EXPECT_DOUBLE_EQ(d[1].DDV, 24.00);  // 22 % and 20 % share the general group
    EXPECT_DOUBLE_EQ(d[1].Osnova, 100.00);
    EXPECT_DOUBLE_EQ(d[2].DDV, 2.00);
    EXPECT_DOUBLE_EQ(d[2].Osnova, 40.00);
    EXPECT_DOUBLE_EQ(d[3].Osnova, 7.00);
    // Reading a rate fills tax and base only; no slot gets a category from these summaries.
    for (const TvESDavek& slot : d) EXPECT_TRUE(slot.Kategorija.isEmpty());
}

// The checks use EXPECT_EQ and not EXPECT_DOUBLE_EQ on purpose of precision: the latter accepts a
// difference of four units in the last place and would let 0.9999999999999999 pass for 1.0.
TEST(Eslog1Reader, SumsOfManySummariesDoNotDrift) {
    QString summaries;
    for (int i = 0; i < 10; ++i) summaries += vat("22", {{124, "0.10"}, {125, "0.70"}});
    const Read r(eslog(summaries));
    // Added as doubles, ten times 0.10 is 0.9999999999999999.
    EXPECT_EQ(r.h().Davek[1].DDV, 1.0);
    EXPECT_EQ(r.h().Davek[1].Osnova, 7.0);
}

// Code 137 gives the document date, 35 the date of supply, 50 the date of receipt, and two items
// of code 263 give the start and end of the period. The later date of supply stands first in the
// document, so a rule by which the last item wins would give 2 March and fail. Times after the T,
// with or without fractions of a second, must not stop the date from being read.
TEST(Eslog1Reader, DatesByKind) {
    const Read r(eslog(dated(137, "2024-03-05T00:00:00") + dated(35, "2024-03-04") + dated(35, "2024-03-02") +
                       dated(50, "2024-03-06T10:20:30.123") + dated(263, "2024-02-01") + dated(263, "2024-02-29")));
    ASSERT_TRUE(r.h().blnAssigned);
    EXPECT_EQ(date(r.h().DatDokumenta), QDate(2024, 3, 5));
    EXPECT_EQ(date(r.h().DatOpStoritve), QDate(2024, 3, 4));  // the later of the two
    EXPECT_EQ(date(r.h().DatPrejema), QDate(2024, 3, 6));
    EXPECT_EQ(date(r.h().DatObdobja), QDate(2024, 2, 1));
    EXPECT_EQ(date(r.h().DatObdobja2), QDate(2024, 2, 29));
}

// Without an item of code 35 the date of supply is the end of the period, 29 February here, or its
// start when only one period date is given. The missing end then stays 0, the value of a date that
// was not given.
TEST(Eslog1Reader, DateOfSupplyFallsBackToThePeriod) {
    const Read both(eslog(dated(263, "2024-02-01") + dated(263, "2024-02-29")));
    EXPECT_EQ(date(both.h().DatOpStoritve), QDate(2024, 2, 29));
    const Read one(eslog(dated(263, "2024-02-01")));
    EXPECT_EQ(date(one.h().DatOpStoritve), QDate(2024, 2, 1));
    EXPECT_EQ(one.h().DatObdobja2, 0);
}

// Five items fail in five ways: a day that does not exist, a code without a date, a date without a
// code, an empty date, and a date without hyphens. None of them may stop the read or leave a value
// behind.
TEST(Eslog1Reader, DateItemsThatCannotBeReadAreSkipped) {
    const Read r(eslog(dated(137, "2024-02-30") + "<DatumiRacuna><VrstaDatuma>50</VrstaDatuma></DatumiRacuna>" +
                       "<DatumiRacuna><DatumRacuna>2024-01-01</DatumRacuna></DatumiRacuna>" +
                       dated(35, "") + dated(263, "20240201")));
    ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
    EXPECT_EQ(r.h().DatDokumenta, 0);
    EXPECT_EQ(r.h().DatPrejema, 0);
    // Both sources of this date are unusable, the empty item of code 35 and the unreadable period,
    // so the fallback to the period must not produce a value either.
    EXPECT_EQ(r.h().DatOpStoritve, 0);
    EXPECT_EQ(r.h().DatObdobja, 0);
    // The filter keeps the warnings that quote the text, so the impossible day must be reported as
    // it was written and not just dropped.
    EXPECT_FALSE(r.reader.warnings().filter(QLatin1String("2024-02-30")).isEmpty());
}

// The kind of a referenced document is read from the attribute VrstaDokumenta: ON gives the order
// and AAK the delivery note. The third entry names its kind in a child element, which does not
// count, so it may not replace NAR-7.
TEST(Eslog1Reader, ReferencedDocuments) {
    const Read r(eslog("<ReferencniDokumenti VrstaDokumenta=\"ON\"><StevilkaDokumenta>NAR-7</StevilkaDokumenta>"
                       "<DatumDokumenta>2024-02-20</DatumDokumenta></ReferencniDokumenti>"
                       "<ReferencniDokumenti VrstaDokumenta=\"AAK\"><StevilkaDokumenta>DOB-9</StevilkaDokumenta>"
                       "</ReferencniDokumenti>"
                       "<ReferencniDokumenti><VrstaDokumenta>ON</VrstaDokumenta>"
                       "<StevilkaDokumenta>as child element</StevilkaDokumenta></ReferencniDokumenti>"));
    EXPECT_EQ(r.h().StNarocila, "NAR-7");
    EXPECT_EQ(date(r.h().DatNarocila), QDate(2024, 2, 20));
    EXPECT_EQ(r.h().StDobavnice, "DOB-9");
    // A delivery note without a date still gives its number, and the date stays 0.
    EXPECT_EQ(r.h().DatDobavnice, 0);
}

// Only kind 91 names the town of issue, and the last such entry with a name wins. Ljubljana is
// taken first, Koper has kind 92, one entry has no name and Celje has no kind, and then Maribor
// replaces Ljubljana. The incomplete entries must not fail the read.
TEST(Eslog1Reader, TownOfIssue) {
    const Read r(eslog("<Lokacije><VrstaLokacije>91</VrstaLokacije><NazivLokacije>Ljubljana</NazivLokacije></Lokacije>"
                       "<Lokacije><VrstaLokacije>92</VrstaLokacije><NazivLokacije>Koper</NazivLokacije></Lokacije>"
                       "<Lokacije><VrstaLokacije>91</VrstaLokacije></Lokacije>"
                       "<Lokacije><NazivLokacije>Celje</NazivLokacije></Lokacije>"
                       "<Lokacije><VrstaLokacije>91</VrstaLokacije><NazivLokacije>Maribor</NazivLokacije></Lokacije>"));
    ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
    EXPECT_EQ(r.h().Kraj, "Maribor");
}

// Kind II fills Posiljatelj, while IV and BY both write to Prejemnik, one after the other in
// document order. DP belongs to neither, so its name and tax number must not appear in either
// partner.
TEST(Eslog1Reader, Parties) {
    const Read r(eslog(
        company("II", "<NazivPartnerja1>Dobavitelj </NazivPartnerja1><NazivPartnerja2>d.o.o.</NazivPartnerja2>",
                reference("VA", "si12345678") + reference("GN", "ab1234567000") + reference("XX", "other"),
                "SI56 0201 7001 4356 205") +
        company("IV", "<NazivPartnerja1>Kupec d.d.</NazivPartnerja1>",
                reference("VA", "HR12345678901") + reference("GN", "5555555000"), "HR1210010051863000160") +
        company("BY", "<NazivPartnerja1>Prevzemnik</NazivPartnerja1>",
                reference("GN", "9999999000") + reference("VA", "SI87654321"), "SI56 9999") +
        company("DP", "<NazivPartnerja1>Dostavno mesto</NazivPartnerja1>", reference("VA", "SI11111111"))));
    ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
    const TvESPartner& s = r.h().Posiljatelj;
    // The identifier arrives as "si12345678" and is stored in capitals. Davcna is the same number
    // without the SI prefix, and the registration number below is put in capitals as well.
    EXPECT_EQ(s.Ident, "SI12345678");
    EXPECT_EQ(s.Davcna, "12345678");
    EXPECT_EQ(s.Maticna, "AB1234567000");
    EXPECT_EQ(s.Naziv, "Dobavitelj d.o.o.");
    EXPECT_EQ(s.Naslov, "Glavna cesta 1");
    // Posta is the postcode, a blank and the town, although the town comes first in the document.
    EXPECT_EQ(s.Posta, "1000 Ljubljana");
    EXPECT_EQ(s.TRR, "SI56 0201 7001 4356 205");
    // The buyer's item of kind BY renames the recipient, but leaves its registration
    // number and account; its VAT identifier replaces Ident but not the tax number.
    const TvESPartner& p = r.h().Prejemnik;
    EXPECT_EQ(p.Naziv, "Prevzemnik");
    EXPECT_EQ(p.Maticna, "5555555000");
    EXPECT_EQ(p.TRR, "HR1210010051863000160");
    EXPECT_EQ(p.Ident, "SI87654321");
    EXPECT_EQ(p.Davcna, "HR12345678901");  // a Croatian identifier stays whole
}

// The entry of kind 12 stands first and has a date of its own, so a reader that took the first
// payment term would give 1 January.
TEST(Eslog1Reader, DueDateOfPaymentTermsOfKind13) {
    const Read r(eslog("<PlacilniPogoji><PlacilniRoki><VrstaDatumaPlacilnegaRoka>12</VrstaDatumaPlacilnegaRoka>"
                       "<Datum>2024-01-01</Datum></PlacilniRoki></PlacilniPogoji>"
                       "<PlacilniPogoji><PlacilniRoki><VrstaDatumaPlacilnegaRoka>13</VrstaDatumaPlacilnegaRoka>"
                       "<Datum>2024-04-04</Datum></PlacilniRoki></PlacilniPogoji>"));
    EXPECT_EQ(date(r.h().DatValute), QDate(2024, 4, 4));
}

// UjpTip depends on both texts. The first must be GLAVA_TEKST, in capitals or not, and the second
// then selects the kind: "IOP_izpis odprtih postavk" gives 2 and "Opomin" gives 5. The same word
// under NOGA_TEKST gives 0.
TEST(Eslog1Reader, FreeTextsAndDocumentKind) {
    const auto text = [](const char* kind, const char* t1, const char* t2) {
        return QStringLiteral("<PoljubnoBesedilo><VrstaBesedila>%1</VrstaBesedila><Besedilo><Tekst1>%2</Tekst1>"
                              "<Tekst2>%3</Tekst2></Besedilo></PoljubnoBesedilo>")
            .arg(QLatin1String(kind), QLatin1String(t1), QLatin1String(t2));
    };
    const Read plain(eslog(text("AAI", "  Hvala  ", "za nakup ")));
    ASSERT_EQ(plain.h().PoljubnoBesedilo.size(), 1);
    EXPECT_EQ(plain.h().PoljubnoBesedilo[0].VrstaBesedila, "AAI");
    // Blanks are trimmed at both ends of each text, so "  Hvala  " becomes "Hvala".
    EXPECT_EQ(plain.h().PoljubnoBesedilo[0].Tekst[0], "Hvala");
    EXPECT_EQ(plain.h().PoljubnoBesedilo[0].Tekst[1], "za nakup");
    // The document gives only two texts; the remaining places of the fixed set exist and are
    // empty.
    EXPECT_EQ(plain.h().PoljubnoBesedilo[0].Tekst[4], "");
    EXPECT_EQ(plain.h().UjpTip, 0);

    EXPECT_EQ(Read(eslog(text("ZZZ", "glava_tekst", "IOP_izpis odprtih postavk"))).h().UjpTip, 2);
    EXPECT_EQ(Read(eslog(text("ZZZ", "GLAVA_TEKST", "Opomin"))).h().UjpTip, 5);
    EXPECT_EQ(Read(eslog(text("ZZZ", "NOGA_TEKST", "OPOMIN"))).h().UjpTip, 0);
}

TEST(Eslog1Reader, LineIdentificationCodes) {
    const Read r(eslog(
        // Additional identifications: the first gives the article code, each gives an
        // entry, which holds the number only for kind SRV.
        eslog1_line("<Postavka><StevilkaVrstice>1</StevilkaVrstice><IdentifikacijaArtikla><StevilkaArtikla>3831234567890"
             "</StevilkaArtikla><VrstaKodeArtikla>EN</VrstaKodeArtikla></IdentifikacijaArtikla></Postavka>"
             "<DodatnaIdentifikacijaArtikla><VrstaPodatkaArtikla>5</VrstaPodatkaArtikla>"
             "<StevilkaArtiklaDodatna>ART-1</StevilkaArtiklaDodatna></DodatnaIdentifikacijaArtikla>"
             "<DodatnaIdentifikacijaArtikla><VrstaPodatkaArtikla>SRV</VrstaPodatkaArtikla>"
             "<StevilkaArtiklaDodatna>9876543210987</StevilkaArtiklaDodatna></DodatnaIdentifikacijaArtikla>") +
        // Only the item identification of kind EN: exactly one entry.
        eslog1_line("<Postavka><StevilkaVrstice>2</StevilkaVrstice><IdentifikacijaArtikla><StevilkaArtikla>111"
             "</StevilkaArtikla><VrstaKodeArtikla>EN</VrstaKodeArtikla></IdentifikacijaArtikla></Postavka>") +
        // Another kind of code is not an identification code; an empty one of kind SRV is.
        eslog1_line("<Postavka><IdentifikacijaArtikla><StevilkaArtikla>222</StevilkaArtikla>"
             "<VrstaKodeArtikla>IN</VrstaKodeArtikla></IdentifikacijaArtikla></Postavka>") +
        eslog1_line("<Postavka><IdentifikacijaArtikla><StevilkaArtikla/><VrstaKodeArtikla>SRV</VrstaKodeArtikla>"
             "</IdentifikacijaArtikla></Postavka>")));
    ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
    // The checks below index four lines, so the test must end here if one of them was dropped.
    ASSERT_EQ(r.lines().size(), 4);
    EXPECT_EQ(r.lines()[0].Artikel.Sifra, "ART-1");
    // The additional identifications come first, although they follow the item identification in
    // the document: kind 5 leaves an empty entry, SRV its number, and the EN code of the item is
    // added last.
    EXPECT_EQ(r.lines()[0].EANKoda, (QList<QString>{"", "9876543210987", "3831234567890"}));
    EXPECT_EQ(r.lines()[1].EANKoda, QList<QString>{"111"});
    // Without an additional identification there is no article code; the number of kind EN does
    // not take its place.
    EXPECT_EQ(r.lines()[1].Artikel.Sifra, "");
    EXPECT_TRUE(r.lines()[2].EANKoda.isEmpty());
    EXPECT_EQ(r.lines()[3].EANKoda, QList<QString>{""});
}

// A line is kept even when its number is unreadable or absent, so three elements give three lines,
// two of them numbered 0.
TEST(Eslog1Reader, LineNumbersThatCannotBeReadAreZero) {
    // Taken before the read so that the last check can tell whether the reader left the switch as
    // it found it, whatever value earlier tests gave it.
    const bool strict_before = strict_null_conversion();
    const Read r(eslog(eslog1_line("<Postavka><StevilkaVrstice>x</StevilkaVrstice></Postavka>") +
                       eslog1_line("<Postavka/>") + eslog1_line("<Postavka><StevilkaVrstice> 7 </StevilkaVrstice></Postavka>")));
    ASSERT_EQ(r.lines().size(), 3);
    EXPECT_EQ(r.lines()[0].Vrstica, 0);
    EXPECT_EQ(r.lines()[1].Vrstica, 0);
    // Blanks around a number are allowed: " 7 " is read as 7, not treated like "x".
    EXPECT_EQ(r.lines()[2].Vrstica, 7);
    EXPECT_EQ(strict_null_conversion(), strict_before);
}

TEST(Eslog1Reader, PriceQualifiers) {
    const auto price = [](const char* kind, const char* value) {
        return QStringLiteral("<CenaPostavke><VrstaCene>%1</VrstaCene><Cena>%2</Cena></CenaPostavke>")
            .arg(QLatin1String(kind), QLatin1String(value));
    };
    struct Case {
        QString prices;
        double cena, brez_def;
    } cases[] = {
        {price("AAB", "10.1234567"), 10.123457, 0},
        {price("AAA", "12.00") + price("AAB", "10.00"), 10.00, 0},
        {price("AAB", "10.00") + price("AAA", "12.00"), 10.00, 0},  // AAA only fills an empty price
        {price("CAL", "15.00"), 0, 15.00},
        {price("CAL", "15.00") + price("AAA", "12.00"), 12.00, 15.00},
        {price("AAB", "10.00") + price("CAL", "15.00"), 0, 15.00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prices.toStdString());
        const Read r(eslog(eslog1_line(c.prices)));
        ASSERT_EQ(r.lines().size(), 1);
        EXPECT_DOUBLE_EQ(r.lines()[0].Cena, c.cena);
        EXPECT_DOUBLE_EQ(r.lines()[0].CenaBrezDef, c.brez_def);
    }
}

TEST(Eslog1Reader, LineAmountsQuantityDiscountAndTax) {
    const auto amount_of = [](const char* kind, const char* value) {
        return QStringLiteral("<ZneskiPostavke><VrstaZneskaPostavke>%1</VrstaZneskaPostavke>"
                              "<ZnesekPostavke>%2</ZnesekPostavke></ZneskiPostavke>")
            .arg(QLatin1String(kind), QLatin1String(value));
    };
    // Some values have a rival beside them: a second quantity of 99 without a kind, and a
    // percentage of 50 with the identifier C before the one with A. A reader that took the last
    // quantity or the first percentage would show up in the checks.
    const QString details =
        "<KolicinaArtikla><VrstaKolicine>47</VrstaKolicine><Kolicina>2.5</Kolicina><EnotaMere>kgm</EnotaMere>"
        "</KolicinaArtikla><KolicinaArtikla><Kolicina>99</Kolicina><EnotaMere>PCE</EnotaMere></KolicinaArtikla>"
        "<OdstotkiPostavk><Identifikator>C</Identifikator><OdstotekPostavke>50</OdstotekPostavke></OdstotkiPostavk>"
        "<OdstotkiPostavk><Identifikator>A</Identifikator><OdstotekPostavke>12.5</OdstotekPostavke></OdstotkiPostavk>"
        "<DavkiPostavke><DavkiNaPostavki><VrstaDavkaPostavke>VAT</VrstaDavkaPostavke>"
        "<OdstotekDavkaPostavke>9.5</OdstotekDavkaPostavke></DavkiNaPostavki>"
        "<ZneskiDavkovPostavke><VrstaZneskaDavkaPostavke>124</VrstaZneskaDavkaPostavke><Znesek>2.38</Znesek>"
        "</ZneskiDavkovPostavke><ZneskiDavkovPostavke><VrstaZneskaDavkaPostavke>125</VrstaZneskaDavkaPostavke>"
        "<Znesek>25.00</Znesek></ZneskiDavkovPostavke></DavkiPostavke>"
        "<OpisiArtiklov><OpisArtikla><OpisArtikla1>Moka</OpisArtikla1><OpisArtikla2>tip 500</OpisArtikla2>"
        "</OpisArtikla></OpisiArtiklov><OpisiArtiklov><OpisArtikla><OpisArtikla1>2.</OpisArtikla1></OpisArtikla>"
        "</OpisiArtiklov>"
        "<ReferencniDokumentiPostavke><VrstaDokumentaPostavke>AAK</VrstaDokumentaPostavke>"
        "<StevilkaDokumentaPostavke>DOB-3</StevilkaDokumentaPostavke><DatumDokumenta>2024-03-01</DatumDokumenta>"
        "</ReferencniDokumentiPostavke>";
    // The first line puts code 66 before 38, so the 25.00 expected below cannot come from taking
    // the first amount.
    const Read r(eslog(eslog1_line(amount_of("66", "30.00") + amount_of("38", "25.00") + details) +
                       eslog1_line(amount_of("203", "40.00")) + eslog1_line(amount_of("52", "1.00") + amount_of("66", "2.00"))));
    ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
    ASSERT_EQ(r.lines().size(), 3);
    const TvESPostavka& l = r.lines()[0];
    EXPECT_DOUBLE_EQ(l.Vrednost, 25.00);  // code 38 wins over the remembered one
    EXPECT_DOUBLE_EQ(l.Kolicina, 2.5);
    // OrgEnota keeps the unit code as written, in small letters, while Enota gets the name found
    // for it, so the lookup must not depend on case.
    EXPECT_EQ(l.OrgEnota, "kgm");
    EXPECT_EQ(l.Enota, "Kilogram");
    // Only the percentage with identifier A is a discount; the 50 with identifier C must not get
    // here.
    EXPECT_DOUBLE_EQ(l.Rabat, 12.5);
    EXPECT_DOUBLE_EQ(l.DDV.Procent, 9.5);
    // Within the tax of a line, code 124 is the tax and 125 its base, as in the VAT summaries of
    // the header.
    EXPECT_DOUBLE_EQ(l.DDV.Znesek, 2.38);
    EXPECT_DOUBLE_EQ(l.DDV.Osnova, 25.00);
    // Opis1 and Opis2 come from the first description. A further description does not overwrite
    // them but becomes an entry of its own in OpisArtikla.
    EXPECT_EQ(l.Artikel.Opis1, "Moka");
    EXPECT_EQ(l.Artikel.Opis2, "tip 500");
    ASSERT_EQ(l.OpisArtikla.size(), 2);
    EXPECT_EQ(l.OpisArtikla[1].OpisArtikla1, "2.");
    EXPECT_EQ(l.StDobavnice, "DOB-3");
    EXPECT_EQ(date(l.DatDobavnice), QDate(2024, 3, 1));
    EXPECT_DOUBLE_EQ(r.lines()[1].Vrednost, 40.00);  // given only as code 203
    EXPECT_DOUBLE_EQ(r.lines()[2].Vrednost, 2.00);   // the last of the remembered codes
}

TEST(Eslog1Reader, DamagedLettersOfWindows1250Text) {
    // A Windows-1250 document whose first Č and č lost their high bits on the way.
    QByteArray xml = test::cp1250(QString::fromUtf8(
        "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<IzdaniRacunEnostavni><Racun>"
        "<PodatkiPodjetja><NazivNaslovPodjetja><VrstaPartnerja>II</VrstaPartnerja><NazivPartnerja>"
        "<NazivPartnerja1>@EVLJAR @IPKA</NazivPartnerja1><NazivPartnerja2>#rni</NazivPartnerja2>"
        "</NazivPartnerja><Kraj>Šoštanj</Kraj></NazivNaslovPodjetja></PodatkiPodjetja></Racun></IzdaniRacunEnostavni>"));
    // The control bytes go in after the conversion, in place of two characters that occur nowhere
    // else in the document. The bytes 0x0C and 0x0D are the low bytes of the code points of Č and
    // č, U+010C and U+010D. Both @ signs are replaced, so the damaged Č occurs twice.
    xml.replace("@", "D\x0C");
    xml.replace("#", "D\x0D");
    const Read r(xml);
    ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
    // Only the first Č is mended; the damaged č is followed by the line feed that its
    // carriage return became part of.
    EXPECT_EQ(r.h().Posiljatelj.Naziv, QString::fromUtf8("ČEVLJAR D\x0CIPKAč\nrni"));
    // The address has no postcode, but the blank between postcode and town is still written, hence
    // the leading blank.
    EXPECT_EQ(r.h().Posiljatelj.Posta, QString::fromUtf8(" Šoštanj"));
}

// In ISO-8859-2 the letter š is 0xB9 and ž is 0xBE, in Windows-1250 they are 0x9A and 0x9E.
// Decoding by anything but the declared encoding would therefore change the invoice number.
TEST(Eslog1Reader, DeclaredEncodingOtherThanWindows1250) {
    // ISO-8859-2 puts š and ž where Windows-1250 has other letters.
    const QByteArray xml = QStringEncoder("ISO-8859-2").encode(QString::fromUtf8(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><IzdaniRacunEnostavni><Racun><GlavaRacuna>"
        "<StevilkaRacuna>Šiška ž</StevilkaRacuna></GlavaRacuna></Racun></IzdaniRacunEnostavni>"));
    const Read r(xml);
    ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
    EXPECT_EQ(r.h().StRacuna, QString::fromUtf8("Šiška ž"));
}

TEST(Eslog1Reader, ByteOrderMarkReadAsAnsiAndJunkBeforeTheDeclaration) {
    // Two line breaks, then a UTF-8 byte-order mark that is no longer first: the text is
    // read as Windows-1250, and the loader drops the mark's three letters and the breaks.
    const QByteArray xml = "\r\n\xEF\xBB\xBF<?xml version=\"1.0\"?><IzdaniRacunEnostavni><Racun><GlavaRacuna>"
                           "<StevilkaRacuna>7</StevilkaRacuna></GlavaRacuna></Racun></IzdaniRacunEnostavni>";
    // XML allows a declaration only at the very start of a document, so the reader has to remove
    // all five leading bytes before it parses, or this read would fail.
    const Read r(xml);
    ASSERT_TRUE(r.h().blnAssigned) << r.reader.error_text().toStdString();
    EXPECT_EQ(r.h().StRacuna, "7");
}

TEST(Eslog1Reader, AnyErrorLeavesEmptyBuffersAndTheStrictSwitchOn) {
    // Turned on first, so that the last check of the test shows that a failed read leaves the
    // switch on.
    set_strict_null_conversion(true);
    // The second header's number holds an element, which cannot be read as text.
    const Read r(eslog("<GlavaRacuna><StevilkaRacuna>1</StevilkaRacuna></GlavaRacuna>" + amount(9, "10.00") +
                       "<PodatkiPodjetja><NazivNaslovPodjetja><VrstaPartnerja><b/></VrstaPartnerja>"
                       "</NazivNaslovPodjetja></PodatkiPodjetja>"));
    // The number 1 and the amount 10.00 stand before the element that fails, so the empty fields
    // below show that values read up to then are thrown away and not handed out as half an
    // invoice.
    EXPECT_FALSE(r.h().blnAssigned);
    // The format stays known after a failure, so a caller can still tell which kind of document
    // could not be read.
    EXPECT_EQ(r.reader.XmlSlog, 1);
    EXPECT_TRUE(r.h().StRacuna.isEmpty());
    EXPECT_DOUBLE_EQ(r.h().Znesek, 0);
    EXPECT_TRUE(r.reader.error_text().contains(QLatin1String("VrstaPartnerja")));
    EXPECT_TRUE(strict_null_conversion());
}

// The closing tag </Racunx> does not match. The line feed after the declaration puts it on the
// second line, which is the line the message has to name.
TEST(Eslog1Reader, MalformedDocumentNamesTheOffset) {
    const Read r("<?xml version=\"1.0\"?>\n<IzdaniRacunEnostavni><Racun></Racunx></IzdaniRacunEnostavni>");
    EXPECT_FALSE(r.h().blnAssigned);
    EXPECT_EQ(r.reader.XmlSlog, 1);
    EXPECT_TRUE(r.reader.error_text().contains(QLatin1String("vrstica 2"))) << r.reader.error_text().toStdString();
}

}  // namespace
}  // namespace zeter::einvoice
