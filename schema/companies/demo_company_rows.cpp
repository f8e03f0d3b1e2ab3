/*
 * Builds in memory the table rows that fill the demo companies: master data, invoices, logs,
 * filters, documents and register users, each as a table name with column and value pairs. No
 * randomness is involved; values are literals or come from arithmetic on list positions, the
 * company number and the year, so a repeated call gives the same rows. Invoices come from one
 * helper used by both the data rows and the document rows, which keeps numbers, dates and totals
 * in step between them. Partner and article rows, invoice lines and notes all resolve names
 * through the same offset into the fixed lists.
 */
#include "schema/companies/demo_company_rows.h"

#include "core/identity/check_digit.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <iterator>

namespace zeter {

namespace {

// The strings are UTF-8 literals, so they go through text() before they reach a row. The postal
// code and the place stay together in post, as the POSTA column takes them in one value.
struct PartnerText {
    const char* name;
    const char* street;
    const char* post;
};

// The position in this list is the identity of a partner: the tax number, registration number,
// bank account, phone and e-mail are all computed from it. Inserting an entry in the middle
// therefore changes the data of each partner after it; a new one belongs at the end.
const PartnerText kPartners[] = {
    {"Kovinarstvo Novak d.o.o.", "Celovška cesta 112", "1000 Ljubljana"},
    {"Mizarstvo Horvat s.p.", "Partizanska cesta 7", "2000 Maribor"},
    {"Pekarna Krajnc d.o.o.", "Mariborska cesta 41", "3000 Celje"},
    {"Gradbeništvo Zupan d.o.o.", "Kidričeva ulica 15", "4000 Kranj"},
    {"Elektro Kos s.p.", "Vipavska cesta 3", "5000 Nova Gorica"},
    {"Avtoservis Potočnik d.o.o.", "Ankaranska cesta 22", "6000 Koper"},
    {"Tiskarna Vidmar d.o.o.", "Ljubljanska cesta 58", "8000 Novo mesto"},
    {"Vrtnarstvo Golob s.p.", "Lendavska ulica 9", "9000 Murska Sobota"},
    {"Steklarstvo Turk s.p.", "Ljubljanska cesta 80", "1230 Domžale"},
    {"Gostilna Pri lipi d.o.o.", "Mestni trg 4", "4220 Škofja Loka"},
    {"Računovodstvo Kralj d.o.o.", "Prešernova cesta 12", "3320 Velenje"},
    {"Trgovina Mlakar d.o.o.", "Ormoška cesta 20", "2250 Ptuj"},
    {"Prevozi Bizjak s.p.", "Goriška cesta 31", "5270 Ajdovščina"},
    {"Frizerstvo Zajc s.p.", "Trg svobode 2", "1420 Trbovlje"},
    {"Slikopleskarstvo Kavčič s.p.", "Tržaška cesta 65", "1360 Vrhnika"},
    {"Vodovod Oblak d.o.o.", "Cesta talcev 18", "1330 Kočevje"},
    {"Ključavničarstvo Rozman s.p.", "Koroška cesta 27", "2380 Slovenj Gradec"},
    {"Čistilni servis Žagar d.o.o.", "Dunajska cesta 160", "1000 Ljubljana"},
    {"Lesna galanterija Jerman d.o.o.", "Industrijska cesta 5", "1310 Ribnica"},
    {"Kmetija Pečnik", "Zgornja vas 14", "3310 Žalec"},
    {"Optika Hribar d.o.o.", "Slovenska ulica 33", "9000 Murska Sobota"},
    {"Šiviljstvo Kolar s.p.", "Glavni trg 11", "2000 Maribor"},
    {"Cvetličarna Vrabec s.p.", "Cankarjeva ulica 6", "6310 Izola"},
    {"Zidarstvo Petek s.p.", "Šolska ulica 3", "8250 Brežice"},
    {"Kamnoseštvo Koren d.o.o.", "Kamniška cesta 44", "1241 Kamnik"},
    {"Inštalacije Kastelic d.o.o.", "Novomeška cesta 19", "8210 Trebnje"},
    {"Servis koles Pirc s.p.", "Bleiweisova cesta 8", "4000 Kranj"},
    {"Turistična agencija Logar d.o.o.", "Ljubljanska cesta 2", "4260 Bled"},
    {"Čevljarstvo Zorko s.p.", "Gubčeva ulica 10", "8270 Krško"},
    {"Fotografija Sever s.p.", "Aškerčeva ulica 5", "3000 Celje"},
};

// The price is for one unit without VAT, and vat is a percentage, so 9.5 means 9.5 %. The unit
// does more than label the row: "ura" marks a service, which changes the invoiced quantities and
// the KONTO of the article.
struct ArticleText {
    const char* name;
    const char* unit;
    double price;
    double vat;
};

// An article's code is 1001 plus its position here, so reordering the list renumbers the articles
// in both QO_ARTIKEL and QO_RACUN_POSTAVKA.
const ArticleText kArticles[] = {
    {"Vijak M8x40, pocinkan", "kos", 0.18, 22},
    {"Matica M8", "kos", 0.06, 22},
    {"Podložka 8 mm", "kos", 0.03, 22},
    {"Smrekov tram 10x10 cm", "m", 6.40, 22},
    {"Barva za les, bela 0,75 l", "kos", 14.90, 22},
    {"Lepilo za les 0,5 kg", "kos", 7.35, 22},
    {"Kabel PP-Y 3x1,5 mm2", "m", 0.92, 22},
    {"Stikalo podometno", "kos", 4.60, 22},
    {"Vtičnica šuko", "kos", 5.20, 22},
    {"Žarnica LED 9 W E27", "kos", 3.10, 22},
    {"Cement 25 kg", "kos", 6.90, 22},
    {"Opečni blok 29x19x19", "kos", 1.45, 22},
    {"Fasadna barva 15 l", "kos", 58.00, 22},
    {"Silikon sanitarni 300 ml", "kos", 6.75, 22},
    {"Cev PVC 50 mm", "m", 2.80, 22},
    {"Koleno PVC 50 mm", "kos", 1.15, 22},
    {"Kuhinjska pipa enoročna", "kos", 64.00, 22},
    {"Kljuka za vrata", "kos", 18.50, 22},
    {"Cilindrični vložek 30/30", "kos", 21.90, 22},
    {"Tečaj 80 mm", "kos", 2.40, 22},
    {"Brusni papir P120", "kos", 0.55, 22},
    {"Čopič 50 mm", "kos", 3.20, 22},
    {"Valjček 18 cm", "kos", 4.90, 22},
    {"Delovne rokavice", "par", 2.95, 22},
    {"Zaščitna očala", "kos", 5.80, 22},
    {"Montaža", "ura", 32.00, 22},
    {"Prevoz", "km", 0.65, 22},
    {"Svetovanje", "ura", 45.00, 22},
    {"Priročnik Domača obrt", "kos", 24.00, 9.5},
    {"Sadike paradižnika", "kos", 1.20, 9.5},
};

struct CountryText {
    int code;
    const char* name;
    const char* short_name;
};

// The codes are the numeric ISO 3166 country codes. The partner rows refer to 705 by its literal
// value, so that entry has to stay in the list.
const CountryText kCountries[] = {
    {705, "Slovenija", "SI"}, {191, "Hrvaška", "HR"},   {40, "Avstrija", "AT"},
    {276, "Nemčija", "DE"},   {380, "Italija", "IT"},   {348, "Madžarska", "HU"},
    {70, "Bosna in Hercegovina", "BA"},                 {688, "Srbija", "RS"},
};

// Held as integers, so a leading zero is missing here; demo_bank_account pads each to five digits,
// 2010 becoming "02010". Partners take them in turn by list position modulo the length of this
// array.
const int kBanks[] = {2010, 4430, 6000, 10100, 19100, 24200, 33000, 3150};

// The sizes are converted to int once, because the index arithmetic below is done in int and would
// otherwise mix signed and unsigned values.
constexpr int kPartnerCount = int(std::size(kPartners));
constexpr int kArticleCount = int(std::size(kArticles));

// What differs between the companies: how much of the lists they use and where they start.
struct Extent {
    // Partner codes run from 1 to this number. It must not exceed kPartnerCount, or the wrapped
    // index would give two codes the same partner data.
    int partners;
    int articles;
    int invoices;
    // Added to a zero-based position in both lists, modulo the list length. With offset 6, partner
    // code 1 is entry 6 of kPartners and the first article is entry 6 of kArticles, with code
    // 1007.
    int offset;
};

// Company 1 uses both lists in full with 40 invoices; any other number gets 24 partners, 20
// articles and 30 invoices, starting at entry 6. Only the invoice count depends on the year,
// dropping to 20 outside kDemoYear, so partner and article codes mean the same thing in each year
// of a company.
Extent extent_of(const DemoCompany& c, int year) {
    const bool first = c.number == 1;
    Extent e{first ? kPartnerCount : 24, first ? kArticleCount : 20, first ? 40 : 30, first ? 0 : 6};
    if (year != kDemoYear) e.invoices = 20;
    return e;
}

// Rounds to whole cents, halves away from zero. Amounts are doubles, so it is applied after each
// multiplication and addition to keep binary fractions from piling up in the sums.
double round2(double v) { return std::round(v * 100.0) / 100.0; }

// The literals with Slovene letters are UTF-8. Where the code uses fromLatin1 instead, the text is
// plain ASCII; a string with letters such as č has to come through here.
QString text(const char* s) { return QString::fromUtf8(s); }

// The result is in local time. The hour and minute must be in range, since QTime is invalid
// otherwise; several callers pass a running number or a partner code as the minute, which
// therefore has to stay below 60.
QDateTime at(const QDate& day, int hour, int minute) { return QDateTime(day, QTime(hour, minute)); }

// A valid tax number: seven digits and their check digit.
QString tax_number_of(int seven_digits) {
    // Padding only lengthens the number, so the argument must have at most seven digits. The
    // largest one used is 1234567 + 29 * 104729 = 4271708, which leaves room for more partners.
    const QString base = QString::number(seven_digits).rightJustified(7, u'0');
    return base + QString::number(modulo11_check_digit(base));
}

// One invoice line, kept apart from its row so that the same figures serve the invoice totals and
// the QO_RACUN_POSTAVKA row.
struct Line {
    // The offset is already applied and wrapped, so users index kArticles with it directly and
    // must not add the offset again.
    int article;  // index in kArticles
    double quantity;
    // Quantity times price, without VAT, rounded to cents.
    double amount;
};

// An invoice in memory, before it becomes rows. The totals are the sums of the rounded line
// figures, so adding up the lines gives exactly the cents shown in the header.
struct Invoice {
    int number;
    QDate date;
    // The one-based partner code within the company, not an index in kPartners; partner_name turns
    // it into a name.
    int partner;  // code
    std::vector<Line> lines;
    double net = 0;
    double vat = 0;
};

// Produces the same invoices for the same company and year on each call. demo_document_rows relies
// on that: it calls this again and its attachments still match the numbers, dates and amounts
// written by demo_data_rows.
std::vector<Invoice> invoices_of(const DemoCompany& c, int year) {
    const Extent e = extent_of(c, year);
    std::vector<Invoice> list;
    for (int i = 0; i < e.invoices; ++i) {
        Invoice inv;
        inv.number = i + 1;
        // Spreads the invoices evenly from 5 January. The integer division comes after the
        // multiplication, so the steps alternate between 8 and 9 days for 40 invoices, and the
        // last falls 331 days later, in early December. Dates rise with the number and stay within
        // the year.
        inv.date = QDate(year, 1, 5).addDays(i * 340 / e.invoices);
        // Seven has no common factor with 30 or 24, so the codes run through all partners before
        // one repeats. For company 1 the first invoices go to partners 4, 11 and 18. The leading 1
        // turns the remainder into a code.
        inv.partner = 1 + (i * 7 + c.number * 3) % e.partners;
        // Gives one to four lines; the first invoices of company 1 have 2, 1, 4 and 3. An invoice
        // is thus never without lines.
        const int lines = 1 + (i * 3 + c.number) % 4;
        for (int k = 0; k < lines; ++k) {
            // The step of 11 keeps the articles of one invoice distinct: up to four lines give
            // offsets 0, 11, 22 and 3 modulo 30, or 0, 11, 2 and 13 modulo 20. Changing the step
            // or an article count needs this checked again.
            const int article = (i * 5 + k * 11 + c.number) % e.articles;
            const ArticleText& a = kArticles[(article + e.offset) % kArticleCount];
            const bool service = QLatin1String(a.unit) == QLatin1String("ura");
            // Services get 1 to 6 hours. For the rest, the remainder is taken first, then
            // multiplied, then 1 is added: articles under 1 EUR come in 1, 26, 51 and so on up to
            // 276, dearer ones in 1 to 12. Cheap articles would otherwise give line amounts of a
            // few cents.
            const double quantity = service ? 1 + (i + k) % 6 : 1 + (i + 2 * k) % 12 * (a.price < 1 ? 25 : 1);
            const double amount = round2(quantity * a.price);
            inv.lines.push_back({(article + e.offset) % kArticleCount, quantity, amount});
            // Worked example, invoice 1 of company 1: line one is 1 piece at 0.06, line two is 3
            // at 58.00, which is 174.00, so the net total is 174.06.
            inv.net = round2(inv.net + amount);
            // VAT is rounded per line before it is added, since lines may have different rates. In
            // the same example 0.0132 becomes 0.01 and 174.00 gives 38.28, together 38.29, for an
            // invoice total of 212.35.
            inv.vat = round2(inv.vat + round2(amount * a.vat / 100.0));
        }
        list.push_back(std::move(inv));
    }
    return list;
}

// The printed form of an invoice number, such as 7/2026. Numbers start again at 1 each year, so
// the year is needed to tell invoices apart.
QString invoice_text(const Invoice& inv, int year) {
    return QStringLiteral("%1/%2").arg(inv.number).arg(year);
}

// Repeats the mapping of the PARTNER rows: code minus one, plus the offset, wrapped. Code 1 is
// entry 0 for company 1 and entry 6 for company 2. Passing kDemoYear works for each year because
// the offset does not depend on it. The code must be at least 1.
QString partner_name(const DemoCompany& c, int code) {
    return text(kPartners[(code - 1 + extent_of(c, kDemoYear).offset) % kPartnerCount].name);
}

// The bytes of a small stored file: a text note of the invoice.
QByteArray invoice_note(const DemoCompany& c, const Invoice& inv, int year) {
    QString t = QStringLiteral("Račun %1\r\nIzdajatelj: %2\r\nKupec: %3\r\nDatum: %4\r\nZnesek: %5 EUR\r\n")
                    .arg(invoice_text(inv, year), text(c.name), partner_name(c, inv.partner),
                         inv.date.toString(QStringLiteral("dd.MM.yyyy")), QString::number(inv.net + inv.vat, 'f', 2));
    return t.toUtf8();
}

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. The number selects the extent of the data and appears as FIRMA in the register
// rights; the last flag, full, turns on TIP_VAR_ARH_PRILOGE and the log entry for closing the past
// year.
const std::vector<DemoCompany>& demo_companies() {
    static const std::vector<DemoCompany> list = {
        {1, "Demo d.o.o.", "51234564", "6123456000", true},
        {2, "Vzorec s.p.", "87654326", "3987654000", false},
    };
    return list;
}

// Joins five bank digits, eight account digits and two check digits, so that the whole 15-digit
// number leaves remainder 1 when divided by 97. That property is why the SI56 prefix can be fixed:
// the IBAN check then holds for each such number. The arguments must fit in five and eight digits,
// or the grouping below cuts digits off.
QString demo_bank_account(int bank, int account) {
    const QString base = QString::number(bank).rightJustified(5, u'0') + QString::number(account).rightJustified(8, u'0');
    int remainder = 0;
    // Takes the remainder digit by digit, because 13 digits do not fit in an int. The value in
    // between stays at or below 969. For bank 2010 and account 10000000 the base is 0201010000000
    // and the remainder is 23.
    for (const QChar ch : base) remainder = (remainder * 10 + (ch.unicode() - u'0')) % 97;
    // Shifting by two digits multiplies the remainder by 100, and the check makes up the
    // difference to 1. C++ gives a negative remainder for a negative number, hence the added 97.
    // With 23: 1 - 2300 = -2299, whose remainder is -68, so the check is 29 and the account reads
    // SI56 0201 0100 0000 029.
    const int check = ((1 - remainder * 100) % 97 + 97) % 97;
    const QString digits = base + QString::number(check).rightJustified(2, u'0');
    return QStringLiteral("SI56 %1 %2 %3 %4").arg(digits.mid(0, 4), digits.mid(4, 4), digits.mid(8, 4), digits.mid(12, 3));
}

// Writes a complete one-page PDF by hand: header, five objects, the cross-reference table with
// their byte positions, and the trailer. It works on bytes throughout, because the positions and
// the stream length must be counted in bytes.
QByteArray demo_pdf_page(const QString& line) {
    // The line in plain ASCII (letters without their marks) with the PDF string's
    // delimiters escaped.
    QString plain = line.normalized(QString::NormalizationForm_D);
    QByteArray shown;
    for (const QChar ch : plain) {
        // After decomposition a letter such as č is a plain c followed by a combining mark, and
        // the mark is dropped here. A letter without a decomposition, such as đ, disappears
        // altogether.
        if (ch.unicode() > 0x7e) continue;
        // An unescaped parenthesis or backslash would end or alter the PDF string and break the
        // page's content stream.
        if (ch == u'(' || ch == u')' || ch == u'\\') shown += '\\';
        shown += char(ch.unicode());
    }
    // Positions count in points from the lower left corner, so 72, 760 is near the top left of the
    // 595 by 842 (A4) page. The text is not wrapped; a long line runs off the right edge.
    const QByteArray content = "BT /F1 14 Tf 72 760 Td (" + shown + ") Tj ET\n";
    // Object numbers are the positions in this array plus one, and references such as "5 0 R"
    // inside the texts count on that order. Moving or inserting an object means renumbering the
    // references and the /Root entry.
    const QByteArray objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < int(std::size(objects)); ++i) {
        // The position is taken before the object is appended, because the table must point to the
        // start of "n 0 obj". The header has 9 bytes, so the first object is at 9 and the second
        // at 58.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The count is one more than the objects, as entry 0 heads the list of free objects.
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, as readers find entries by multiplication. The ten
    // digits, the five-digit generation, the letter and the space before the line end add up to
    // that; removing the trailing space would shift the table.
    for (const qsizetype o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// Returns the rows in an order where master data precedes the invoices that refer to it. For a
// year other than kDemoYear it stops after the activity log, leaving out mail, symbols, filters,
// searches, postal codes, contacts and the change trace.
std::vector<DemoRow> demo_data_rows(const DemoCompany& c, int year) {
    std::vector<DemoRow> rows;
    const Extent e = extent_of(c, year);
    // Appends one row. Table names are ASCII, and the values are taken by value and moved, so
    // callers can pass a braced list or give up a prepared vector.
    auto add = [&rows](const char* table, std::vector<std::pair<QString, QVariant>> values) {
        rows.push_back({QString::fromLatin1(table), std::move(values)});
    };

    struct Param {
        const char* name;
        const char* type;
        QString value;
    };
    // All values are strings, also those of type "I", because VREDNOST is one text column and TIP
    // tells how to read it. Only the company's name, numbers and full flag vary between companies.
    const Param params[] = {
        {"NAZIV_PODJETJA", "C", text(c.name)},
        {"DAVCNA_STEVILKA", "C", text(c.tax_number)},
        {"MATICNA_STEVILKA", "C", text(c.registration_number)},
        {"VARNOSTNI_ARHIV", "I", QStringLiteral("1")},
        {"TIP_VARNOSTNI_ARHIV", "I", QStringLiteral("1")},
        {"TIP_VAR_ARH_PRILOGE", "I", c.full ? QStringLiteral("1") : QStringLiteral("0")},
        {"verzija_skupne_tabele", "C", QStringLiteral("1.10")},
        {"Y_STEVILO_PRETEKLIH_LET", "I", QStringLiteral("10")},
    };
    for (const Param& p : params)
        add("PARAM", {{"IME_PROGRAMA", QStringLiteral("SKUPNI")},
                      {"OPIS", QString::fromLatin1(p.name)},
                      {"TIP", QString::fromLatin1(p.type)},
                      {"VREDNOST", p.value}});

    struct User {
        const char* name;
        const char* program;
        const char* rights;
        const char* note;
    };
    // The log rows further down use ID_UPORABNIK 1 for ADMIN and 2 for ANA. These names and rights
    // are repeated in demo_register_user_rows and should be changed in both places.
    const User users[] = {{"ADMIN", "SKUPNI", "+P+V+S", "Skrbnik podatkov"},
                          {"ANA", "QO", "+V+S", "Fakturiranje"},
                          {"MARKO", "QO", "+V", "Skladišče"}};
    for (const User& u : users)
        add("UPORABNIK", {{"NAZIV", QString::fromLatin1(u.name)},
                          {"IME_PROGRAMA", QString::fromLatin1(u.program)},
                          {"WIN_USER", QString()},
                          {"GESLO", QString()},
                          {"MENUJI", QString::fromLatin1(u.rights)},
                          {"OPOMBE", text(u.note)},
                          {"JE_SKUPINA", 0},
                          {"SKUPINA", QString()}});

    for (const CountryText& k : kCountries)
        add("DRZAVA", {{"SIFRA", k.code}, {"NAZIV", text(k.name)}, {"KRATICA", QString::fromLatin1(k.short_name)}});

    // The code follows the loop counter, while the other varying columns follow the list position.
    // A partner found in both companies thus has different codes but the same tax number, account
    // and phone.
    for (int i = 0; i < e.partners; ++i) {
        const int index = (i + e.offset) % kPartnerCount;
        const PartnerText& p = kPartners[index];
        // The step makes the numbers differ widely from partner to partner; entry 6 gives 1862941
        // before its check digit.
        const QString tax = tax_number_of(1234567 + index * 104729);
        // Entries 2, 5, 8 and so on are not liable for VAT. This flag decides three columns
        // together: IDENT is the tax number with SI in front or blank, DAVCNI_ZAVEZANEC is 1 or 0,
        // and SEKTOR differs.
        const bool liable = index % 3 != 2;
        // In the phone number the remainder binds tighter than the addition, so the last groups
        // stay at two digits. Entry 1 gives 02 213 13 27, a value repeated as a literal in the
        // change trace below.
        add("PARTNER", {{"SIFRA", i + 1},
                        {"NAZIV", text(p.name)},
                        {"NAZIV2", QString()},
                        {"NASLOV", text(p.street)},
                        {"POSTA", text(p.post)},
                        {"MATICNA", QString::number(5000000 + index * 7919).rightJustified(7, u'0') + QStringLiteral("000")},
                        {"DAVCNA", tax},
                        {"IDENT", liable ? QStringLiteral("SI") + tax : QString()},
                        {"ZIRO_RACUN", demo_bank_account(kBanks[index % int(std::size(kBanks))], 10000000 + index * 86243)},
                        {"DAVCNI_ZAVEZANEC", liable ? 1 : 0},
                        {"DRZAVA", 705},
                        {"SEKTOR", liable ? QStringLiteral("S.11002") : QStringLiteral("S.14")},
                        {"TELEFON", QStringLiteral("0%1 %2 %3 %4")
                                        .arg(1 + index % 7)
                                        .arg(200 + index * 13)
                                        .arg(10 + index * 3 % 90)
                                        .arg(20 + index * 7 % 80)},
                        {"E_POSTA", QStringLiteral("racuni@partner%1.si").arg(index + 1)}});
    }

    for (int i = 0; i < e.articles; ++i) {
        const int index = (i + e.offset) % kArticleCount;
        const ArticleText& a = kArticles[index];
        // KONTO separates services, with unit "ura", from goods. Company 2 covers entries 6 to 25
        // and so has codes 1007 to 1026, the only ones its invoice lines can refer to.
        add("QO_ARTIKEL", {{"SIFRA", QString::number(1001 + index)},
                           {"NAZIV", text(a.name)},
                           {"EM", QString::fromLatin1(a.unit)},
                           {"CENA", a.price},
                           {"STOPNJA_DDV", a.vat},
                           {"KONTO", QLatin1String(a.unit) == QLatin1String("ura") ? QStringLiteral("760000")
                                                                                    : QStringLiteral("762000")}});
    }

    const std::vector<Invoice> invoices = invoices_of(c, year);
    for (const Invoice& inv : invoices) {
        // The header precedes its lines and shares LETO and STEVILKA with them. The due date is 30
        // days after the invoice date, and may fall in the next year for the last invoices. Each
        // fifth invoice carries a remark.
        add("QO_RACUN", {{"LETO", year},
                         {"STEVILKA", inv.number},
                         {"DATUM", at(inv.date, 0, 0)},
                         {"DATUM_VALUTE", at(inv.date.addDays(30), 0, 0)},
                         {"PARTNER", inv.partner},
                         {"ZNESEK_BREZ_DDV", inv.net},
                         {"ZNESEK_DDV", inv.vat},
                         {"ZNESEK", round2(inv.net + inv.vat)},
                         {"KONTO", QStringLiteral("120000")},
                         {"OPOMBA", inv.number % 5 == 0 ? QStringLiteral("Plačilo po predračunu") : QString()}});
        for (std::size_t k = 0; k < inv.lines.size(); ++k) {
            const Line& l = inv.lines[k];
            const ArticleText& a = kArticles[l.article];
            // Name, price and rate are copied from the article list, while quantity and amount
            // come from the computed line, so that the lines agree with the header. Positions
            // start at 1 in each invoice.
            add("QO_RACUN_POSTAVKA", {{"LETO", year},
                                      {"STEVILKA", inv.number},
                                      {"POZICIJA", int(k) + 1},
                                      {"ARTIKEL", QString::number(1001 + l.article)},
                                      {"NAZIV", text(a.name)},
                                      {"KOLICINA", l.quantity},
                                      {"CENA", a.price},
                                      {"STOPNJA_DDV", a.vat},
                                      {"ZNESEK", l.amount}});
        }
    }

    // The activity log: the entry of the first invoices and, in the current year, the
    // closing of the past one.
    auto log = [&](const QDateTime& when, const char* user, int user_id, const char* task, const QString& key,
                   const QString& description) {
        // The program, subtask and station are the same for each entry made here. OPIS2 is a null
        // QVariant; the sent-mail rows below fill it and are therefore added directly.
        add("LOGDAT", {{"IME_PROGRAMA", QStringLiteral("QO")},
                       {"UPORABNIK", QString::fromLatin1(user)},
                       {"ID_UPORABNIK", user_id},
                       {"KDAJ", when},
                       {"OPRAVILO", QString::fromLatin1(task)},
                       {"PODOPRAVILO", QStringLiteral("001")},
                       {"SIFRA", key},
                       {"OPIS", description},
                       {"POSTAJA", QStringLiteral("PISARNA-1")},
                       {"OPIS2", QVariant()}});
    };
    // Logged only for a company with full set, and only in the current year. The key is the closed
    // year, not the year in which the entry was made.
    if (year == kDemoYear && c.full)
        log(at(QDate(year, 1, 3), 7, 45), "ADMIN", 1, "647", QString::number(kDemoPastYear),
            QStringLiteral("Zaključek leta %1").arg(kDemoPastYear));
    // At most the first 12 invoices are logged; the size check keeps the loop within the list if
    // the extent is ever made smaller.
    for (std::size_t i = 0; i < invoices.size() && i < 12; ++i) {
        const Invoice& inv = invoices[i];
        // Hours run from 8 to 15 and minutes move by 7, so both stay valid for QTime. For the
        // tenth invoice, i is 9, which gives 9:03. The entry falls on the invoice date.
        log(at(inv.date, 8 + int(i) % 8, int(i) * 7 % 60), "ANA", 2, "101", QString::number(inv.number),
            QStringLiteral("Vnos računa ") + invoice_text(inv, year));
    }
    // The rows below belong to the current year only. Some of their literals contain 2026, so they
    // have to be changed by hand when kDemoYear moves.
    if (year != kDemoYear) return rows;

    // Mail sent from this program (the program of its table definitions): its list of sent
    // mail shows the log's task "007".
    struct Sent {
        // The day in January, also used as the minute after ten o'clock: 12 gives 12 January at
        // 10:12.
        int day;
        const char* to;
        const char* subject;
        const char* files;
    };
    const Sent sent[] = {
        {12, "racuni@partner1.si", "Račun 1/2026", "racun_1_2026.pdf"},
        {19, "racuni@partner2.si, CC: ana@demo.si", "Račun 2/2026", "racun_2_2026.pdf"},
        {26, "racuni@partner3.si", "Opomin", ""},
    };
    for (const Sent& m : sent)
        add("LOGDAT", {{"IME_PROGRAMA", QStringLiteral("ZAVIZ")},
                       {"UPORABNIK", QStringLiteral("ANA")},
                       {"ID_UPORABNIK", 2},
                       {"KDAJ", at(QDate(year, 1, m.day), 10, m.day)},
                       {"OPRAVILO", QStringLiteral("007")},
                       {"PODOPRAVILO", QStringLiteral("101")},
                       {"SIFRA", QStringLiteral("E-posta")},
                       {"OPIS", text(m.to)},
                       {"POSTAJA", QStringLiteral("PISARNA-1")},
                       {"OPIS2", "--Priloge: " + text(m.files) + "-- Zadeva: " + text(m.subject) +
                                     " Opis: \r\n SMTP pošiljatelja: 127.0.0.1\r\n E-pošta pošiljatelja: ana@demo.si\r\n" +
                                     text(m.to)}});

    // Posting symbols.
    for (const auto& [code, name] : {std::pair{1, "Prejeti računi"}, std::pair{2, "Izdani računi"},
                                     std::pair{3, "Bančni izpiski"}, std::pair{4, "Temeljnica"}})
        add("SIMBOL", {{"SIFRA", code}, {"NAZIV", text(name)}});

    // Saved filters of the partners, articles, invoices and postal codes, one of each kind,
    // for everybody; the partners' list filters on entry.
    struct Filter {
        // One saved filter before it becomes a row. The members up to caption are found in each
        // filter, while the default values sit in columns that depend on the kind.
        const char* list;
        const char* field;
        const char* kind;
        const char* caption;
        // Column names and values added to the end of the row. The rows of this one table
        // therefore do not all have the same columns, and a filter without defaults adds none.
        std::vector<std::pair<QString, QVariant>> defaults;
    };
    const QDateTime saved = at(QDate(year, 1, 5), 9, 30);
    const Filter filters[] = {
        {"PARTNER", "POSTA", "C", "Pošta", {{"PRIVZETO_STR_OD", QStringLiteral("1000")}, {"PRIVZETO_STR_DO", QStringLiteral("4999")}}},
        {"PARTNER", "DAVCNI_ZAVEZANEC", "B", "Davčni zavezanec", {{"PRIVZETO_INT_OD", 1}}},
        {"PARTNER", "POSTA", "T", "Ljubljanski partnerji", {{"TEXT_FILTER", QStringLiteral("POSTA like '1000%'")}, {"PRIVZETO_TEXT_FILTER", 0}}},
        {"PARTNER", "", "", "FILTER_OB_VSTOPU", {}},
        {"QO_ARTIKEL", "CENA", "R", "Cena", {{"PRIVZETO_REAL_OD", 10.0}, {"PRIVZETO_REAL_DO", 100.0}}},
        {"QO_RACUN", "DATUM", "D", "Datum računa",
         {{"PRIVZETO_DATUM_OD", at(QDate(year, 1, 1), 0, 0)}, {"PRIVZETO_DATUM_DO", at(QDate(year, 3, 31), 0, 0)}}},
        {"QO_RACUN", "PARTNER", "I", "Partner", {{"PRIVZETO_INT_OD", 1}, {"PRIVZETO_INT_DO", 5}}},
        // The postal codes are a code list of this program too.
        {"MXS_POSTA", "NAZIV", "C", "Naziv pošte", {{"PRIVZETO_STR_OD", QStringLiteral("K")}, {"PRIVZETO_STR_DO", QStringLiteral("N")}}},
        {"MXS_POSTA", "PROSTO_I1", "I", "Prosto I1", {{"PRIVZETO_INT_OD", 0}, {"PRIVZETO_INT_DO", 9}}},
        {"MXS_POSTA", "SIFRA", "T", "Okrožne pošte", {{"TEXT_FILTER", QStringLiteral("SIFRA like '_000'")}, {"PRIVZETO_TEXT_FILTER", 1}}},
    };
    int filter_code = 0;
    for (const Filter& f : filters) {
        // The caption doubles as a marker. The row that has it is not a filter on a column: it
        // gets a readable NAZIV, a blank OPIS_OD, and the marker itself in IME_SIFRANTA_NA_POLJU,
        // which otherwise is "PARTNER" for the partner field and blank for the rest.
        const bool switch_row = QLatin1String(f.caption) == QLatin1String("FILTER_OB_VSTOPU");
        std::vector<std::pair<QString, QVariant>> v = {
            {"SIFRA", ++filter_code},
            {"NAZIV", switch_row ? QStringLiteral("Filter ob vstopu") : text(f.caption)},
            {"IME_PROGRAMA", QStringLiteral("ZAVIZ")},
            {"LASTNIK_UPORABNIK", QString()},
            {"LASTNIK_ID_UPORABNIK", 0},
            {"LASTNIK_POSTAJA", QString()},
            {"SPR_UPORABNIK", QStringLiteral("ADMIN")},
            {"SPR_ID_UPORABNIK", 1},
            {"SPR_KDAJ", saved},
            {"SPR_POSTAJA", QStringLiteral("PISARNA-1")},
            {"IME_SIFRANTA", QString::fromLatin1(f.list)},
            {"IME_POLJA", QString::fromLatin1(f.field)},
            {"TIP_FILTRA", QString::fromLatin1(f.kind)},
            {"OPIS_OD", switch_row ? QString() : text(f.caption)},
            {"IME_SIFRANTA_NA_POLJU", switch_row ? QStringLiteral("FILTER_OB_VSTOPU")
                                                 : QLatin1String(f.field) == QLatin1String("PARTNER") ? QStringLiteral("PARTNER")
                                                                                                       : QString()},
            {"OBRATNI_FILTER", 0},
            {"PRIVZETO_TUDI_NIC_OD", 0},
            {"PRIVZETO_TUDI_NIC_DO", 0}};
        for (const auto& d : f.defaults) v.push_back(d);
        // The vector is not needed after this, so it is moved rather than copied.
        add("FILTRI_NA_SIFRANTIH", std::move(v));
    }

    // Saved searches (F4) of the partners and of the postal codes, by name and code, with
    // their hot keys.
    add("NaprednoIskanje", {{"NAZIV_ISKANJA", QStringLiteral("Pošte od 2000 do 4999")},
                            {"IME_PROGRAMA", QStringLiteral("ZAVIZ")},
                            {"IME_SIFRANTA", QStringLiteral("MXS_POSTA")},
                            {"POLJE1", QStringLiteral("SIFRA")},
                            {"POLJE1_VR1", QStringLiteral("2000")},
                            {"POLJE1_VR2", QStringLiteral("4999")},
                            {"POLJE2", QStringLiteral("----------")},
                            {"POLJE3", QStringLiteral("----------")},
                            {"OPERATOR_P1", 0},
                            {"OPERATOR_P2", 0},
                            {"OPERATOR_P3", 0},
                            {"UPOSTEVAJ_P1", 1},
                            {"UPOSTEVAJ_P2", 0},
                            {"UPOSTEVAJ_P3", 0},
                            {"OPERATOR_P1_P2", 0},
                            {"OPERATOR_P2_P3", 0},
                            {"SORT_POLJE1", QStringLiteral("NAZIV")},
                            {"SORT_NACIN1", 0},
                            {"PRIVZETO_ISKANJE", 1},
                            {"HITRA_TIPKA", QStringLiteral("P")}});
    // Differs from the search above in its second condition: POLJE2 names a column while
    // UPOSTEVAJ_P2 stays 0, where the other has dashes. It also gives one value instead of a
    // range, and leaves PRIVZETO_ISKANJE at 0.
    add("NaprednoIskanje", {{"NAZIV_ISKANJA", QStringLiteral("Partnerji v Ljubljani")},
                            {"IME_PROGRAMA", QStringLiteral("ZAVIZ")},
                            {"IME_SIFRANTA", QStringLiteral("PARTNER")},
                            {"POLJE1", QStringLiteral("POSTA")},
                            {"POLJE1_VR1", QStringLiteral("1000")},
                            {"POLJE1_VR2", QString()},
                            {"POLJE2", QStringLiteral("NAZIV")},
                            {"POLJE2_VR1", QString()},
                            {"POLJE2_VR2", QString()},
                            {"OPERATOR_P1", 0},
                            {"OPERATOR_P2", 0},
                            {"OPERATOR_P3", 0},
                            {"UPOSTEVAJ_P1", 1},
                            {"UPOSTEVAJ_P2", 0},
                            {"UPOSTEVAJ_P3", 0},
                            {"OPERATOR_P1_P2", 0},
                            {"OPERATOR_P2_P3", 0},
                            {"SORT_POLJE1", QStringLiteral("NAZIV")},
                            {"SORT_NACIN1", 0},
                            {"PRIVZETO_ISKANJE", 0},
                            {"HITRA_TIPKA", QStringLiteral("L")}});

    // A handful of Slovenian post offices.
    for (const auto& [code, name] :
         {std::pair{"1000", "Ljubljana"}, std::pair{"2000", "Maribor"}, std::pair{"3000", "Celje"},
          std::pair{"4000", "Kranj"}, std::pair{"5000", "Nova Gorica"}, std::pair{"6000", "Koper - Capodistria"},
          std::pair{"8000", "Novo mesto"}, std::pair{"9000", "Murska Sobota"}})
        add("MXS_POSTA", {{"SIFRA", QString::fromLatin1(code)}, {"NAZIV", text(name)}, {"VELIKI_UPORABNIKI", QString()}});

    // Contact persons of the first two partners, with their kinds.
    for (const auto& [code, name] : {std::pair{2, "Nabava"}, std::pair{5, "Prodaja"}, std::pair{15, "Uprava"}})
        add("TIP_KONTAKTNE_OSEBE", {{"SIFRA", code}, {"NAZIV", text(name)}});
    struct Contact {
        // The code counts from 1 within each partner, so a contact is identified by both numbers
        // together. It also serves as the sort number.
        int partner, code;
        const char* first;
        const char* last;
        // A list of TIP_KONTAKTNE_OSEBE codes, each followed by a comma, also the last: "2,5,"
        // stands for kinds 2 and 5. The codes must be among those added just above.
        const char* kinds;
        const char* mail;
        const char* job;
    };
    for (const Contact& k : {Contact{1, 1, "Ana", "Zajc", "2,5,", "ana.zajc@partner1.si", "Vodja nabave"},
                             Contact{1, 2, "Bojan", "Kralj", "15,", "bojan.kralj@partner1.si", "Direktor"},
                             Contact{2, 1, "Cvetka", "Vidic", "5,", "cvetka@partner2.si", "Prodajni referent"}})
        add("KONTAKTNA_OSEBA", {{"PARTNER", k.partner},
                                {"SIFRA", k.code},
                                {"NAZIV", text(k.first) + u' ' + text(k.last)},
                                {"IME", text(k.first)},
                                {"PRIIMEK", text(k.last)},
                                {"EMAIL", text(k.mail)},
                                {"DELOVNO_MESTO", text(k.job)},
                                {"TIPI_KONTAKTNIH", text(k.kinds)},
                                {"TELEFON1", QStringLiteral("01 %1 %2").arg(300 + k.partner * 11).arg(40 + k.code)},
                                {"NEAKTIVNA", 0},
                                {"SORT_ST", k.code},
                                {"DATUM_VNOSA", saved}});

    // The code-change trace of the partners: a partner's address changed, another added.
    struct Trace {
        // The partner's code, which goes to INT_SIFRA and is also the minute of the entry: code 2
        // gives 11:02. It has to stay below 60.
        int code;
        // Decides OPIS as well: 1 gives "Nov vnos" and any other value "Sprememba".
        int operation;  // 1 new, 2 change, 3 delete
        const char* field;
        const char* old_value;
        const char* new_value;
        int day;
    };
    // The new address and phone of partner 2 repeat entry 1 of the partner list and its computed
    // number, so a change to that entry or to the phone formula must be made here too. The added
    // partner is the company's last code, named by the same mapping as its row: code 30 in company
    // 1 and 24 in company 2 both lead to entry 29.
    for (const Trace& t : {Trace{2, 2, "NASLOV", "Partizanska cesta 5", "Partizanska cesta 7", 8},
                           Trace{2, 2, "TELEFON", "02 200 10 20", "02 213 13 27", 8},
                           Trace{e.partners, 1, "NAZIV", "", kPartners[(e.partners - 1 + e.offset) % kPartnerCount].name, 9}})
        add("LOGDAT_SIFRANT", {{"IME_TABELE", QStringLiteral("PARTNER")},
                               {"IME_POLJA", QString::fromLatin1(t.field)},
                               {"IME_PROGRAMA", QStringLiteral("ZAVIZ")},
                               {"UPORABNIK", QStringLiteral("ANA")},
                               {"ID_UPORABNIK", 2},
                               {"POSTAJA", QStringLiteral("PISARNA-1")},
                               {"OPRAVILO", t.operation},
                               {"OPIS", t.operation == 1 ? QStringLiteral("Nov vnos") : QStringLiteral("Sprememba")},
                               {"MENU", QStringLiteral("101")},
                               {"OPIS2", QStringLiteral("Partnerji")},
                               {"KDAJ", at(QDate(year, 1, t.day), 11, t.code)},
                               {"DATUM", at(QDate(year, 1, t.day), 0, 0)},
                               {"INT_SIFRA", t.code},
                               {"CHR_SIFRA", QStringLiteral(" ")},
                               {"INT_SIFRA2", 0},
                               {"OLD_INT_VAL", 0},
                               {"OLD_CHR_VAL", text(t.old_value)},
                               {"OLD_DATE_VAL", QVariant()},
                               {"OLD_REAL_VAL", 0.0},
                               {"NEW_INT_VAL", 0},
                               {"NEW_CHR_VAL", text(t.new_value)},
                               {"NEW_DATE_VAL", QVariant()},
                               {"NEW_REAL_VAL", 0.0}});
    return rows;
}

// Gives one of two separate sets. With attachments it returns files tied to invoices and partners
// plus one filed letter; without, it returns incoming scans still waiting. Both sets number their
// documents from 1, so ID_DOK is unique only within one result. The scan folders are part of both.
std::vector<DemoRow> demo_document_rows(const DemoCompany& c, bool attachments) {
    std::vector<DemoRow> rows;
    auto add = [&rows](const char* table, std::vector<std::pair<QString, QVariant>> values) {
        rows.push_back({QString::fromLatin1(table), std::move(values)});
    };
    // Adds a document as two rows with the same ID_DOK: its header and its single page. The flag
    // linked fills both SHRANJEN and RAZPOREJEN.
    auto document = [&](int id, const QString& barcode, int revision, int package, const QDateTime& when, int linked,
                        const QString& shown_as, const QString& file, const QByteArray& bytes, const QString& note) {
        add("DOKUMENT", {{"ID_DOK", id},
                         {"CRTNA_KODA", barcode},
                         {"REVIZIJA", revision},
                         {"ID_PAKETA", package},
                         {"DATUM_URA", when},
                         {"UPORABNIK", QStringLiteral("ANA")},
                         {"POSTAJA", QStringLiteral("PISARNA-1")},
                         {"STEVILO_STRANI", 1},
                         {"IME_PROGRAMA", QStringLiteral("QO")},
                         {"SHRANJEN", linked},
                         {"RAZPOREJEN", linked},
                         {"SIFRA_MAPA", 0},
                         {"VEZA_MAPA", shown_as},
                         {"DATUM_MAPA", QVariant()},
                         {"ZAPOREDNA", id},
                         {"OPOMBA", note},
                         {"TMP_FLAG", QString()},
                         {"RAZVRSCEN_JQ", 0}});
        // The bytes are also stored as the recognised text, decoded as UTF-8. That suits the text
        // notes passed in here, but not a PDF, whose pages are therefore added separately with
        // their own words.
        add("DOKUMENT_VSEBINA", {{"ID_DOK", id},
                                 {"STRAN", 1},
                                 {"NAZIV_DATOTEKE", file},
                                 {"VSEBINA", bytes},
                                 {"PDF_STRANI", 0},
                                 {"OCRTEKST", QString::fromUtf8(bytes)},
                                 {"PREJETI_DOK_ID", 0},
                                 {"ERACUN_TIP", 0}});
    };

    auto scan_folders = [&] {
        const char* folders[] = {"Prejeta pošta", "Pogodbe", "Računi dobaviteljev"};
        // The codes run from 1, and NADMAPA 0 means that a folder has no parent. The third folder
        // lies under the first; the filed letter refers to folder 1 by number and name, so the
        // first entry must keep its place.
        for (int i = 0; i < int(std::size(folders)); ++i)
            add("SKEN_MAPA", {{"SIFRA", i + 1}, {"NADMAPA", i == 2 ? 1 : 0}, {"NAZIV", text(folders[i])},
                              {"VNOS_DATUM_PREJEMA", 1}, {"VNOS_OPIS_DOK", 1}, {"EXPAND_NODE", 1}});
    };

    if (attachments) {
        // The first invoices of the year with their notes, and the contracts of three partners.
        const std::vector<Invoice> invoices = invoices_of(c, kDemoYear);
        // Incremented within each document call, then read again for the matching DOKUMENT_VEZA
        // row. The eight invoices take 1 to 8 and the three contracts 9 to 11.
        int id = 0;
        for (std::size_t i = 0; i < invoices.size() && i < 8; ++i) {
            const Invoice& inv = invoices[i];
            const QString file = QStringLiteral("racun_%1_%2.txt").arg(inv.number).arg(kDemoYear);
            document(++id, QString(), 0, 0, at(inv.date, 9, 0), 1, QStringLiteral("QO"), file,
                     invoice_note(c, inv, kDemoYear), QString());
            // Ties the file to its invoice by STEVILKA and LETO together, as the number alone
            // repeats from year to year. DATOTEKA must equal the file name given to the document.
            add("DOKUMENT_VEZA", {{"ID_DOK", id},
                                  {"CRTNA_KODA", QString()},
                                  {"OPIS", QStringLiteral("Račun ") + invoice_text(inv, kDemoYear)},
                                  {"DATOTEKA", file},
                                  {"IME_PROGRAMA", QStringLiteral("QO")},
                                  {"TIP", 1},
                                  {"STEVILKA", inv.number},
                                  {"STEVILKA2", 0},
                                  {"CSTEVILKA", QString()},
                                  {"LETO", kDemoYear},
                                  {"MESEC", inv.date.month()},
                                  {"DATUM", at(inv.date, 0, 0)},
                                  {"UPORABNIK", QStringLiteral("ANA")},
                                  {"POSTAJA", QStringLiteral("PISARNA-1")},
                                  {"TMP_FLAG", QString()},
                                  {"PROG_MAPA", 0},
                                  {"TIP_VRSTA", 0},
                                  {"PARTNER", inv.partner},
                                  {"ARTIKEL", QString()}});
        }
        // These codes must exist in each company; the smallest one has 24 partners. The code is
        // also the minute of the document's time, such as 10:04 for partner 4.
        for (int partner : {1, 4, 9}) {
            const QString file = QStringLiteral("pogodba_%1.txt").arg(partner);
            const QString body = QStringLiteral("Pogodba o sodelovanju\r\n%1 in %2\r\n").arg(text(c.name), partner_name(c, partner));
            document(++id, QString(), 0, 0, at(QDate(kDemoYear, 1, 2), 10, partner), 1, QStringLiteral("SKUPNI"), file,
                     body.toUtf8(), QStringLiteral("Pogodba"));
            // A contract belongs to a partner and not to a year: STEVILKA and PARTNER both hold
            // the partner's code, LETO and MESEC are 0 and DATUM is null. TIP 101 sets it apart
            // from the invoice links with TIP 1.
            add("DOKUMENT_VEZA", {{"ID_DOK", id},
                                  {"CRTNA_KODA", QString()},
                                  {"OPIS", QStringLiteral("Pogodba s partnerjem")},
                                  {"DATOTEKA", file},
                                  {"IME_PROGRAMA", QStringLiteral("SKUPNI")},
                                  {"TIP", 101},
                                  {"STEVILKA", partner},
                                  {"STEVILKA2", 0},
                                  {"CSTEVILKA", QString()},
                                  {"LETO", 0},
                                  {"MESEC", 0},
                                  {"DATUM", QVariant()},
                                  {"UPORABNIK", QStringLiteral("ADMIN")},
                                  {"POSTAJA", QStringLiteral("PISARNA-1")},
                                  {"TMP_FLAG", QString()},
                                  {"PROG_MAPA", 0},
                                  {"TIP_VRSTA", 0},
                                  {"PARTNER", partner},
                                  {"ARTIKEL", QString()}});
        }
        // The scan folders are read where the store is (the attachments database); a
        // scanned letter of two pages is filed in the first.
        scan_folders();
        // Must stay above the ids counted so far, which end at 11, since the counter does not know
        // about it. The bar code and the file names contain the same number as literals.
        const int letter = 20;
        const QDateTime scanned = at(QDate(kDemoYear, 2, 2), 8, 30);
        // Written out instead of calling document(), which can store only one page and gives
        // SHRANJEN and RAZPOREJEN the same value. This letter has two pages and is sorted into a
        // folder, 1, while SHRANJEN remains 0.
        add("DOKUMENT", {{"ID_DOK", letter},
                         {"CRTNA_KODA", QStringLiteral("SKEN000020")},
                         {"REVIZIJA", 1},
                         {"ID_PAKETA", 2},
                         {"DATUM_URA", scanned},
                         {"UPORABNIK", QStringLiteral("ANA")},
                         {"POSTAJA", QStringLiteral("PISARNA-1")},
                         {"STEVILO_STRANI", 2},
                         {"IME_PROGRAMA", QStringLiteral("SKEN")},
                         {"SHRANJEN", 0},
                         {"RAZPOREJEN", 1},
                         {"SIFRA_MAPA", 1},
                         {"VEZA_MAPA", text("Prejeta pošta")},
                         {"DATUM_MAPA", scanned},
                         {"ZAPOREDNA", letter},
                         {"OPOMBA", QString()},
                         {"TMP_FLAG", QString()},
                         {"RAZVRSCEN_JQ", 0}});
        // Each page is a PDF file of its own, with a single page, under the same ID_DOK. The
        // number of passes must agree with STEVILO_STRANI above.
        for (int page = 1; page <= 2; ++page) {
            // The same words are drawn on the page and stored in OCRTEKST, so a text search finds
            // what the page shows.
            const QString words = page == 1 ? text("Obvestilo o spremembi cen - stran 1 od 2")
                                            : text("Novi cenik velja od 1. 3. 2026 - stran 2 od 2");
            add("DOKUMENT_VSEBINA", {{"ID_DOK", letter},
                                     {"STRAN", page},
                                     {"NAZIV_DATOTEKE", QStringLiteral("sken000020_%1.pdf").arg(page)},
                                     {"VSEBINA", demo_pdf_page(words)},
                                     {"PDF_STRANI", 1},
                                     {"OCRTEKST", words},
                                     {"PREJETI_DOK_ID", 0},
                                     {"ERACUN_TIP", 0}});
        }
        // The entry that places the letter in its folder: MAPA matches SIFRA_MAPA of the header,
        // and the document id and bar code repeat it too. The letter is dated 30 January and
        // received on 2 February.
        add("SKEN_POSTA", {{"MAPA", 1},
                           {"ID_DOK", letter},
                           {"CRTNA_KODA", QStringLiteral("SKEN000020")},
                           {"DATUM_PREJEMA", at(QDate(kDemoYear, 2, 2), 0, 0)},
                           {"DATUM_DOKUMENTA", at(QDate(kDemoYear, 1, 30), 0, 0)},
                           {"DODATEN_OPIS", text("Obvestilo o spremembi cen")},
                           {"PARTNER", 3},
                           {"KLASIFIKACIJA", QString()},
                           {"UPORABNIK", QStringLiteral("ANA")},
                           {"POSTAJA", QStringLiteral("PISARNA-1")},
                           {"TMP_FLAG", QString()}});
        return rows;
    }

    // Scan folders (one classified letter).
    scan_folders();

    // Scanned incoming mail, not yet classified.
    const char* senders[] = {"Elektro Ljubljana d.d.", "Telekom Slovenije d.d.", "Zavarovalnica Triglav d.d.",
                             "Finančna uprava RS"};
    for (int i = 0; i < int(std::size(senders)); ++i) {
        // Pads the number with zeros to six digits, giving SKEN000001 to SKEN000004. The number
        // equals the document id, and the file name is the bar code in lower case.
        const QString barcode = QStringLiteral("SKEN%1").arg(i + 1, 6, 10, QLatin1Char('0'));
        const QString body = QStringLiteral("Prejeta pošta\r\nPošiljatelj: %1\r\nPrejeto: %2\r\n")
                                 .arg(text(senders[i]), QDate(kDemoYear, 2, 3 + i * 5).toString(QStringLiteral("dd.MM.yyyy")));
        // The dates are five days apart, 3, 8, 13 and 18 February; a fifth sender would get 23 and
        // a sixth 28, the last day that fits each year. The 0 for linked leaves the scan unsorted,
        // with no folder name.
        document(i + 1, barcode, 1, 1, at(QDate(kDemoYear, 2, 3 + i * 5), 11, i), 0, QString(),
                 barcode.toLower() + QStringLiteral(".txt"), body.toUtf8(), QString());
    }
    return rows;
}

// Fills three tables of the common register rather than of one company: the users, their rights
// per company, and the rights in the V3 form. The same three user names link the rows, so a name
// changed in one list must be changed in the others.
std::vector<DemoRow> demo_register_user_rows() {
    std::vector<DemoRow> rows;
    struct User {
        const char* name;
        const char* first;
        const char* last;
        const char* mail;
    };
    // No password: each must set his own at the first login (OBV_SPR_GESLA).
    for (const User& u : {User{"ADMIN", "Skrbnik", "Podatkov", "admin@demo.si"},
                          User{"ANA", "Ana", "Novak", "ana@demo.si"}, User{"MARKO", "Marko", "Kranjc", ""}})
        rows.push_back({QStringLiteral("UPORABNIK_PODATKI"),
                        {{"NAZIV", QString::fromLatin1(u.name)},
                         {"IME", QString::fromUtf8(u.first)},
                         {"PRIIMEK", QString::fromUtf8(u.last)},
                         {"EMAIL", QString::fromLatin1(u.mail)},
                         {"GESLO", QString()},
                         {"OBV_SPR_GESLA", 1},
                         {"NAPACNIH_VNOSOV", 0},
                         {"NEAKTIVEN", 0}}});
    // One row of rights, shared by both rights tables because they have the same columns. What
    // firma means depends on the table: a company's number in UPORABNIK_PRAVICE, and the cases
    // named beside it in the V3 table.
    struct Right {
        int firma;  // V3: 0 a program right, a company with "*" a forbidden one, else an individual right
        const char* name;
        const char* program;
        const char* menus;
        const char* note;
    };
    // Takes the table name as an argument so that both lists below use it. The V2 rows take their
    // company numbers from demo_companies and grow with it, whereas the V3 rows name company 2
    // literally and have to follow by hand if the numbers change.
    const auto add = [&rows](const char* table, const Right& r) {
        rows.push_back({QString::fromLatin1(table),
                        {{"FIRMA", r.firma},
                         {"NAZIV", QString::fromLatin1(r.name)},
                         {"IME_PROGRAMA", QString::fromLatin1(r.program)},
                         {"MENUJI", QString::fromLatin1(r.menus)},
                         {"OPOMBE", QString::fromUtf8(r.note)}}});
    };
    // V2: the companies' own user rows, company by company.
    for (const DemoCompany& c : demo_companies())
        for (const Right& r : {Right{c.number, "ADMIN", "SKUPNI", "+P+V+S", "Skrbnik podatkov"},
                               Right{c.number, "ANA", "QO", "+V+S", "Fakturiranje"},
                               Right{c.number, "MARKO", "QO", "+V", "Skladišče"}})
            add("UPORABNIK_PRAVICE", r);
    // V3: rights per program, ANA kept out of company 2, MARKO's own right there.
    for (const Right& r : {Right{0, "ADMIN", "QO", "+P+V+S", "Skrbnik podatkov"}, Right{0, "ADMIN", "TQ", "+P", ""},
                           Right{0, "ANA", "QO", "+V+S", "Fakturiranje"}, Right{2, "ANA", "*", "", ""},
                           Right{0, "MARKO", "QO", "+V", ""}, Right{2, "MARKO", "QO", "+V+S", "Skladišče"}})
        add("UPORABNIK_PRAVICE_V3", r);
    return rows;
}

}  // namespace zeter
