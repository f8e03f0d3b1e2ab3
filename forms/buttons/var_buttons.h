#pragma once
// The records of a form's variable-button bar: its buttons by position and by row, and
// its sizes in design pixels.

#include <vector>

namespace zeter {

class VarButton;

struct TVarButton {
    VarButton* Button = nullptr;
    int PosIndex = 0;
};

struct TVarButtons {
    std::vector<TVarButton> Buttons;             // sorted by PosIndex
    int Count = 0;
    int LineCount = 0;
    std::vector<std::vector<TVarButton>> Lines;  // per row, sorted by PosIndex
    int MaxTopIndex = -1;                        // index in Buttons of the lowest button
    int oWidth = 0;                              // button width, design pixels
    int ofWidth = 0;
    int ofHeight = 0;
    int opHeight = 0;
    int obLeft = 0;                              // left edge of the first column, design pixels
    int ButtonHeight = 30;
    int ButtonWidth = 100;
    int SifraNastavitve = 0;                     // layout last loaded or saved; -1 = the default buttons

    // Index in Buttons of the button at position, -1 when none.
    int index_of(int position) const;
    void clear();
};

}  // namespace zeter
