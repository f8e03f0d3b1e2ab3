/*
 * Collects a form's default button declarations, refusing a faulty one with a message before
 * anything is stored. An accepted one is kept twice, as separate copies: in the overall order and
 * in its row.
 */
#include "forms/buttons/default_buttons.h"

#include "core/ui/messages.h"
#include "forms/buttons/var_button_rules.h"

#include <algorithm>

namespace zeter {

bool add_default_button(TDefVarButtons& defs, QAction* action, int tag, const QString& caption, int line,
                        int position) {
    if (position != 0 && !var_buttons::valid_position(position)) {
        show_error(QStringLiteral("Napačna pozicija gumba (%1)! Veljavne pozicijo so 10-39.").arg(position));
        return false;
    }
    if (line < 0 || line >= var_buttons::kMaxLines) {
        show_error(QStringLiteral("Napačen index vrstice (%1)! Veljavni indexi so 0-2.").arg(line));
        return false;
    }
    if (!action) {
        show_error(QStringLiteral("Akcija za gumb ni določena!"));
        return false;
    }
    // Position 0 means no fixed place, so any number of buttons may share it.
    if (position != 0 && std::any_of(defs.Buttons.begin(), defs.Buttons.end(),
                                     [position](const TDefVarButton& d) { return d.PosIndex == position; })) {
        show_error(QStringLiteral("Gumb na tej poziciji že obstaja!"));
        return false;
    }
    // A given position decides the row, whatever line was passed.
    if (position != 0)
        line = var_buttons::line_of(position);
    const TDefVarButton d{position, action, caption, tag};
    defs.Buttons.push_back(d);
    if (static_cast<int>(defs.Lines.size()) < line + 1)
        defs.Lines.resize(line + 1);
    defs.Lines[line].push_back(d);
    return true;
}

}  // namespace zeter
