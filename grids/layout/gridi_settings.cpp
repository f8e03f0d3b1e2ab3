/*
 * Reads and writes the values of one settings section that hold a grid's chosen slot, slot names
 * and slot columns. The value-name builders put key, slot and column number into one string, and
 * the readers look under the layout key before the base key. Writes go to exactly the name they
 * are given, so older copies under the base key stay as they are.
 */
#include "grids/layout/gridi_settings.h"

#include "core/settings/settings.h"

namespace zeter::grids {

int read_slot_choice(const LayoutKeys& keys) {
    int n = read_setting(kGridiSection, keys.layout, 0).toInt();
    // 0 counts as "no choice", so a stored 0 under the layout key also gives way to the base key.
    if (n == 0 && keys.base != keys.layout)
        n = read_setting(kGridiSection, keys.base, 0).toInt();
    return n;
}

bool write_slot_choice(const QString& key, int slot) { return write_setting(kGridiSection, key, slot); }

QString read_gridi_text(const QString& name) { return read_setting(kGridiSection, name, QString()).toString(); }

bool write_gridi_text(const QString& name, const QString& value) {
    return write_setting(kGridiSection, name, value);
}

void delete_gridi_value(const QString& name) {
    // Deletes just a value that exists.
    if (setting_exists(kGridiSection, name))
        delete_setting(kGridiSection, name);
}

QString slot_name_value(const QString& key, int slot) { return key + QStringLiteral("_menu_%1").arg(slot); }

QString slot_column_value(const QString& key, int slot, int i) {
    return key + QStringLiteral("_%1_kolona_%2").arg(slot).arg(i);
}

QString read_slot_column(const LayoutKeys& keys, int slot, int i, bool from_base) {
    if (from_base)
        return read_gridi_text(slot_column_value(keys.base, slot, i));
    QString v = read_gridi_text(slot_column_value(keys.layout, slot, i));
    if (v.isEmpty() && keys.base != keys.layout)
        v = read_gridi_text(slot_column_value(keys.base, slot, i));
    return v;
}

QString read_slot_name(const LayoutKeys& keys, int slot) {
    QString v = read_gridi_text(slot_name_value(keys.layout, slot));
    if (v.isEmpty() && keys.base != keys.layout)
        v = read_gridi_text(slot_name_value(keys.base, slot));
    return v;
}

}  // namespace zeter::grids
