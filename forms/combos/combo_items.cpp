/*
 * Translates between stored codes and list indexes, by an offset or by the number parsed from the
 * item text, and measures how wide a list has to drop.
 */
#include "forms/combos/combo_items.h"

#include <QFontMetrics>

#include <cmath>

namespace zeter {

// With 4 digits "12 - Da" is cut to "12 -" and gives 12. A leading minus is dropped as well, so
// "-1" reads as 1.
std::optional<int> item_number(const QString& item, int digits) {
    QString part = item.left(digits);
    part.remove(u'-');
    bool ok = false;
    const int n = part.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

int item_index_for_value(const QStringList& items, const ComboNumbering& n, int value) {
    if (!n.number_mode) {
        // With offset 1, value 3 selects index 2.
        const int index = value - n.offset;
        return index >= 0 && index < items.size() ? index : -1;
    }
    for (int i = 0; i < items.size(); ++i)
        if (item_number(items[i], n.digits) == value)
            return i;
    // The default is looked for in a second pass, so an exact match further down the list wins
    // over it.
    if (n.use_default)
        for (int i = 0; i < items.size(); ++i)
            if (item_number(items[i], n.digits) == n.default_number)
                return i;
    return -1;
}

std::optional<int> value_for_item_index(const QStringList& items, const ComboNumbering& n, int index) {
    if (index < 0 || index >= items.size())
        return std::nullopt;
    if (n.number_mode)
        return item_number(items[index], n.digits);
    return index + n.offset;
}

int dropped_list_width(const QStringList& items, const QFontMetrics& metrics, double font_size, int control_width) {
    int widest = 0;
    for (const QString& item : items) {
        const int w = static_cast<int>(std::nearbyint(metrics.horizontalAdvance(item) * font_size / 8.4));
        if (w > control_width && w > widest)
            widest = w;
    }
    return widest;
}

}  // namespace zeter
