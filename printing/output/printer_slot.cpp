/*
 * Reads a printer slot from its settings section and holds the small rules around slots.
 * read_printer_slot does the only settings access; the other functions work on their arguments
 * alone. slot_for_target gets the names through a callback, so it does not depend on where they
 * are stored.
 */
#include "printing/output/printer_slot.h"

#include "core/settings/settings.h"

#include <QVariant>

#include <algorithm>

namespace zeter {

namespace {

QString section(int slot) { return QStringLiteral("TISKALNIK%1").arg(slot); }

}  // namespace

PrinterSlot read_printer_slot(int slot) {
    PrinterSlot s;
    const QString sec = section(slot);
    auto text = [&](const char* name, const QString& def) {
        return read_setting(sec, QString::fromLatin1(name), def).toString();
    };
    auto integer = [&](const char* name, int def) { return read_setting(sec, QString::fromLatin1(name), def).toInt(); };
    auto number = [&](const char* name, double def) {
        return read_setting(sec, QString::fromLatin1(name), def).toDouble();
    };
    s.NAZIV = text("NAZIV", {});
    s.VRATA = integer("VRATA", 0);
    s.VRSTA = integer("VRSTA", 1);
    s.DATOTEKA = text("DATOTEKA", {});
    s.KODNA = integer("KODNA", 1);
    s.NOVA_STRAN = integer("NOVA_STRAN", 0);
    s.IME_RACUNALNIKA = text("IME_RACUNALNIKA", {});
    s.IME_TISKALNIKA = text("IME_TISKALNIKA", {});
    s.LEVI_ROB = number("LEVI_ROB", 7);
    s.DESNI_ROB = number("DESNI_ROB", 7);
    s.ZGORNJI_ROB = number("ZGORNJI_ROB", 16);
    s.SPODNJI_ROB = number("SPODNJI_ROB", 16);
    s.PRIVZET_IZHOD = integer("PRIVZET_IZHOD", 0);
    s.GRAFIKA_IN_PDF = integer("GRAFIKA_IN_PDF", 0);
    s.DOVOLI_IZBIRO = integer("DOVOLI_IZBIRO", 0);
    s.XLSX_XLS_CSV = integer("XLSX_XLS_CSV", 0);
    return s;
}

// Blank slots are skipped in the count: with only slots 2 and 5 named, target 2 gives 5 and target
// 3 gives 0. Zero and negative targets name nothing here.
int slot_for_target(int target, const std::function<QString(int slot)>& name_of) {
    if (target <= 0) return 0;
    int named = 0;
    for (int slot = 1; slot <= 9; ++slot) {
        if (name_of(slot).trimmed().isEmpty()) continue;
        if (++named == target) return slot;
    }
    return 0;
}

// Both limits are allowed values: a left margin of 5 or 40 stays, 4.9 or 41 becomes 7.
void apply_graphic_margin_rules(double& left, double& right, double& top, double& bottom) {
    auto fix = [](double& v, double low, double fallback) {
        if (v < low || v > 40) v = fallback;
    };
    fix(left, 5, 7);
    fix(right, 5, 7);
    fix(top, 10, 16);
    fix(bottom, 10, 16);
}

QString local_pdf_folder_setting(int company) {
    // Company 7 gives "007"; a number of four digits is kept whole.
    return QStringLiteral("LOKALNA_MAPA_PDF_%1").arg(company, 3, 10, QLatin1Char('0'));
}

QString folder_with_separator(const QString& path) {
    // Either kind of slash counts, whichever stands last, so Windows paths are cut properly on
    // other systems too.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut < 0 ? QString() : path.left(cut + 1);
}

}  // namespace zeter
