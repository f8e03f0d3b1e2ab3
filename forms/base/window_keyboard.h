#pragma once
// Windows take the keyboard when they are shown: the window is activated and, unless one of
// its controls already has the focus, its first control gets it. Esc then reaches the new
// window and not the form behind it.

class QWidget;

namespace zeter {

// Activates the window and gives the focus to its remembered or first focusable control.
void take_keyboard(QWidget* window);

// From now on every window or dialog the application shows takes the keyboard (popups,
// tooltips and splash screens excepted). Installing it again changes nothing.
void windows_take_keyboard();

}  // namespace zeter
