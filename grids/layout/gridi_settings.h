#pragma once
// The values of the settings section GRIDI: the slot last chosen for a grid (K), the slot
// names (K_menu_n) and the columns of slots 1-4 (K_n_kolona_i), with the older copies
// under the base key read as fallback.

#include "grids/layout/grid_keys.h"

#include <QString>

namespace zeter::grids {

inline const QString kGridiSection = QStringLiteral("GRIDI");

// K's value; when 0 and the keys differ, the base key's.
int read_slot_choice(const LayoutKeys& keys);
bool write_slot_choice(const QString& key, int slot);

QString read_gridi_text(const QString& name);
bool write_gridi_text(const QString& name, const QString& value);
void delete_gridi_value(const QString& name);

QString slot_name_value(const QString& key, int slot);            // K_menu_n
QString slot_column_value(const QString& key, int slot, int i);  // K_n_kolona_i

// Column i of slot n: under the base key when from_base, else under the layout key with
// the base key's value as fallback.
QString read_slot_column(const LayoutKeys& keys, int slot, int i, bool from_base);
// The slot's name under the layout key, else under the base key.
QString read_slot_name(const LayoutKeys& keys, int slot);

}  // namespace zeter::grids
