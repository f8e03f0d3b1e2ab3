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

}  // namespace zeter
