// Names of the UN/ECE units of measure that e-invoices use, as the users see them.

#include "einvoice/reader/e_invoice_reader.h"
#include "einvoice/reader/reader_input.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace zeter::einvoice {

namespace {

// The table pairs unit codes with the names shown to users, and the lookup below it searches the
// table by halving. It is built once, on the first call, and later calls share it by constant
// reference. The search works only while the rows stand in ascending order of code, compared
// without regard to case, where digits come before letters: C0 precedes CEL and P1 precedes PCE. A
// new row must go into its sorted place, since one out of order can hide itself or its neighbours
// from the search. A code that isn't in the table gets a null string.
const std::vector<std::pair<QString, QString>>& unit_names() {
    // Static texts: copies of them share no count.
    static const std::vector<std::pair<QString, QString>> names = {
        {QStringLiteral("ACR"), QStringLiteral("Aker")}, {QStringLiteral("AMT"), QStringLiteral("znesek")},
        {QStringLiteral("APX"), QStringLiteral("Troy ounce")},
        {QStringLiteral("ASM"), QStringLiteral("Moč alkohola na maso")},
        {QStringLiteral("ASV"), QStringLiteral("Moč alkohola na volumen")},
        {QStringLiteral("BTU"), QStringLiteral("Britanska enota za toploto (1,055 kilojoules)")},
        {QStringLiteral("C0"), QStringLiteral("Klic")}, {QStringLiteral("CEL"), QStringLiteral("Stopinj celzija")},
        {QStringLiteral("CMK"), QStringLiteral("Kvadratni centimeter")},
        {QStringLiteral("CMT"), QStringLiteral("Centimeter")}, {QStringLiteral("DAY"), QStringLiteral("Dan")},
        {QStringLiteral("DMT"), QStringLiteral("Decimeter")}, {QStringLiteral("EA"), QStringLiteral("Vsak")},
        {QStringLiteral("FAH"), QStringLiteral("Stopinj fahrenheita")},
        {QStringLiteral("FOT"), QStringLiteral("Čevelj")}, {QStringLiteral("GJO"), QStringLiteral("Giga Joule")},
        {QStringLiteral("GLI"), QStringLiteral("Galona")}, {QStringLiteral("GRM"), QStringLiteral("Gram")},
        {QStringLiteral("GWH"), QStringLiteral("Gigawatt-na ura (1 million kW/h)")},
        {QStringLiteral("HLT"), QStringLiteral("Hektoliter")}, {QStringLiteral("HUR"), QStringLiteral("Ura")},
        {QStringLiteral("INH"), QStringLiteral("Inča")}, {QStringLiteral("JOU"), QStringLiteral("Joule")},
        {QStringLiteral("KBA"), QStringLiteral("Kilobar")}, {QStringLiteral("KEL"), QStringLiteral("Kelvin")},
        {QStringLiteral("KGM"), QStringLiteral("Kilogram")}, {QStringLiteral("KHZ"), QStringLiteral("Kilohertz")},
        {QStringLiteral("KJO"), QStringLiteral("Kilojoule")}, {QStringLiteral("KMT"), QStringLiteral("Kilometer")},
        {QStringLiteral("KVT"), QStringLiteral("Kilovolt")},
        {QStringLiteral("KWH"), QStringLiteral("Kilowatt-na ura")},
        {QStringLiteral("KWT"), QStringLiteral("Kilowatt")},
        {QStringLiteral("LNE"), QStringLiteral("Število tiskanih vrstic")},
        {QStringLiteral("LTR"), QStringLiteral("Liter")}, {QStringLiteral("MAL"), QStringLiteral("Mega liter")},
        {QStringLiteral("MAW"), QStringLiteral("Megawatt")}, {QStringLiteral("MGM"), QStringLiteral("Miligram")},
        {QStringLiteral("MHZ"), QStringLiteral("Megahertz")}, {QStringLiteral("MIN"), QStringLiteral("Minuta")},
        {QStringLiteral("MLT"), QStringLiteral("Mililiter")}, {QStringLiteral("MMT"), QStringLiteral("Milimeter")},
        {QStringLiteral("MON"), QStringLiteral("Mesec")}, {QStringLiteral("MTK"), QStringLiteral("Kvadratni meter")},
        {QStringLiteral("MTQ"), QStringLiteral("Kubični meter")}, {QStringLiteral("MTR"), QStringLiteral("Meter")},
        {QStringLiteral("MWH"), QStringLiteral("Megawatt-na ura (1000 kW.h)")},
        {QStringLiteral("NAR"), QStringLiteral("Število paragrafov (članek, pogodba)")},
        {QStringLiteral("NRL"), QStringLiteral("Število katalogov")}, {QStringLiteral("ONZ"), QStringLiteral("Unča")},
        {QStringLiteral("OZA"), QStringLiteral("Volumenska unča US")},
        {QStringLiteral("OZI"), QStringLiteral("Volumenska unča UK")},
        {QStringLiteral("P1"), QStringLiteral("Odstotek")}, {QStringLiteral("PCE"), QStringLiteral("Kos")},
        {QStringLiteral("PGE"), QStringLiteral("Stran")}, {QStringLiteral("PND"), QStringLiteral("Funt")},
        {QStringLiteral("PPM"), QStringLiteral("Kosi/milijon")}, {QStringLiteral("PTI"), QStringLiteral("Pint UK")},
        {QStringLiteral("PTN"), QStringLiteral("Obrok")}, {QStringLiteral("QAN"), QStringLiteral("Četrtletje")},
        {QStringLiteral("QTI"), QStringLiteral("Četrt galone")}, {QStringLiteral("RTO"), QStringLiteral("Kvocient")},
        {QStringLiteral("SEC"), QStringLiteral("Sekunda")}, {QStringLiteral("ST"), QStringLiteral("List")},
        {QStringLiteral("TNE"), QStringLiteral("Tona")}, {QStringLiteral("VLT"), QStringLiteral("Volt")},
        {QStringLiteral("WHR"), QStringLiteral("Watt-na ura")}, {QStringLiteral("WRD"), QStringLiteral("Beseda")},
        {QStringLiteral("WTT"), QStringLiteral("Watt")}, {QStringLiteral("YRD"), QStringLiteral("Jard")},
    };
    // The reference stays valid after the return because the table is a static local, which lives
    // until the program ends.
    return names;
}

}  // namespace

