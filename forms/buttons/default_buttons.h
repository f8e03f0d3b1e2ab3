#pragma once
// Default buttons a new-generation form declares (in its DefaultButtons): checked
// declarations by row, put on the bar when the user asks for the default layout.

#include <QString>

#include <vector>

class QAction;

namespace zeter {

struct TDefVarButton {
    int PosIndex = 0;  // 10-39, or 0 = the next free position of its line
    QAction* Action = nullptr;
    QString Caption;  // empty: the action's caption
    int Tag = 0;
};

struct TDefVarButtons {
    std::vector<TDefVarButton> Buttons;             // in declaration order
    std::vector<std::vector<TDefVarButton>> Lines;  // per row, in declaration order
};

// Checks one declaration (position, line, action, a position already declared) and
// appends it; a failed check shows its error box and skips it. With a position from 10
// to 39 the line follows from the position.
bool add_default_button(TDefVarButtons& defs, QAction* action, int tag, const QString& caption, int line,
                        int position);

}  // namespace zeter
