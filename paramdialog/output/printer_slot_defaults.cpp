/*
 * Fills printer slots with default settings when they have no name yet. The three functions at the
 * end only choose slot, kind, name and file; ensure_printer_slot does the work in a set order: the
 * flag test, the values, then the flag.
 */
#include "paramdialog/output/printer_slot_defaults.h"

#include "core/settings/settings.h"

#include <QVariant>

#include <utility>

namespace zeter {

QString printer_slot_section(int slot) { return QStringLiteral("TISKALNIK%1").arg(slot); }

bool ensure_printer_slot(int slot, int kind, const QString& name, const QString& file) {
    // Kind 6 has no flag, so for the graphic printer each call looks at the name again and answers
    // true even when nothing is written.
    const QString flag = kind == 9 ? QStringLiteral("PDF_TISKALNIK") : kind == 10 ? QStringLiteral("XLS_TISKALNIK")
                                                                                   : QString();
    if (!flag.isEmpty() && read_setting(QString(), flag, 0).toInt() > 0) return false;
    const QString section = printer_slot_section(slot);
    if (read_setting(section, QStringLiteral("NAZIV"), QString()).toString().isEmpty()) {
        const std::pair<const char*, QVariant> values[] = {
            {"NAZIV", name},        {"DATOTEKA", file},      {"VRATA", kind},         {"VRSTA", 6},
            {"KODNA", 0},           {"NOVA_STRAN", 0},       {"LEVI_ROB", 7.0},       {"DESNI_ROB", 7.0},
            {"ZGORNJI_ROB", 16.0},  {"SPODNJI_ROB", 16.0},   {"IME_RACUNALNIKA", QString()},
            {"IME_TISKALNIKA", QString()}, {"PRIVZET_IZHOD", 0}, {"GRAFIKA_IN_PDF", 0}, {"DOVOLI_IZBIRO", 0},
            {"XLSX_XLS_CSV", 0},
        };
        for (const auto& [key, value] : values)
            write_setting(section, QString::fromLatin1(key), value, RegistryRoot::Default, false, true);
    }
    // The flag is set even when the slot already had a name and kept its own values, so clearing
    // that name later does not bring the defaults back.
    if (!flag.isEmpty()) write_setting(QString(), flag, 1, RegistryRoot::Default, false, true);
    return true;
}

bool ensure_graphic_printer_slot() { return ensure_printer_slot(1, 6, QString::fromUtf8("Grafični tiskalnik"), {}); }

bool ensure_pdf_slot() { return ensure_printer_slot(8, 9, QString::fromUtf8("PDF datoteka (e-pošta)"), {}); }

bool ensure_excel_slot() {
    return ensure_printer_slot(9, 10, QStringLiteral("Izvoz v Excel"), QStringLiteral("Izvoz.xls"));
}

}  // namespace zeter
