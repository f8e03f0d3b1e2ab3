#pragma once
// A folder or file path shown on a button: elided in the middle to the button's width,
// kept so on every resize, with the whole path as the button's tooltip.

#include <QString>

class QFontMetrics;
class QPushButton;

namespace zeter {

// The path as it fits in width pixels: the start and the end kept, "…" between them.
QString elided_path(const QString& path, const QFontMetrics& metrics, int width);

// Shows the path on the button (a "&" stays a character) and follows its size.
void show_path_on_button(QPushButton* button, const QString& path);

// True for a button that shows a path: its width is its own, not the browse buttons' one.
bool shows_path(const QPushButton* button);

// The width that shows the whole path on the button at its font, at least `least`, at most
// half the work area of the button's screen: past that the path is shortened.
int path_button_width(const QPushButton* button, const QString& path, int least);

}  // namespace zeter
