#pragma once
// The rules of the drop-down lists over small integer codes: the number written at the
// start of an item ("0 - Ni določen"), which item a stored value selects and which value
// an item stores, and how wide the list drops so that the longest item can be read.
// Pure functions.

#include <QStringList>

#include <optional>

class QFontMetrics;

namespace zeter {

// The first `digits` characters without "-" and blanks, as an integer; none when empty
// or not a number.
std::optional<int> item_number(const QString& item, int digits);

struct ComboNumbering {
    bool number_mode = false;  // ShrStevilko: the number in the item text is stored
    int digits = 0;            // ShrStevMest
    int offset = 0;            // ItemIndexZamik: stored = item index + offset
    bool use_default = false;  // ShrStevNastaviDefault
    int default_number = 0;    // ShrStevDefault
};

// The item a stored value selects; -1 for none.
int item_index_for_value(const QStringList& items, const ComboNumbering& n, int value);
// The value an item stores; none for no item or an item without a number.
std::optional<int> value_for_item_index(const QStringList& items, const ComboNumbering& n, int index);

// The width the list drops to: for every item text width x font size / 8.4 (halves to
// even); the largest one above the control's width, else 0 (the control's width).
int dropped_list_width(const QStringList& items, const QFontMetrics& metrics, double font_size, int control_width);

}  // namespace zeter
