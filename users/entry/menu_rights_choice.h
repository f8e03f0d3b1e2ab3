#pragma once
// F1 on a "Menuji" field: the menu rights the programs read (core's list), ticked where
// the field names them; confirming writes the ticked ones, each on a line of its own, and
// keeps every other line as it was typed.

#include "forms/interfaces/param_dialog.h"

#include <QStringList>

#include <vector>

namespace zeter {

// Per known right: a line of the field names it (trimmed, case ignored).
std::vector<bool> named_menu_rights(const QStringList& lines);
// The field's lines after the choice: the lines that are no known right, then the ticked
// rights in the list's order.
QStringList lines_with_menu_rights(const QStringList& lines, const std::vector<bool>& ticked);

// The choice over the field's text; false when it was cancelled (the text stays).
bool choose_menu_rights(QString& text);
// The F1 procedure of a "Menuji" memo in a parameter dialog.
ime_proc_f1 menu_rights_f1();

}  // namespace zeter
