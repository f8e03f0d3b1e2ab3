#pragma once
// The typing rules' view of a QLineEdit: text, caret (start of the selection) and
// selection length, read from and written back to the widget.

#include "forms/typing/edit_text.h"

class QKeyEvent;
class QLineEdit;

namespace zeter {

EditText read_edit_text(const QLineEdit* edit);
void write_edit_text(QLineEdit* edit, const EditText& e);

// The character a key press types in the rules' terms: Backspace 8, Enter 13, Esc 27,
// Ctrl+C/V/X 3/22/24; 0 for keys that type nothing.
QChar typed_char(const QKeyEvent* event);

}  // namespace zeter
