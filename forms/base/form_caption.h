#pragma once
// Texts of the base forms: the caption mark of the user's current menu and the
// translation of a form's texts.

#include <QString>

class QWidget;

namespace zeter {

// The mark of a menu code: "123" gives "  (1.2.3)"; blanks around the code are
// dropped; an empty code gives no mark.
QString menu_caption_mark(const QString& menu_code);
// The caption with "  (" + mark + ")" appended, unless the mark is empty or the caption
// holds it already.
QString caption_with_menu_mark(const QString& caption, const QString& menu_code);
// Passes the caption and the texts of labels, buttons, group boxes and actions of the
// form through translate_ui_text.
void translate_form_texts(QWidget* form);

}  // namespace zeter
