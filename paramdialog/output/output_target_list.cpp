#include "paramdialog/output/output_target_list.h"

#include "core/settings/settings.h"
#include "paramdialog/output/output_target.h"

namespace zeter {

namespace {

QString slot_section(int slot) { return QStringLiteral("TISKALNIK%1").arg(slot); }

QString slot_name(int slot) { return read_setting(slot_section(slot), QStringLiteral("NAZIV"), QString()).toString(); }

int slot_port(int slot) { return read_setting(slot_section(slot), QStringLiteral("VRATA"), 0).toInt(); }

void create_slot(int slot, const QString& name, int port, const QString& file = {}) {
    write_setting(slot_section(slot), QStringLiteral("NAZIV"), name);
    write_setting(slot_section(slot), QStringLiteral("VRATA"), port);
    if (!file.isEmpty()) write_setting(slot_section(slot), QStringLiteral("DATOTEKA"), file);
}

}  // namespace

OutputTargetList output_target_list(bool ekran, bool grid, bool xls) {
    OutputTargetList list;
    const QString screen = QStringLiteral("Pregled na zaslon");
    const QString sheet = QStringLiteral("Preglednica na zaslon");
    if (ekran && grid) {
        list.items << screen << sheet;
        list.count = 1;
    } else if (grid) {
        list.items << sheet;
    } else if (ekran) {
        const QString old_way = QString::fromUtf8("Pregled na zaslon na stari način");
        const bool sheet_instead = setting_exists(QString(), old_way) && read_setting(QString(), old_way, 0).toInt() == 0;
        list.items << (sheet_instead ? sheet : screen);
    }

    bool any_named = false;
    for (int slot = 1; slot <= 9; ++slot) any_named = any_named || !slot_name(slot).trimmed().isEmpty();
    if (!any_named) create_slot(1, QString::fromUtf8("Grafični tiskalnik"), 6);
    if (slot_name(8).trimmed().isEmpty() && read_setting(QString(), QStringLiteral("PDF_TISKALNIK"), 0).toInt() <= 0)
        create_slot(8, QString::fromUtf8("PDF datoteka (e-pošta)"), 9);
    if (xls && slot_name(9).trimmed().isEmpty() && read_setting(QString(), QStringLiteral("XLS_TISKALNIK"), 0).toInt() <= 0)
        create_slot(9, QStringLiteral("Izvoz v Excel"), 10, QStringLiteral("Izvoz.xls"));

    for (int slot = 1; slot <= 9; ++slot) {
        QString name = slot_name(slot);
        if (name.trimmed().isEmpty()) continue;
        const int port = slot_port(slot);
        if (!xls && port == kSpreadsheetPort) continue;
        if (port == 9 && name.trimmed().toUpper() == QLatin1String("PDF DATOTEKA"))
            name = QString::fromUtf8("PDF datoteka (e-pošta)");
        list.items << name;
        ++list.count;
    }
    return list;
}

}  // namespace zeter
