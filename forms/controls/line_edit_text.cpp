/*
 * Carries text, caret and selection between a line edit and the typing rules, and turns key
 * presses into the single characters those rules take.
 */
#include "forms/controls/line_edit_text.h"

#include "forms/typing/numeric_typing.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace zeter {

EditText read_edit_text(const QLineEdit* edit) {
    EditText e;
    e.text = edit->text();
    if (edit->hasSelectedText()) {
        // With a selection the cursor may stand at either end, so the caret is taken from the
        // selection's start.
        e.caret = edit->selectionStart();
        e.selection = static_cast<int>(edit->selectedText().size());
    } else {
        e.caret = edit->cursorPosition();
    }
    return e;
}

void write_edit_text(QLineEdit* edit, const EditText& e) {
    // Equal text is not set again, because setText would clear the undo history.
    if (edit->text() != e.text) edit->setText(e.text);
    if (e.selection > 0)
        edit->setSelection(e.caret, e.selection);
    else {
        edit->deselect();
        edit->setCursorPosition(e.caret);
    }
}

QChar typed_char(const QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) return QChar(kCtrlC);
    if (event->matches(QKeySequence::Paste)) return QChar(kCtrlV);
    if (event->matches(QKeySequence::Cut)) return QChar(kCtrlX);
    switch (event->key()) {
    case Qt::Key_Backspace: return QChar(kBackspace);
    case Qt::Key_Return:
    case Qt::Key_Enter: return QChar(13);
    case Qt::Key_Escape: return QChar(kEscape);
    default: break;
    }
    // The shortcuts the rules know are handled above; other Ctrl or Alt combinations type nothing.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return QChar();
    const QString t = event->text();
    if (t.size() != 1 || !t[0].isPrint()) return QChar();
    return t[0];
}

}  // namespace zeter