// The code is compared as it stands, without trimming: "kgm" gives "Kilogram", but " KGM" with a
// leading blank finds nothing. The returned name shares its text with the table's entry, so a hit
// copies no characters.
QString TvESlog::UnitOfMeasureName(const QString& code) {
    // Bound by reference; plain auto would copy the whole vector on each lookup.
    const auto& names = unit_names();
    // Sorted by code; looked up without regard to case and without a copy of the code.
    const auto it = std::lower_bound(names.begin(), names.end(), code, [](const auto& entry, const QString& c) {
        // This comparison must order codes just as the rows are ordered, and must ignore case as
        // the equality test below does. If it respected case, "kgm" would sort after every
        // upper-case code, and the search would run to the end of the table.
        return entry.first.compare(c, Qt::CaseInsensitive) < 0;
    });
    // lower_bound gives the first row not less than the code, which needn't be a match: "KG" stops
    // at KGM, and the equality test turns it down. A code beyond the last row, such as "ZZ" after
    // YRD, gives end(), so that test has to come first, before the iterator is read.
    if (it != names.end() && it->first.compare(code, Qt::CaseInsensitive) == 0) return it->second;
    // No row has an empty name, so a caller can tell an unknown code by isEmpty() and choose what
    // to show instead.
    return {};
}

}  // namespace zeter::einvoice
