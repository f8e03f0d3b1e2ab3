#pragma once
// A button whose caption begins with a key ("F5 Tiskaj", "Alt-F2 Kopiraj", "Esc Konec")
// promises that key: a key its window leaves unhandled clicks the visible, enabled
// button that names it.

#include <QtGlobal>

#include <optional>

class QString;
class QWidget;

namespace zeter {

struct CaptionKey {
    quint16 key = 0;  // virtual-key code (vk::F5 ...)
    Qt::KeyboardModifiers shift;
};

// The key a caption begins with: F1 to F12, Esc, Enter, Ins, Del, with an optional
// "Alt-", "Ctrl-" or "Shift-" (any case, "&" marks ignored); none for other captions.
std::optional<CaptionKey> key_of_caption(const QString& caption);

// Clicks the window's visible, enabled push button whose caption names the key (the
// first in the window's order); true when one was clicked.
bool click_button_of_key(QWidget* window, quint16 key, Qt::KeyboardModifiers shift);

}  // namespace zeter
