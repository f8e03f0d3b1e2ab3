// Names of the UN/ECE units of measure that e-invoices use, as the users see them.

#include "einvoice/reader/e_invoice_reader.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace zeter::einvoice {

QString TvESlog::UnitOfMeasureName(const QString& code) {
    static const std::vector<std::pair<QString, QString>> names = {
        {"ACR", "Aker"}, {"AMT", "znesek"}, {"APX", "Troy ounce"}, {"ASM", "Moč alkohola na maso"},
        {"ASV", "Moč alkohola na volumen"}, {"BTU", "Britanska enota za toploto (1,055 kilojoules)"},
        {"C0", "Klic"}, {"CEL", "Stopinj celzija"}, {"CMK", "Kvadratni centimeter"}, {"CMT", "Centimeter"},
        {"DAY", "Dan"}, {"DMT", "Decimeter"}, {"EA", "Vsak"}, {"FAH", "Stopinj fahrenheita"}, {"FOT", "Čevelj"},
        {"GJO", "Giga Joule"}, {"GLI", "Galona"}, {"GRM", "Gram"}, {"GWH", "Gigawatt-na ura (1 million kW/h)"},
        {"HLT", "Hektoliter"}, {"HUR", "Ura"}, {"INH", "Inča"}, {"JOU", "Joule"}, {"KBA", "Kilobar"},
        {"KEL", "Kelvin"}, {"KGM", "Kilogram"}, {"KHZ", "Kilohertz"}, {"KJO", "Kilojoule"}, {"KMT", "Kilometer"},
        {"KVT", "Kilovolt"}, {"KWH", "Kilowatt-na ura"}, {"KWT", "Kilowatt"}, {"LNE", "Število tiskanih vrstic"},
        {"LTR", "Liter"}, {"MAL", "Mega liter"}, {"MAW", "Megawatt"}, {"MGM", "Miligram"}, {"MHZ", "Megahertz"},
        {"MIN", "Minuta"}, {"MLT", "Mililiter"}, {"MMT", "Milimeter"}, {"MON", "Mesec"},
        {"MTK", "Kvadratni meter"}, {"MTQ", "Kubični meter"}, {"MTR", "Meter"},
        {"MWH", "Megawatt-na ura (1000 kW.h)"}, {"NAR", "Število paragrafov (članek, pogodba)"},
        {"NRL", "Število katalogov"}, {"ONZ", "Unča"}, {"OZA", "Volumenska unča US"},
        {"OZI", "Volumenska unča UK"}, {"P1", "Odstotek"}, {"PCE", "Kos"}, {"PGE", "Stran"}, {"PND", "Funt"},
        {"PPM", "Kosi/milijon"}, {"PTI", "Pint UK"}, {"PTN", "Obrok"}, {"QAN", "Četrtletje"},
        {"QTI", "Četrt galone"}, {"RTO", "Kvocient"}, {"SEC", "Sekunda"}, {"ST", "List"}, {"TNE", "Tona"},
        {"VLT", "Volt"}, {"WHR", "Watt-na ura"}, {"WRD", "Beseda"}, {"WTT", "Watt"}, {"YRD", "Jard"},
    };
    // Sorted by code; looked up without regard to case and without a copy of the code.
    const auto it = std::lower_bound(names.begin(), names.end(), code, [](const auto& entry, const QString& c) {
        return entry.first.compare(c, Qt::CaseInsensitive) < 0;
    });
    if (it != names.end() && it->first.compare(code, Qt::CaseInsensitive) == 0) return it->second;
    return {};
}

}  // namespace zeter::einvoice
