/*
 * Finds and resets the bar's button records; clear() keeps the sizes and SifraNastavitve and does
 * not delete the buttons themselves.
 */
#include "forms/buttons/var_buttons.h"

namespace zeter {

int TVarButtons::index_of(int position) const {
    for (int i = 0; i < static_cast<int>(Buttons.size()); ++i)
        if (Buttons[i].PosIndex == position)
            return i;
    return -1;
}

void TVarButtons::clear() {
    Buttons.clear();
    Lines.clear();
    Count = LineCount = 0;
    MaxTopIndex = -1;
}

}  // namespace zeter
