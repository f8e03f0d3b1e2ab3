/*
 * Builds the choices in a fixed order: previews first, then the printers named in slots 1 to 9,
 * then the PDF and spreadsheet slots if this call has just set them up. The printers are gathered
 * in a list of their own before the previews are added, because finding none makes the function
 * fall back on slot 1. Asking for the list can therefore write settings.
 */
#include "paramdialog/output/output_target_list.h"

#include "core/settings/settings.h"
#include "paramdialog/output/output_target.h"
#include "paramdialog/output/printer_slot_defaults.h"

#include <QVariant>

namespace zeter {

namespace {

QString slot_name(int slot) {
    return read_setting(printer_slot_section(slot), QStringLiteral("NAZIV"), QString()).toString();
}

int slot_kind(int slot) { return read_setting(printer_slot_section(slot), QStringLiteral("VRATA"), 0).toInt(); }

}  // namespace

OutputTargetList output_target_list(bool ekran, bool grid, bool spreadsheet) {
    OutputTargetList list;
    QStringList printers;
    bool listed[10] = {};
    for (int slot = 1; slot <= 9; ++slot) {
        const int kind = slot_kind(slot);
        if (kind == kSpreadsheetPort && !spreadsheet) continue;
        QString name = slot_name(slot);
        if (name.trimmed().isEmpty()) continue;  // as the output part counts named slots
        if (kind == 9 && name.trimmed().toUpper() == QLatin1String("PDF DATOTEKA"))
            name = QString::fromUtf8("PDF datoteka (e-pošta)");
        printers << name;
        listed[slot] = true;
        ++list.count;
    }
    if (printers.isEmpty()) {
        ensure_graphic_printer_slot();
        printers = QStringList{slot_name(1)};
        listed[1] = true;
        ++list.count;
    }

    const QString screen = QStringLiteral("Pregled na zaslon");
    const QString sheet = QStringLiteral("Preglednica na zaslon");
    if (ekran && grid) {
        list.items << screen << sheet;
        // With both previews and two printers the list has four items and count is 3, the index of
        // the last one.
        ++list.count;
    } else if (grid) {
        list.items << sheet;
    } else if (ekran) {
        const QString old_way = QString::fromUtf8("Pregled na zaslon na stari način");
        // Only a stored setting of 0 puts the sheet here; a missing one keeps the screen preview.
        const bool sheet_instead = setting_exists(QString(), old_way) && read_setting(QString(), old_way, 0).toInt() == 0;
        list.items << (sheet_instead ? sheet : screen);
    }
    list.items << printers;

    // A slot the user named before its flag was written is listed once, not twice.
    if (ensure_pdf_slot() && !listed[8]) {
        list.items << slot_name(8);
        ++list.count;
    }
    // The offer is tested first, so the slot and its flag are not written while spreadsheet output
    // is not offered.
    if (spreadsheet && ensure_excel_slot() && !listed[9]) {
        list.items << slot_name(9);
        ++list.count;
    }
    return list;
}

}  // namespace zeter
