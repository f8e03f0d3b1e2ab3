#pragma once
// The key column of a menu item bound to Ctrl+Alt+F1..F12. A Linux desktop takes those keys
// for switching to its text consoles, so the program binds Ctrl+Shift with the same
// function key beside each; the menu shows both, the original first.

#include <QString>

namespace zeter {

// "Ctrl+Alt+F<n> / Ctrl+Shift+F<n>" (n from 1 to 12).
QString ctrl_alt_function_key_text(int n);

// The caption with that key in the menu's key column (after a tab).
QString with_ctrl_alt_function_key(const QString& caption, int n);

}  // namespace zeter
